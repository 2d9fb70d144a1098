/*
 * Runs sessions between two stations with secure authentication, certificate exchange and
 * protected files, and judges them by the commands sent, the reports, the folders and the
 * certificate store. Both stations share one data root: the caller works with the record of
 * "REMOTE", the called side with that of "HOME". Each test first sets up partners and
 * certificates, then builds a job and passes it to Exchange. File protection happens outside the
 * session, in the preparation before it and the post-processing after it, so those tests wait for
 * results instead of checking at once.
 */
#include "common/transfer/oftp2_values.h"
#include "jobs/eerp/eerp_manager.h"
#include "jobs/files/file_line_cert.h"
#include "jobs/list/job_list.h"
#include "oftp/postproc/post_processing.h"
#include "oftp/security/oftp2_security.h"
#include "oftp/support/session_fixture.h"
#include "partners/mandant_manager.h"
#include "platform/crypto.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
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
        // Both records get the same settings, so each side demands authentication of the other.
        auto secure = [](TOFTPPartnerEdit& partner) {
            partner.SetFlagsField(PartnerFlag::OdetteAuthentication, '1');
            partner.SetFlagsField(PartnerFlag::CipherSuite, '4');
            partner.SetFlagsField(PartnerFlag::OutFileOptions, '2');
            partner.SetFlagsField(PartnerFlag::AutoCertSupport, '1');
        };
        AddPartners('5', secure, secure);
        const test::Identity own = pki.Issue(ca, {.name = "Home", .rsa = true});
        // These usages cover authentication and signed receipts only; file signing and encryption
        // are set up apart, in SecureFiles.
        CertDB().SetOwnCert(own.cert, 0, {cuOFTP2_Authentication, cuOFTP2_EERPSigning});
        CertDB().AddPartnerCert(remote.keyCode, {cuOFTP2_Authentication, cuOFTP2_EERPSigning}, {}, std::nullopt,
                                own.cert);
        // Without this entry the called side cannot challenge the caller, while the caller can
        // still challenge it.
        if (homeKnown)
            CertDB().AddPartnerCert(home.keyCode, {cuOFTP2_Authentication, cuOFTP2_EERPSigning}, {}, std::nullopt,
                                    own.cert);
    }

    /// A station that demands authentication of a partner whose certificate it lacks, over the certificate
    /// exchange: `callerDemands` tells which side that is; the other demands nothing.
    void AddOneSidedPartners(bool callerDemands) {
        // The inner function copies `demands`, because it is called after the outer one has
        // returned.
        auto exchange = [](bool demands) {
            return [demands](TOFTPPartnerEdit& partner) {
                partner.SetFlagsField(PartnerFlag::OdetteAuthentication, demands ? '1' : '0');
                partner.SetFlagsField(PartnerFlag::CipherSuite, '4');
                partner.SetFlagsField(PartnerFlag::AutoCertSupport, '1');
            };
        };
        // The first set of flags belongs to the record of "REMOTE", which the caller reads, the
        // second to that of "HOME". Exactly one side therefore demands authentication, and neither
        // has a certificate yet.
        AddPartners('5', exchange(callerDemands), exchange(!callerDemands));
    }

    // Member initialisers run before the tests call the helpers above, so the authority is trusted
    // by the time it issues.
    const test::Identity ca = TrustedAuthority();
    TOftp2SecurityProvider provider;
};

// A command with 'S' from the caller shows that it really answered a challenge; a session that
// skipped authentication could deliver the file all the same.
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

