#include "jobs/support/jobs_fixture.h"
#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "support/shell.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TOdetJobState;
using test::AddOFTPPartner;
using test::NewJob;
using test::Spit;

class Preparation : public test::JobsTest {
protected:
    const test::TestPartner ebcdic =
        AddOFTPPartner("Host", [](auto& record) { record.ChangeSpecialFuncs().ebcDicSend = true; });
};

TEST_F(Preparation, ASecuredFileOpensWithOpensslAndItsOriginalIsKept) {
    const auto partner = AddOFTPPartner("Acme", [](auto& record) {
        record.SetOutSignFiles(true);
        record.SetOutCryptFiles(true);
    });
    const test::Identity ca = TrustedAuthority();
    const test::Identity own = pki.Issue(ca, {.name = "Own", .rsa = true});
    const test::Identity theirs = pki.Issue(ca, {.name = "Acme", .rsa = true});
    CertDB().SetOwnCert(own.cert, 0, kOftp2Usages);
    CertDB().AddPartnerCert(partner.keyCode, kOftp2Usages, {}, std::nullopt, theirs.cert.WithoutKey());
    Settings().Set(kSaveSigned, true);

    ASSERT_EQ(AwaitPreparation(Insert(NewJob(partner, {"a", "b"}))), jsWaiting);
    for (const auto& line : JobList().CheckNextJob(false, TL3Type::l3tTCPIP)->GetFileList()) {
        const std::string name = line->PhysicalFileName();
        EXPECT_EQ(line->GetOFTPFileProperties(), kFileSigned | kFileEncrypted);
        EXPECT_EQ(
            test::ShellOutput(Format("openssl cms -decrypt -binary -inform DER -in %s -inkey %s | openssl cms "
                                     "-verify -binary -inform DER -purpose any -certfile %s -CAfile %s 2>/dev/null",
                                     partner.outDir / name, theirs.keyFile, own.certFile, ca.certFile)),
            "data of " + name);
        EXPECT_EQ(ReadFile(partner.outDir / "Original" / name), "data of " + name);
        EXPECT_TRUE(FileExists(partner.outDir / "Signed" / name));
    }
}

TEST_F(Preparation, AMissingCertificateFailsTheJob) {
    const auto partner = AddOFTPPartner("Acme", [](auto& record) { record.SetOutCryptFiles(true); });
    const TGPID id = Insert(NewJob(partner, {"a"}));
    EXPECT_EQ(AwaitPreparation(id), jsPrepareError);
    EXPECT_NE(JobList().GetEditJob(id).value().prepareError, "");
    EXPECT_EQ(ReadFile(partner.outDir / "Prepare/a"), "data of a");
}

TEST_F(Preparation, PlainVariableRecordsAreHashedAsTransmitted) {
    const auto partner = AddOFTPPartner("Acme", [](auto& record) {
        record.SetOutSignEERP(true);
        record.ChangeSpecialFuncs().fileFormat = TOdetFileFormat::offVariable;
        record.ChangeSpecialFuncs().maxRecSize = 80;
    });
    JobPtr job = NewJob(partner, {"a"});
    Spit(partner.outDir / "a", "AB\r\nC\n");
    ASSERT_EQ(AwaitPreparation(Insert(job)), jsWaiting);
    TFileLine& line = *JobList().CheckNextJob(false, TL3Type::l3tTCPIP)->GetFileList().GetFirst();
    EXPECT_TRUE(line.Validate());
    EXPECT_EQ(line.GetStr(TExtFileVar::efv_FileHash), ToHex(Hash(HashAlgorithm::Sha1, "ABC")));
}

TEST_F(Preparation, AnotherJobsFileIsNeverReplaced) {
    ForceDirectories(ebcdic.outDir / "Prepare");
    Spit(ebcdic.outDir / "Prepare/a", "unsent");
    Spit(ebcdic.outDir / "a", "A");
    const TGPID id = Insert(TOdetJob::CreateStanding(ebcdic.keyCode, Now(), TLoopFrequency::lfDay));
    EXPECT_EQ(JobList().JobStatus(id), jsMoveToPrepError);
    EXPECT_FALSE(JobList().CheckNextJob(false, TL3Type::l3tTCPIP));
    EXPECT_EQ(ReadFile(ebcdic.outDir / "Prepare/a"), "unsent");

    DeleteFile(ebcdic.outDir / "Prepare/a");
    JobList().PutEditJob(id, {.prepareAgain = true});
    EXPECT_EQ(AwaitPreparation(id), jsWaiting);
    EXPECT_EQ(ReadFile(ebcdic.outDir / "a"), "\xC1");
}

TEST_F(Preparation, RecoveryKeepsTheFileUntilItCanBeMoved) {
    TestClock clock(Now());
    const TGPID id = Insert(NewJob(ebcdic, {"a"}));
    const Path prepared = ebcdic.outDir / "Prepare/a", aside = Root() / "aside";
    // The graph's result waits in the job list's queue meanwhile.
    const auto finished = SysWatch().RegisterHookProc("BASE|PREPROC|*", {TSWMessageType::smtStatus},
                                                      [&](const TSWMessageData&) { MoveFile(prepared, aside); });
    SysWatch().SetMLevel(1);
    ASSERT_TRUE(RunUntil([&] { return FileExists(aside); }));
    const auto stateAfter = [&](int seconds) {
        for (; seconds > 0; --seconds) {
            clock.Advance(1s);
            Step();
        }
        return JobList().JobStatus(id);
    };
    EXPECT_EQ(stateAfter(5), jsMoveFromPrepError);
    MoveFile(aside, prepared);
    EXPECT_EQ(stateAfter(4), jsMoveFromPrepError);
    EXPECT_EQ(stateAfter(1), jsWaiting);
    EXPECT_EQ(JobList().GetJobFiles(id).size(), 1U);
}

} // namespace
} // namespace qx5
