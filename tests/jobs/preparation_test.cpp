/*
 * Runs jobs through preparation, in which a file moves from the outgoing folder to Prepare, its
 * original is put away in Original and the converted file returns to the outgoing folder under its
 * name. The tests sign, encrypt, compress or recode files and then compare folders, job states and
 * file entries. Others interrupt the run by a blocked folder, a deleted job, a file moved away or
 * a simulated crash, and check that no file is lost, replaced or converted twice. Tests that need
 * the finished result wait with AwaitPreparation before they look at the files.
 */
#include "filterengine/flags/ext_file_info.h"
#include "jobs/list/job_file.h"
#include "jobs/list/preparation_journal.h"
#include "jobs/support/jobs_fixture.h"
#include "platform/crypto.h"
#include "platform/durable_file.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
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
    // Conversion to EBCDIC shows in the bytes whether a file was converted: "A" is 0x41 before and
    // 0xC1 after, while an untouched file still reads as it was written.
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
    // Only the public half of the partner's certificate goes into the database, as on a real
    // station; the private key stays in theirs.keyFile, where the openssl command below needs it
    // for decryption.
    CertDB().AddPartnerCert(partner.keyCode, kOftp2Usages, {}, std::nullopt, theirs.cert.WithoutKey());
    Settings().Set(kSaveSigned, true);

    // A communication setup among them gets its signature from the session, which the partner reads as it is.
    ASSERT_EQ(AwaitPreparation(Insert(NewJob(partner, {"a", "b", "OFTP_COMMUNICATION_SETUP"}))), jsWaiting);
    for (const auto& line : JobList().CheckNextJob(false, TL3Type::l3tTCPIP)->GetFileList()) {
        const std::string name = line->PhysicalFileName();
        if (name == "OFTP_COMMUNICATION_SETUP") {
            EXPECT_EQ(line->GetOFTPFileProperties(), 0);
            EXPECT_EQ(ReadFile(partner.outDir / name), "data of " + name);
            EXPECT_FALSE(FileExists(partner.outDir / "Signed" / name));
            continue;
        }
        EXPECT_EQ(line->GetOFTPFileProperties(), kFileSigned | kFileEncrypted);
        // The order of the two commands proves the nesting: decryption with the partner's key must
        // yield a signed message, which then verifies against our certificate and the authority.
        // Signing after encrypting would make the first command fail.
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
    // The file stays in Prepare with its content unchanged, so a failed job still has what it
    // needs for another attempt.
    EXPECT_EQ(ReadFile(partner.outDir / "Prepare/a"), "data of a");
}

TEST_F(Preparation, PlainVariableRecordsAreHashedAsTransmitted) {
    const auto partner = AddOFTPPartner("Acme", [](auto& record) {
        record.SetOutSignEERP(true);
        record.ChangeSpecialFuncs().fileFormat = TOdetFileFormat::offVariable;
        record.ChangeSpecialFuncs().maxRecSize = 80;
    });
    JobPtr job = NewJob(partner, {"a"});
    // Overwrites the content that NewJob gave the file, so it has to come after it. The two
    // records are "AB" and "C", both shorter than the 80 allowed; their line ends, CR LF and LF
    // alike, separate records and are not transmitted, which leaves "ABC" to be hashed.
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
    // The state is there as soon as Insert returns, without waiting: the move into Prepare is
    // refused because the name is taken. The job must not be offered for sending in this state, or
    // the raw "A" would go out unconverted.
    EXPECT_EQ(JobList().JobStatus(id), jsMoveToPrepError);
    EXPECT_FALSE(JobList().CheckNextJob(false, TL3Type::l3tTCPIP));
    EXPECT_EQ(ReadFile(ebcdic.outDir / "Prepare/a"), "unsent");

    DeleteFile(ebcdic.outDir / "Prepare/a");
    JobList().PutEditJob(id, {.prepareAgain = true});
    EXPECT_EQ(AwaitPreparation(id), jsWaiting);
    EXPECT_EQ(ReadFile(ebcdic.outDir / "a"), "\xC1");
}

