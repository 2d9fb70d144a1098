#include "jobs/eerp/eerp_manager.h"
#include "jobs/files/file_line_cert.h"
#include "jobs/list/job_list.h"
#include "oftp/postproc/post_processing.h"
#include "oftp/security/oftp2_security.h"
#include "oftp/support/session_fixture.h"
#include "partners/mandant_manager.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_paths.h"

#include "support/files.h"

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
    EXPECT_FALSE(reports.Has(InternalErrors::xERPFileHashError)) << "the receipt holds the hash of the file sent";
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

/// Signed, compressed and encrypted files, prepared by the job list and post-processed after the session.
class SecureFiles : public SecureSession, public testing::WithParamInterface<char> {
protected:
    /// Both partners sign, compress and encrypt with the suite; gives the prepared job for `content`.
    JobPtr Prepared(const std::string& content) {
        GetServices().Add<TOdettePostProcessing>();
        auto protect = [suite = GetParam()](TOFTPPartnerEdit& partner) {
            partner.SetFlagsField(PartnerFlag::CipherSuite, suite);
            partner.SetFlagsField(PartnerFlag::OutFileSecurity, '3');
            partner.SetFlagsField(PartnerFlag::OutFileOptions, '3');
            partner.SetFlagsField(PartnerFlag::InFileSecurity, '3');
            partner.SetFlagsField(PartnerFlag::InFileOptions, '3');
        };
        AddPartners('5', protect, protect);
        const test::Identity own = pki.Issue(ca, {.name = "Home", .rsa = true});
        const TCertUsageSet usages{cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning};
        // The file goes to "O0013REMOTE", which is one of our own IDs here too.
        CertDB().SetOwnCert(own.cert, 0, usages);
        CertDB().SetOwnCert(own.cert, MandantManager().FindID("O0013REMOTE").value(), usages);
        for (const auto& partner : {remote.keyCode, home.keyCode})
            CertDB().AddPartnerCert(partner, usages, {}, std::nullopt, own.cert);
        const TGPID id = Insert(Job({{"DRAWING", content}}));
        EXPECT_EQ(AwaitPreparation(id), TOdetJobState::jsWaiting);
        return JobList().CheckNextJob(false, TL3Type::l3tTCPIP);
    }
};

INSTANTIATE_TEST_SUITE_P(Suites, SecureFiles, testing::Values('1', '2', '3', '4', '5', '6', '7'));

TEST_P(SecureFiles, ArriveWholeForEveryCipherSuite) {
    const std::string content = test::Noise(100000, GetParam());
    JobPtr job = Prepared(content);
    ASSERT_TRUE(job);
    Call call;
    Exchange(call, job);
    ASSERT_TRUE(RunUntil([&] { return FileExists(home.inDir / "DRAWING"); })) << testing::PrintToString(reports.all);
    EXPECT_EQ(test::Slurp(home.inDir / "DRAWING"), content);
    ASSERT_TRUE(RunUntil([&] { return EERPManager().HasStoredEERP(home.keyCode); }));
}

TEST_P(SecureFiles, ATamperedFileEarnsANerpAndIsNotWritten) {
    JobPtr job = Prepared(test::Noise(50000, GetParam()));
    ASSERT_TRUE(job);
    const Path prepared = job->GetFileList().GetFileLine(0).FullFileName();
    std::string bytes = test::Slurp(prepared);
    bytes[bytes.size() / 2] ^= 0x55;
    test::Spit(prepared, bytes);
    Call call;
    Exchange(call, job);
    ASSERT_TRUE(RunUntil([&] { return EERPManager().HasStoredEERP(home.keyCode); }));
    const auto receipt = EERPManager().GetNextEERPtoSend({home.keyCode});
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->Info().eerpType, TEERPType::NERP);
    EXPECT_THAT(receipt->Info().errNum, testing::AnyOf(31, 32, 33));
    EXPECT_FALSE(FileExists(home.inDir / "DRAWING"));
}

} // namespace
} // namespace qx5