// The receipt carries the hash of the data received. The test plants the hash on the sender's
// side, right in the first run and wrong in the second, so the signature stays valid in both while
// only the comparison fails.
TEST_F(SecureSession, WarnsWhenTheSignedReceiptHoldsAnotherHashThanTheFileSent) {
    AddSecurePartners();
    for (const bool right : {true, false}) {
        // Emptied for each run, or the first run's valid signature would satisfy the check in the
        // second.
        reports = {};
        // The hash function follows from the cipher suite, and the value is stored as hex text.
        const std::string hash =
            ToHex(Hash(OFTP2CipherToSBHash(TOFTP2CipherSuite::ocsAES_SHA256), right ? "order data" : "other data"));
        // Another virtual file each time: the same one again would be refused as a duplicate.
        const std::string name = right ? "ORDERS" : "ORDERS2";
        JobPtr job = Job({{name, "order data"}});
        // Set before the exchange, since the comparison takes place when the receipt comes back in
        // that same session.
        job->GetFileList().GetFileLine(0).SetStr(TExtFileVar::efv_FileHash, hash);
        Call call;
        Exchange(call, std::move(job));
        EXPECT_TRUE(reports.Has(InternalErrors::xERPSigIsValid)) << right;
        // Rules out that the sent file was simply not found, in which case no hash would have been
        // compared.
        EXPECT_FALSE(reports.Has(InternalErrors::FileNotFoundInSent)) << right;
        EXPECT_EQ(reports.Has(InternalErrors::xERPFileHashError), !right) << right;
    }
}

// The parameter says whether the called side's record allows the certificate exchange.
class SecureSessionExchange : public SecureSession, public testing::WithParamInterface<bool> {};

// No file gets through either way, but the reason differs, and each variant also checks that the
// other's report is absent.
TEST_P(SecureSessionExchange, RefusesACallerThatCannotBeChallengedAndSaysWhy) {
    const bool exchange = GetParam();
    AddSecurePartners(false);
    {
        // Changes the called side's record only, after the helper has switched the exchange on for
        // both. The block ends the editor before the session opens the record.
        TOFTPPartnerEdit record;
        ASSERT_TRUE(record.SetPartner(home.keyCode));
        record.SetFlagsField(PartnerFlag::AutoCertSupport, exchange ? '1' : '0');
        record.SaveCurrentSet();
    }
    Call call;
    Exchange(call, Job({{"ORDERS", "order data"}}));
    EXPECT_FALSE(FileExists(home.inDir / "ORDERS"));
    EXPECT_FALSE(call.called.ConnSuccess());
    // With the exchange the called side names the missing certificate and drops its demand, which the caller's
    // own demand then refuses; without it the challenge cannot be made.
    EXPECT_EQ(reports.Has(InternalErrors::PartnerCertInvalid), exchange);
    EXPECT_EQ(std::any_of(reports.all.begin(), reports.all.end(),
                          [](const std::string& text) {
                              return text.find("OFTP2 secure authentication") != std::string::npos;
                          }),
              !exchange)
        << testing::PrintToString(reports.all);
}

// Bool() gives false and true, so both ways of failing are covered.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutCertificateExchange, SecureSessionExchange, testing::Bool());

// The caller sends its new certificate as a request. The called side must store it and send its
// own certificates back in the same session.
TEST_F(SecureSession, AnswersACertificateRequestWithTheOwnCertificates) {
    AddSecurePartners();
    // Freshly issued and not entered in the store, so finding it there later proves that the
    // session put it there.
    const Certificate theirs = pki.Issue(ca, {.name = "Home renewed"}).cert;
    WriteFileDurably(OwnCertPath() / "request.cer", theirs.ToDer());
    JobPtr job = TOdetJob::Create(remote.keyCode, nullptr, Now());
    // The line gives the bare file name; the file itself was written to the folder of own
    // certificates just above.
    job->GetFileList().AddFile(std::make_unique<TFileLineCert>(TFileLineCertType::ownCert, 0, Path("request.cer"),
                                                               TFileLineCertCmd::certRequest));
    // Declared ahead of the registration because the callback refers to it.
    std::vector<ReceiptInfo> receipts;
    TRegisterModule module;
    module.OnSendingEERP = [&](const ReceiptInfo& receipt) { receipts.push_back(receipt); };
    const ModuleRegistration watching = OdetteInterface().RegisterModule(std::move(module));
    Call call;
    Exchange(call, std::move(job));
    EXPECT_FALSE(reports.Has(InternalErrors::CertExchange)) << testing::PrintToString(reports.all);
    // The receipts are read only after the pending events have been handled.
    ProcessEvents();
    ASSERT_FALSE(receipts.empty());
    EXPECT_EQ(receipts.front().virtName, "ODETTE_CERTIFICATE_REQUEST");
    EXPECT_EQ(receipts.front().size, std::ssize(theirs.ToDer())) << "the bytes received, not the kilobytes offered";
    // value() throws when the partner has no entry, which fails the test before a certificate is
    // looked up.
    TCertItem stored = CertDB().GetPartnerCertItem("oftp2", home.keyCode, false).value();
    EXPECT_TRUE(stored.FindCert(theirs)) << "the requester's certificate is stored";
    // An offer begins with 'H', and the reserved name in it tells a delivery from any other file.
    EXPECT_TRUE(std::any_of(call.called.sent.begin(), call.called.sent.end(), [](const std::string& command) {
        return command.starts_with('H') && command.find("ODETTE_CERTIFICATE_DELIVER") != std::string::npos;
    })) << "our certificates go back";
}