TEST_F(Preparation, AJobWhosePreparedFileChangedIsHeldWithItsReasonAndSentAgainOnRequest) {
    const TGPID id = Insert(NewJob(ebcdic, {"a", "b"}));
    ASSERT_EQ(AwaitPreparation(id), jsWaiting);
    const JobPtr job = JobList().CheckNextJob(false, TL3Type::l3tTCPIP);
    ASSERT_TRUE(job);
    Spit(ebcdic.outDir / "b", "changed after preparation");
    // As the session books them: "a" went out, "b" no longer is what was prepared.
    for (const auto& line : job->GetFileList())
        if (line->PhysicalFileName() == "a") {
            line->SetTransferState(TFileTransferState::ftsSendSuccess);
        } else {
            ASSERT_FALSE(line->Validate());
            line->SetTransferState(TFileTransferState::ftsInvalid);
        }
    // The transfer states have to be set before this call, since they decide what remains: "a"
    // leaves the job as sent, while the invalid "b" keeps it in the list as a preparation error.
    JobList().Success(id);
    Step();

    ASSERT_EQ(JobList().JobStatus(id), jsPrepareError) << "the job stays in the list";
    EXPECT_THAT(JobList().GetJobFiles(id), testing::ElementsAre("B,b"));
    {
        // So it does across a restart: with its file, not as an empty job that calls, sends nothing and is done.
        TJobList reloaded(DirMan().Decode(kJobFile));
        // This second list reads the same job file as the live one and lives only in this block,
        // so it is gone before the live list prepares the job again.
        reloaded.ProcessPending();
        EXPECT_EQ(reloaded.JobStatus(id), jsPrepareError);
        EXPECT_THAT(reloaded.GetJobFiles(id), testing::ElementsAre("B,b"));
    }
    const auto held = JobList().GetEditJob(id);
    ASSERT_TRUE(held);
    EXPECT_THAT(held->prepareError, testing::HasSubstr("has been changed after job creation"));
    JobList().PutEditJob(id, {.prepareAgain = true});
    EXPECT_EQ(AwaitPreparation(id), jsWaiting) << "sent again, prepared anew";
    EXPECT_EQ(ReadFile(ebcdic.outDir / "Original/b"), "changed after preparation") << "the changed file was prepared";
}

/// Compressed variable records: a second conversion would show.
class SecondRun : public Preparation {
protected:
    const test::TestPartner partner = AddOFTPPartner("Acme", [](auto& record) {
        record.SetOutGZip(true);
        record.ChangeSpecialFuncs().fileFormat = TOdetFileFormat::offVariable;
        record.ChangeSpecialFuncs().maxRecSize = 80;
    });
};

TEST_F(SecondRun, AfterAFailureConvertsEachFileOnce) {
    ForceDirectories(partner.outDir / "Original/b"); // the run fails at its second file
    const JobPtr job = NewJob(partner, {"a", "b"});
    // Gives "b" the same content as "a", so that after the second run the two results can be
    // compared with each other. If the second run converted "a" again, it would be compressed
    // twice and differ from "b", which was converted once.
    Spit(partner.outDir / "b", "data of a");
    const TGPID id = Insert(job);
    ASSERT_EQ(AwaitPreparation(id), jsPrepareError);
    EXPECT_EQ(ReadFile(partner.outDir / "Prepare/a"), "data of a");

    // std::filesystem::remove throws on a folder that is not empty, so this also shows that the
    // failed run put nothing into the blocking folder.
    std::filesystem::remove(partner.outDir / "Original/b");
    JobList().PutEditJob(id, {.prepareAgain = true});
    ASSERT_EQ(AwaitPreparation(id), jsWaiting);
    EXPECT_EQ(ReadFile(partner.outDir / "a"), ReadFile(partner.outDir / "b"));
    EXPECT_EQ(ReadFile(partner.outDir / "Original/a"), "data of a");
    EXPECT_FALSE(PreparationJournal(id).Exists());
}

