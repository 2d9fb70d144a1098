#include "jobs/files/file_line_cert.h"
#include "oftp/security/oftp2_security.h"
#include "oftp/support/session_fixture.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_paths.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using enum TCertUsage;

/// Both stations of the data root prove themselves with one certificate, which each also knows as the other's.
class SecureSession : public test::OftpSession {
protected:
    /// `homeKnown`: the called side has the caller's certificate.
    void AddSecurePartners(bool homeKnown = true) {
        auto secure = [](TOFTPPartnerEdit& partner) {
            partner.SetFlagsField(PartnerFlag::OdetteAuthentication, '1');
            partner.SetFlagsField(PartnerFlag::CipherSuite, '4');
            partner.SetFlagsField(PartnerFlag::OutFileOptions, '2');
            partner.SetFlagsField(PartnerFlag::AutoCertSupport, '1');
        };
        AddPartners('5', secure, secure);
        const test::Identity own = pki.Issue(ca, {.name = "Home", .rsa = true});
        CertDB().SetOwnCert(own.cert, 0, {cuOFTP2_Authentication, cuOFTP2_EERPSigning});
        CertDB().AddPartnerCert(remote.keyCode, {cuOFTP2_Authentication, cuOFTP2_EERPSigning}, {}, std::nullopt,
                                own.cert);
        if (homeKnown)
            CertDB().AddPartnerCert(home.keyCode, {cuOFTP2_Authentication, cuOFTP2_EERPSigning}, {}, std::nullopt,
                                    own.cert);
    }

    const test::Identity ca = TrustedAuthority();
    TOftp2SecurityProvider provider;
};

TEST_F(SecureSession, AuthenticatesBothSidesAndChecksTheSignedReceipt) {
    AddSecurePartners();
    Call call;
    Exchange(call, Job({{"ORDERS", "order data"}}));
    EXPECT_TRUE(std::any_of(call.caller.sent.begin(), call.caller.sent.end(), [](const std::string& command) {
        return command.starts_with('S');
    })) << "the caller answered a challenge";
    EXPECT_TRUE(reports.Has(InternalErrors::xERPSigIsValid));
    EXPECT_FALSE(reports.Has(InternalErrors::xERPSigNotVerified));
    EXPECT_TRUE(FileExists(home.inDir / "ORDERS"));
}

TEST_F(SecureSession, RefusesACallerThatCannotBeChallengedAndSaysWhy) {
    AddSecurePartners(false);
    Call call;
    Exchange(call, Job({{"ORDERS", "order data"}}));
    EXPECT_FALSE(FileExists(home.inDir / "ORDERS"));
    EXPECT_TRUE(std::any_of(reports.all.begin(), reports.all.end(), [](const std::string& text) {
        return text.find("OFTP2 secure authentication") != std::string::npos;
    })) << testing::PrintToString(reports.all);
}

TEST_F(SecureSession, AnswersACertificateRequestWithTheOwnCertificates) {
    AddSecurePartners();
    const Certificate theirs = pki.Issue(ca, {.name = "Home renewed"}).cert;
    WriteFileDurably(OwnCertPath() / "request.cer", theirs.ToDer());
    JobPtr job = TOdetJob::Create(remote.keyCode, nullptr, Now());
    job->GetFileList().AddFile(std::make_unique<TFileLineCert>(TFileLineCertType::ownCert, 0, Path("request.cer"),
                                                               TFileLineCertCmd::certRequest));
    Call call;
    Exchange(call, std::move(job));
    EXPECT_FALSE(reports.Has(InternalErrors::CertExchange)) << testing::PrintToString(reports.all);
    TCertItem stored = CertDB().GetPartnerCertItem("oftp2", home.keyCode, false).value();
    EXPECT_TRUE(stored.FindCert(theirs)) << "the requester's certificate is stored";
    EXPECT_TRUE(std::any_of(call.called.sent.begin(), call.called.sent.end(), [](const std::string& command) {
        return command.starts_with('H') && command.find("ODETTE_CERTIFICATE_DELIVER") != std::string::npos;
    })) << "our certificates go back";
}

} // namespace
} // namespace qx5