// The job mixes an ordinary file with a certificate delivery, so one session shows both sides of
// the rule: the certificate passes and the file does not.
TEST_F(SecureSession, ACalledSideWithoutTheCallersCertificateTakesOnlyCertificatesAndAnswersADelivery) {
    AddOneSidedPartners(false);
    const test::Identity own = pki.Issue(ca, {.name = "Home", .rsa = true});
    // Own certificates are needed here since the called side has to send some back;
    // AddOneSidedPartners enters none.
    CertDB().SetOwnCert(own.cert, 0, {cuOFTP2_Authentication, cuOFTP2_EERPSigning});
    WriteFileDurably(OwnCertPath() / "deliver.cer", own.cert.ToDer());
    JobPtr job = Job({{"ORDERS", "order data"}});
    job->GetFileList().AddFile(std::make_unique<TFileLineCert>(TFileLineCertType::ownCert, 0, Path("deliver.cer"),
                                                               TFileLineCertCmd::certDeliver));
    Call call;
    Exchange(call, std::move(job));
    EXPECT_TRUE(reports.Has(InternalErrors::PartnerCertInvalid));
    EXPECT_FALSE(FileExists(home.inDir / "ORDERS")) << "no ordinary file while the account is blocked";
    // The file must still lie in the outgoing folder: it was held back, not lost.
    EXPECT_TRUE(FileExists(remote.outDir / "ORDERS"));
    EXPECT_TRUE(CertDB().GetPartnerCertItem("oftp2", home.keyCode, false).value().FindCert(own.cert))
        << testing::PrintToString(reports.all);
    EXPECT_TRUE(std::any_of(call.called.sent.begin(), call.called.sent.end(), [](const std::string& command) {
        return command.starts_with('H') && command.find("ODETTE_CERTIFICATE_DELIVER") != std::string::npos;
    })) << "our certificates go back for the delivery";
}

// The reverse of the test before: now the caller makes the demand and cannot meet it, so it is the
// sender that holds its own ordinary file back.
TEST_F(SecureSession, ACallerWithoutThePartnersCertificateSendsOnlyCertificates) {
    AddOneSidedPartners(true);
    const test::Identity own = pki.Issue(ca, {.name = "Home", .rsa = true});
    CertDB().SetOwnCert(own.cert, 0, {cuOFTP2_Authentication, cuOFTP2_EERPSigning});
    WriteFileDurably(OwnCertPath() / "request.cer", own.cert.ToDer());
    JobPtr job = Job({{"ORDERS", "order data"}});
    job->GetFileList().AddFile(std::make_unique<TFileLineCert>(TFileLineCertType::ownCert, 0, Path("request.cer"),
                                                               TFileLineCertCmd::certRequest));
    Call call;
    Exchange(call, std::move(job));
    EXPECT_TRUE(reports.Has(InternalErrors::PartnerCertInvalid));
    // Reported in addition to the missing certificate, and the reason why ORDERS is not sent.
    EXPECT_TRUE(reports.Has(InternalErrors::accountBlocked));
    EXPECT_FALSE(FileExists(home.inDir / "ORDERS"));
    EXPECT_TRUE(FileExists(remote.outDir / "ORDERS")) << "the file waits for a later call";
    EXPECT_TRUE(std::any_of(call.caller.sent.begin(), call.caller.sent.end(), [](const std::string& command) {
        return command.starts_with('H') && command.find("ODETTE_CERTIFICATE_REQUEST") != std::string::npos;
    })) << "the request still goes";
    // The store had no entry for this partner at the start, so one that exists now came with the
    // answer to the request.
    EXPECT_TRUE(CertDB().GetPartnerCertItem("oftp2", remote.keyCode, false).has_value())
        << "the partner's certificates came back";
}