TEST_F(SecondRun, AStandingJobLeavesAPreparedFileAsItIs) {
    const TGPID given = Insert(NewJob(partner, {"a"}));
    AwaitPreparation(given);
    Spit(partner.outDir / "b", "new");
    const Bytes prepared = ReadFile(partner.outDir / "a");
    JobList().DeleteJob(TJobDeleteFiles::dontDelete, given);
    // The standing job finds two files in the outgoing folder: "a", already converted by the
    // deleted job, and the raw "b". Only "b" may be converted. Treating "a" as new would change
    // its bytes and overwrite the raw text in Original/a with the compressed form.
    ASSERT_EQ(AwaitPreparation(Insert(TOdetJob::CreateStanding(partner.keyCode, Now(), TLoopFrequency::lfDay))),
              jsWaiting);
    EXPECT_EQ(ReadFile(partner.outDir / "a"), prepared);
    EXPECT_EQ(ReadFile(partner.outDir / "Original/a"), "data of a");
    EXPECT_EQ(ReadFile(partner.outDir / "Original/b"), "new");
}

/// What a crash leaves: a job that is preparing "a" to "d", and flag files that know nothing of what came then.
class AfterACrash : public Preparation {
protected:
    // Builds the state on disk without going through JobList(): the journal holds the given stage
    // and the files' places in folder, and the job file holds the job as jsPreparing. The name
    // "THIRD" is set after the flag information is loaded, so recovery that relied on the flag
    // files alone would lose it. The tests then move files about before the job list picks the job
    // up.
    TGPID Crash(PreparationJournal::Stage stage, const Path& folder) {
        ForceDirectories(out / "Original");
        ForceDirectories(out / "Prepare");
        const JobPtr job = NewJob(ebcdic, {"a", "b", "c", "d"});
        TFileList& files = job->GetFileList();
        files.LoadExtInfos(ExtInfo::LoadOrCreate);
        files.GetFileLine(2).SetVirtualFileName("THIRD");
        files.MoveFilesTo(folder, {TFileMoveToFlag::fmfKeepExtInfos});
        job->state = jsPreparing;
        PreparationJournal(job->jobID).Write(stage, files, out);
        WriteFileDurably(DirMan().Decode(kJobFile), WriteJobFile({{*job, job->FileEntries()}}));
        return job->jobID;
    }

    const Path out = ebcdic.outDir;
};

TEST_F(AfterACrash, TheConversionStartsAgainFromTheOriginals) {
    const TGPID id = Crash(PreparationJournal::Stage::Originals, out);
    // "a" has not moved, "b" lies beside an older original, "c" is put away, and "d" is converted as well.
    MoveFile(out / "b", out / "Prepare/b");
    Spit(out / "Original/b", "data of x");
    // The older original now agrees with Prepare/b in both size (nine bytes) and time and differs
    // only in its last letter. Recovery that went by size and time would take "data of x" for the
    // original of "b" and lose the real one.
    SetFileTime(out / "Original/b", StatFile(out / "Prepare/b")->modified);
    MoveFile(out / "c", out / "Original/c");
    MoveFile(out / "d", out / "Original/d");
    Spit(out / "Prepare/d", "converted");
    SetFileTime(out / "Prepare/d", StatFile(out / "Original/d")->modified);

    ASSERT_EQ(AwaitPreparation(id), jsIdle);
    EXPECT_THAT(JobList().GetJobFiles(id), testing::ElementsAre("A,a", "B,b", "THIRD,c", "D,d"));
    for (const char name : {'a', 'b', 'c', 'd'}) {
        // The literal is "data of " in EBCDIC. The last letter follows by adding 0x20, which holds
        // for "a" to "d": "a" is 0x61 in ASCII and 0x81 in EBCDIC. A second conversion would not
        // give these bytes.
        EXPECT_EQ(ReadFile(out / std::string(1, name)), Bytes("\x84\x81\xA3\x81\x40\x96\x86\x40") + char(name + 0x20));
        EXPECT_EQ(ReadFile(out / "Original" / std::string(1, name)), Bytes("data of ") + name);
    }
}

TEST_F(AfterACrash, ConvertedFilesOnlyFinishTheirMove) {
    const TGPID id = Crash(PreparationJournal::Stage::Converted, out / "Prepare");
    MoveFile(out / "Prepare/a", out / "a");
    // Stands for a file that came back under another name because its own was taken. The job must
    // follow it to "c~7" and still send it as "THIRD".
    MoveFile(out / "Prepare/c", out / "c~7");
    ASSERT_EQ(AwaitPreparation(id), jsIdle);
    EXPECT_THAT(JobList().GetJobFiles(id), testing::ElementsAre("A,a", "B,b", "THIRD,c~7", "D,d"));
    // The files in Prepare hold plain text here although the journal calls them converted, so text
    // that is still readable shows that recovery moved them without converting again.
    EXPECT_EQ(ReadFile(out / "d"), "data of d");
}

TEST_F(Preparation, AJobIsOnDiskBeforeItsFilesMoveAndKeepsTheirNames) {
    std::vector<StoredJob> saved;
    const auto started =
        SysWatch().RegisterHookProc("*|PREPROC|*", {TSWMessageType::smtStatus}, [&](const auto& message) {
            if (message.msgText.starts_with("Executing"))
                saved = ReadJobFile(ReadFile(DirMan().Decode(kJobFile))).jobs;
        });
    const TGPID first = Insert(NewJob(ebcdic, {"a"}));
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_EQ(saved[0].record.state, jsPreparing);

    // As between the putting away of the original and the writing of its conversion.
    ASSERT_TRUE(
        RunUntil([&] { return FileExists(ebcdic.outDir / "Original/a") && FileExists(ebcdic.outDir / "Prepare/a"); }));
    MoveFile(ebcdic.outDir / "Prepare/a", Root() / "aside");
    // Neither the outgoing folder nor Prepare holds the first job's "a" at this moment, yet the
    // name still belongs to that job. If a free place in Prepare were enough, the second job's
    // original could replace the first one's.
    EXPECT_EQ(JobList().JobStatus(Insert(NewJob(ebcdic, {"a"}))), jsMoveToPrepError);
    EXPECT_TRUE(JobList().JobExists(first));
}

TEST_F(Preparation, AJobThatIsDeletedMeanwhileLeavesItsOriginals) {
    const TGPID id = Insert(NewJob(ebcdic, {"a", "b"}));
    // The job is deleted while its preparation is under way. It leaves the list after one step,
    // but its files reach Error only later, hence the wait; they must arrive there as originals,
    // not as conversions.
    JobList().DeleteJob(TJobDeleteFiles::moveError, id);
    Step();
    EXPECT_FALSE(JobList().JobExists(id));
    ASSERT_TRUE(RunUntil([&] {
        Step();
        return FileExists(ebcdic.outDir / "Error/b");
    }));
    EXPECT_EQ(ReadFile(ebcdic.outDir / "Error/a"), "data of a");
    EXPECT_FALSE(DirContainsFiles(ebcdic.outDir / "Prepare") || DirContainsFiles(ebcdic.outDir / "Original"));
}

TEST_F(Preparation, AFileThatChangedDoesNotPassByJoining) {
    TFileList prepared, joined;
    Spit(ebcdic.outDir / "a", "prepared");
    prepared.AddFile(ebcdic.outDir / "a", ExtInfo::LoadOrCreate);
    Spit(ebcdic.outDir / "a", "raw");
    // Joining has to carry over what was recorded for "prepared". If it read the file anew, "raw"
    // would become the recorded state and the change would go unnoticed.
    joined.AddFiles(prepared);
    EXPECT_FALSE(joined.GetFirst()->Validate());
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
    // Advances one second at a time with a step after each, so that work falling due in between is
    // done at its own second rather than all at once.
    const auto stateAfter = [&](int seconds) {
        for (; seconds > 0; --seconds) {
            clock.Advance(1s);
            Step();
        }
        return JobList().JobStatus(id);
    };
    EXPECT_EQ(stateAfter(5), jsMoveFromPrepError);
    MoveFile(aside, prepared);
    // Putting the file back does not end the error by itself; the next retry does. Five seconds
    // have passed without the file and four with it, and the state changes at the tenth.
    EXPECT_EQ(stateAfter(4), jsMoveFromPrepError);
    EXPECT_EQ(stateAfter(1), jsWaiting);
    EXPECT_EQ(JobList().GetJobFiles(id).size(), 1U);
}

} // namespace
} // namespace qx5