/// Signed, compressed and encrypted files, prepared by the job list and post-processed after the session.
class SecureFiles : public SecureSession, public testing::WithParamInterface<char> {
protected:
    /// Both partners sign, compress and encrypt with the suite; gives the prepared job for `content`.
    JobPtr Prepared(const std::string& content) {
        // Without this service nobody would unpack the received file, and the tests would wait in
        // vain for the result.
        GetServices().Add<TOdettePostProcessing>();
        // Incoming and outgoing settings are the same in both records, so what one side applies
        // the other also takes. The suite is copied from the test's parameter.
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
        // Each partner gets the same certificate for all usages, so encrypting for a partner and
        // decrypting as ourselves use one key pair.
        for (const auto& partner : {remote.keyCode, home.keyCode})
            CertDB().AddPartnerCert(partner, usages, {}, std::nullopt, own.cert);
        // The job goes through the real job list, because signing, compressing and encrypting are
        // part of its preparation; the job is fetched only once it is waiting to be sent.
        const TGPID id = Insert(Job({{"DRAWING", content}}));
        EXPECT_EQ(AwaitPreparation(id), TOdetJobState::jsWaiting);
        // This can come back empty, which is why both tests check the job before they use it.
        return JobList().CheckNextJob(false, TL3Type::l3tTCPIP);
    }
};

// The parameter is the character stored in the partner record, not a number.
INSTANTIATE_TEST_SUITE_P(Suites, SecureFiles, testing::Values('1', '2', '3', '4', '5', '6', '7'));

// The content is noise seeded with the suite, so every suite transports different data that hardly
// compresses.
TEST_P(SecureFiles, ArriveWholeForEveryCipherSuite) {
    const std::string content = test::Noise(100000, GetParam());
    JobPtr job = Prepared(content);
    ASSERT_TRUE(job);
    Call call;
    Exchange(call, job);
    // The session ends before post-processing does, so the file turns up some time later.
    ASSERT_TRUE(RunUntil([&] { return FileExists(home.inDir / "DRAWING"); })) << testing::PrintToString(reports.all);
    EXPECT_EQ(test::Slurp(home.inDir / "DRAWING"), content);
    // The receipt is also waited for, as it is stored apart from the file and may follow it.
    ASSERT_TRUE(RunUntil([&] { return EERPManager().HasStoredEERP(home.keyCode); }));
}

// The damage is done after preparation and before sending, so the session itself runs as usual and
// only the post-processing can notice it.
TEST_P(SecureFiles, ATamperedFileEarnsANerpAndIsNotWritten) {
    JobPtr job = Prepared(test::Noise(50000, GetParam()));
    ASSERT_TRUE(job);
    // After preparation the line points to the protected file that will be sent; changing the
    // original would have no effect on it.
    const Path prepared = job->GetFileList().GetFileLine(0).FullFileName();
    std::string bytes = test::Slurp(prepared);
    // XOR with a value other than zero is sure to change the byte, and the length stays the same.
    bytes[bytes.size() / 2] ^= 0x55;
    // Damage on the way, which the sender's check of size and time cannot see: the file keeps its time.
    const auto written = std::filesystem::last_write_time(prepared);
    test::Spit(prepared, bytes);
    // This must follow the rewriting, which sets a new time.
    std::filesystem::last_write_time(prepared, written);
    Call call;
    Exchange(call, job);
    // A negative receipt lies in the same store as a positive one, so this wait does not tell them
    // apart; the type is checked below.
    ASSERT_TRUE(RunUntil([&] { return EERPManager().HasStoredEERP(home.keyCode); }))
        << testing::PrintToString(reports.all);
    const auto receipt = EERPManager().GetNextEERPtoSend({home.keyCode});
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->Info().eerpType, TEERPType::NERP);
    // Which step fails depends on the suite and on what the changed byte hits, so any of the three
    // reasons is accepted.
    EXPECT_THAT(receipt->Info().errNum, testing::AnyOf(31, 32, 33));
    EXPECT_FALSE(FileExists(home.inDir / "DRAWING"));
}

} // namespace
} // namespace qx5
