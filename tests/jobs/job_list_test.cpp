/*
 * Drives the whole job list, its file on disk, the receipt queue and the record of received files.
 * A test inserts jobs, lets the list work them off with Step or its own thread, plays the line by
 * taking a job and booking its result, and then reads back the saved file. A restart or crash is
 * played by opening a second TJobList on the same file, or by ForgetUnwritten, which drops what
 * the record holds only in memory. Time stands still unless a test sets the clock, so due times
 * are compared exactly.
 */
#include "common/partners/partners.h"
#include "common/support/log_recorder.h"
#include "foundation/text.h"
#include "jobs/eerp/eerp_manager.h"
#include "jobs/eerp/received_files.h"
#include "jobs/list/client_job_list.h"
#include "jobs/list/job_file.h"
#include "jobs/support/jobs_fixture.h"
#include "platform/encoding.h"
#include "platform/folder_listing.h"

#include <future>
#include <thread>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TLoopFrequency;
using enum TOdetJobState;
using test::AddOFTPPartner;
using test::NewJob;
using testing::ElementsAre;

class Jobs : public test::JobsTest {
protected:
    // Plays the line that asks for work: it gets the job waiting for TCP/IP, or null if there is
    // none that fits.
    static JobPtr Take(bool vipOnly = false) { return JobList().CheckNextJob(vipOnly, TL3Type::l3tTCPIP); }
    static Path File() { return DirMan().Decode(kJobFile); }
    // Reads the file instead of asking the list, so a change that was made in memory but not saved
    // shows up as a failure.
    static std::vector<StoredJob> Saved() { return ReadJobFile(ReadFile(File())).jobs; }

    const DateTime start = DateTime::From({2026, 1, 31, 13, 10});
    // Set from start, which therefore has to be declared first.
    TestClock clock{start};
    const test::TestPartner partner = AddOFTPPartner("Acme");
};

// With a limit of three tries, a failed single job is tried again after 180 s and is gone after
// the third failure. A retry or an unfinished transfer comes back after 10 s and does not count as
// a try. A standing job survives the limit: after three failures its count is back at 0 and it
// waits for its next run.
TEST_F(Jobs, ResultsAreBooked) {
    enum Result { Sent, Failed, Retry, Unfinished };
    struct Case {
        TLoopFrequency frequency;
        std::vector<Result> results;
        std::optional<Milliseconds> nextTry; ///< from the last result; none when the job is gone
        int tries = 0;
    };
    // A standing job takes the nearer of its next run and the 180 s retry, so lfMinute gives 60 s.
    // Runs keep to their plan: lfDay fails at the start, is sent 180 s later and is next due 24 h
    // after the start, which is 24 h - 180 s from then. A month after January 31 is February 28,
    // 28 days on.
    const Case cases[] = {
        {lfSingleJob, {Sent}, {}},
        {lfSingleJob, {Failed}, 180s, 1},
        {lfSingleJob, {Unfinished}, 10s},
        {lfSingleJob, {Failed, Failed, Retry}, 10s, 2},
        {lfSingleJob, {Failed, Failed, Failed}, {}},
        {lfMinute, {Failed}, 60s, 1},
        {lf30thSecond, {Failed, Failed, Failed}, 30s},
        {lfIndividual, {Failed}, 100s, 1},
        {lfHour, {Sent}, 1h},
        {lfDay, {Failed, Sent}, 24h - 180s},
        {lfMonth, {Sent}, 28 * 24h},
    };
    Settings().Set(kLimitedTries, true);
    Settings().Set(kLimitedTriesValue, 3);
    for (const Case& each : cases) {
        SCOPED_TRACE(&each - cases);
        clock.Set(start);
        // Written anew for each case, as an earlier one may have sent it. A standing job is
        // created without files and finds this one when it runs.
        test::Spit(partner.outDir / "a", "a");
        Insert(each.frequency == lfSingleJob ? NewJob(partner, {"a"})
                                             : TOdetJob::CreateStanding(partner.keyCode, start, each.frequency, 100s));
        for (const Result result : each.results) {
            // Jumps to the saved due time, so each result is booked at the moment of its own try.
            clock.Set(Saved().at(0).record.dtNextTry);
            Step();
            const JobPtr job = Take();
            ASSERT_TRUE(job && job->GetFileList().Count() == 1);
            if (result == Sent)
                job->GetFileList().GetFirst()->SetTransferState(TFileTransferState::ftsSendSuccess);
            // Unfinished reports success as well, but its file was never marked as sent; that
            // difference alone keeps the job in the list.
            if (result == Sent || result == Unfinished)
                JobList().Success(job->jobID);
            else
                JobList().Failure(result == Retry, job->jobID);
            Step();
        }
        ASSERT_EQ(Saved().size(), each.nextTry ? 1U : 0U);
        for (const StoredJob& left : Saved()) {
            // The clock still stands at the last try, so Now() is the moment from which the
            // expected delay counts.
            EXPECT_EQ(left.record.dtNextTry, Now() + *each.nextTry);
            EXPECT_EQ(left.record.tryCount, each.tries);
            // Clears the list for the next case, which reads its own job at index 0.
            JobList().DeleteJob(TJobDeleteFiles::dontDelete, left.record.jobID);
        }
    }
}

TEST_F(Jobs, JobsOfAPartnerJoinButNotIntoCertificateJobs) {
    auto certificates = std::make_unique<TFileList>();
    certificates->AddFile(
        std::make_unique<TFileLineCert>(TFileLineCertType::ownCert, 0, "ODETTE_CERTIFICATE_DELIVER", "own.cer"));
    const JobPtr certJob = TOdetJob::CreateCertJob(partner.keyCode, std::move(certificates));
    // Moved away from the start so that it stays in the list, unsent, while the others are
    // inserted.
    certJob->dtNextTry += 1h;
    Insert(certJob);
    // Goes when the next job arrives: a target without files is removed instead of being joined.
    const TGPID empty = Insert(NewJob(partner, {}, start + 1h));
    const TGPID first = Insert(NewJob(partner, {"a"}, start + 2h));
    const JobPtr joined = NewJob(partner, {"a", "b"}, start + 1h);
    // The file a is in both jobs but is listed once after the join, and the earlier of the two
    // tries counts: start + 1h, not start + 2h.
    const TGPID second = Insert(joined);
    EXPECT_FALSE(JobList().JobExists(empty) || JobList().JobExists(second));
    EXPECT_EQ(joined->NewJobID(), first) << "the joined job names the one it went into";
    EXPECT_THAT(JobList().GetJobFiles(first), ElementsAre("A,a", "B,b"));
    // The certificate job was inserted first and still has index 0, untouched by the joins of the
    // same partner.
    EXPECT_EQ(Saved().at(0).files.at(0).command, TFileLineCertCmd::certDeliver);
    EXPECT_EQ(Saved().at(1).record.dtNextTry, start + 1h);

    // For a partner that calls in itself no job is kept, and its file stays in the out directory
    // for that call.
    const auto passive = AddOFTPPartner("Calls", [](auto& record) { record.SetPassiveConn(true); });
    EXPECT_FALSE(JobList().JobExists(Insert(NewJob(passive, {"a"}))));
    EXPECT_TRUE(FileExists(passive.outDir / "a"));
}

TEST_F(Jobs, AVipJobTakesTheSlotAndClientsFollow) {
    const TGPID ordinary = Insert(NewJob(partner, {"a"}));
    const TClientJobList client({});
    // The slot is held by the ordinary job, which a line that takes only VIP jobs must not get.
    EXPECT_FALSE(Take(true));
    const TGPID vip = Insert(NewJob(AddOFTPPartner("Vip", [](auto& record) { record.SetPriority(1); }), {}));
    EXPECT_EQ(JobList().JobStatus(ordinary), jsIdle);
    EXPECT_EQ(Take(true)->jobID, vip);
    // Once the VIP job is booked it leaves the list, and the ordinary job gets the slot back; the
    // client has to show both changes.
    JobList().Success(vip);
    Step();
    ASSERT_EQ(client.Jobs().size(), 1U);
    EXPECT_EQ(client.Jobs()[0].beschreib, "Acme");
    EXPECT_EQ(client.Jobs()[0].state, jsWaiting);
}

TEST_F(Jobs, AnAS2JobIsSplit) {
    const JobPtr job = NewJob(partner, {"a", "b", "c"});
    job->l3Type = TL3Type::l3tAS2;
    // Insert leaves only the first file in this job; b and c go into jobs of their own.
    EXPECT_THAT(JobList().GetJobFiles(Insert(job)), ElementsAre("A,a"));
    Step();
    EXPECT_EQ(Saved().at(1).files.size(), 2U); // they join again, as this partner's transport is not AS2
}

TEST_F(Jobs, DeletingARunningJobShutsItsLineDown) {
    // Atomic, because the list runs on its own thread after StartJobList and the callback may come
    // from there.
    std::atomic<bool> waiting = false;
    const auto wakeUp = JobList().OnJobWaiting([&] { waiting = true; });
    // Asks the list from another thread and waits for the answer. If the list held its lock while
    // calling this handler, the join would never return. Failure then plays the line reporting
    // back, which lets the deletion finish.
    const auto shutdown = JobList().OnShutdownLine([](TGPID id) {
        std::jthread([id] { EXPECT_TRUE(JobList().JobExists(id)); }).join();
        JobList().Failure(false, id);
    });
    JobList().StartJobList();
    test::Spit(partner.outDir / "a", "a");
    test::Spit(partner.outDir / "b", "b");
    // Makes one job of the files found in the partner's out directory, here a and b.
    const TGPID id = Partners().CreatePartnerInstance(partner.keyCode)->StartSendJob(std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return waiting.load(); }));
    // Marks a as sent before the job is deleted. moveError moves only unsent files, so b alone
    // ends up in Error.
    Take()->GetFileList().GetFirst()->SetTransferState(TFileTransferState::ftsSendSuccess);
    JobList().DeleteJob(TJobDeleteFiles::moveError, id);
    JobList().RemoveJobList();
    EXPECT_THAT(DirContent(partner.outDir / "Error"), ElementsAre("b"));
    EXPECT_TRUE(Saved().empty());
}

TEST_F(Jobs, AnObserverMayAskTheListWhileALineChangesTheJob) {
    struct Seen {
        TJobListAction action;
        TOdetJobState told;
        std::vector<std::string> files; ///< as the list gave them when asked
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    const auto told = [&](TJobListAction action) {
        // The handler fills seen while the test thread polls it through this lambda, so both sides
        // take the mutex.
        const std::lock_guard lock(mutex);
        return std::ranges::any_of(seen, [&](const Seen& each) { return each.action == action; });
    };
    const Subscription watch = JobList().AddActionHandler(true, [&](TJobListAction action, const TOdetJob& job, bool) {
        // Asks the list before the mutex is taken, so the two locks are never nested. The call
        // itself is the point of the test: it would block if the list told its observers under its
        // lock.
        Seen entry{action, job.state, JobList().GetJobFiles(job.jobID)};
        // By the time a removal is told, the job is out of the list and its partner can no longer
        // be looked up; for the other actions the list still knows it.
        EXPECT_EQ(JobList().JobPartnerKeyCode(job.jobID).empty(), action == TJobListAction::jlaJobRemoved);
        const std::lock_guard lock(mutex);
        seen.push_back(std::move(entry));
    });
    JobList().StartJobList();
    JobList().InsertJob(NewJob(partner, {"a", "b"}));
    ASSERT_TRUE(RunUntil([&] { return told(TJobListAction::jlaJobChanged); }));
    // A line takes the job and books it on a thread of its own, while the list tells of each change.
    std::jthread([] {
        const JobPtr job = Take();
        ASSERT_TRUE(job);
        for (const auto& line : job->GetFileList())
            line->SetTransferState(TFileTransferState::ftsSendSuccess);
        JobList().Success(job->jobID);
    }).join();
    ASSERT_TRUE(RunUntil([&] { return told(TJobListAction::jlaJobRemoved); }));
    // Ends the list before seen is read below without the mutex.
    JobList().RemoveJobList();

    std::vector<TOdetJobState> states;
    for (const Seen& each : seen)
        states.push_back(each.told);
    // Inserted, given the slot, taken by the line and removed. The job is idle again when its
    // removal is told.
    EXPECT_THAT(states, ElementsAre(jsIdle, jsWaiting, jsExecuting, jsIdle));
    EXPECT_THAT(seen.front().files, ElementsAre("A,a", "B,b"));
    EXPECT_TRUE(seen.back().files.empty());
}

TEST_F(Jobs, OwedReceiptsMakeAJob) {
    Settings().Set(kEERPSending, 3);
    // Nothing is owed yet, so no job is made and not even the file is written.
    JobList().CreateEERPJob(partner.keyCode);
    Step();
    EXPECT_FALSE(FileExists(File()));
    EERPManager().StoreEERP(partner.keyCode, {});
    JobList().CreateEERPJob(partner.keyCode);
    Step();
    // Setting 3 goes to the next six-hour boundary: from 13:10 that is 18:00.
    EXPECT_EQ(Saved().at(0).record.dtNextTry, start.Date() + 18h);
}

TEST_F(Jobs, AJobFileByHandIsSavedAsItWasAndADamagedOneIsKept) {
    const auto hex = [](std::string digits) {
        std::erase(digits, ' ');
        return FromHex(digits).value();
    };
    // A string is a marker byte, one length byte and the characters, so this helper can only write
    // values of up to 255 bytes.
    const auto text = [](const std::string& value) { return "\6" + std::string(1, char(value.size())) + value; };
    const Path file = partner.outDir / "a";
    test::Spit(file, "a");
    // Creates the stored info of the file with the same 77 that the first record carries, before
    // the list reads that record.
    TFileLine(file, 77).LoadExtInfo(ExtInfo::LoadOrCreate);
    const Bytes day50000AtNoon = hex("05 00000000008050C3 0E40");
    const auto record = [&](const Bytes& type, const Bytes& rest) {
        return type + day50000AtNoon + day50000AtNoon + hex("08 0207 05 0000000000000080 FD3F") +
               text(partner.keyCode) + hex("0201 03 2C01") + text("CS-1") + hex("0200") + rest;
    };
    const Bytes jobs =
        hex("0205 01") +
        record(hex("0200"), hex("13 0000000001000000 02FC 08 14 02000000 C3A4 0201") + text(file) + text("77")) +
        record(hex("0201"), hex("04 00000100 0200 09 0600 0201 0203") + text("c.cer") + text("78") + text("sha") +
                                text("to") + text("about") + text("from")) +
        record(hex("0202"), hex("0209 0200 08 0600") + text("http://x") + hex("0200"));
    // Three whole records followed by the beginning of something that breaks off. The records
    // before the break must survive.
    const Bytes damaged = jobs + hex("0200 05");
    test::Spit(File(), damaged);
    Step();
    EXPECT_EQ(JobList().JobStatus(TGPID{1} << 32), jsPrepareError);
    EXPECT_EQ(Saved().at(0).record.dtNextTry, DateTime::From({2036, 11, 21, 12}));
    // Saving gives back the hand-written bytes unchanged, with one closing zero byte in place of
    // the broken tail. A reader or writer that loses or reorders a field fails here.
    EXPECT_EQ(ReadFile(File()), jobs + '\0');
    // The copy holds the file as it was found, including the tail that the save has dropped.
    EXPECT_EQ(ReadFile(File().native() + ".damaged"), damaged);
}

TEST_F(Jobs, ADamagedStateFileIsReportedAndKeptAsideAndCostsOnlyWhatItHolds) {
    const TGPID job = Insert(NewJob(partner, {"a", "b"}));
    Step();
    const Bytes healthy = ReadFile(File());
    // A second list on the same file stands for a restart. ProcessPending makes it read the file
    // before it is asked.
    const auto reload = [&] {
        TJobList reloaded(File());
        reloaded.ProcessPending();
        return std::pair{reloaded.JobStatus(job), reloaded.GetJobFiles(job)};
    };

    // A damaged memo of the partner table costs the partner's special functions, not the job list.
    test::LogRecorder log;
    const Path memo = DirMan().Decode("$DBASE$\\Partner.dbt");
    test::Spit(memo, "");
    EXPECT_EQ(reload(), std::pair(jsIdle, std::vector<std::string>{"A,a", "B,b"}));
    EXPECT_FALSE(FileExists(File().native() + ".damaged"));
    EXPECT_THAT(log.Errors(), testing::Contains(testing::HasSubstr(memo.native())));

    // A job list of random bytes is no empty job list.
    log.Clear();
    const Bytes random = FromHex("9C3A1FE0775B02D4C8").value();
    test::Spit(File(), random);
    // The job is lost, but the loss is not silent: the bytes are kept in a copy and an error names
    // the file.
    EXPECT_EQ(reload().first, jsDoesntExist);
    EXPECT_EQ(ReadFile(File().native() + ".damaged"), random);
    EXPECT_THAT(log.Errors(), testing::Contains(testing::HasSubstr(File().native())));
    EXPECT_NE(healthy, random);
}

TEST_F(Jobs, ADamagedReceiptIsKeptAsideAndNeverSent) {
    test::LogRecorder log;
    const Path queue = DirMan().Decode("$DATA$\\EERP");
    // Its name follows the queue's pattern for this partner, so the search comes upon it and has
    // to set it aside.
    const Path damaged = test::Spit(queue / (partner.keyCode + "-1.eerp"), FromHex("00FF13A7").value() + "Date=");
    EXPECT_FALSE(EERPManager().GetNextEERPtoSend({partner.keyCode}));
    EXPECT_FALSE(FileExists(damaged));
    EXPECT_TRUE(FileExists(damaged.native() + ".damaged"));
    EXPECT_THAT(log.Errors(), testing::Contains(testing::HasSubstr(damaged.native())));

    TFileLine line(test::Spit(partner.inDir / "in", "in"), 2);
    line.LoadExtInfo(ExtInfo::LoadOrCreate);
    // CreateEERP gets nothing but the line, so the partner who is owed the receipt has to be set
    // on it first.
    line.SetStr(TExtFileVar::efv_PartnerKey, partner.keyCode);
    line.SetReceivedAs({"IN", "20260101", "120000", 0});
    // A receipt queued after the damaged one is found as usual, so the bad file does not block the
    // queue.
    CreateEERP(line);
    const auto owed = EERPManager().GetNextEERPtoSend({partner.keyCode});
    ASSERT_TRUE(owed);
    EXPECT_EQ(owed->Info().virtFileName, "IN");
}

TEST_F(Jobs, TheRecordOfReceivedFilesKeepsTheLastOnesAndStartsAfreshWhenDamaged) {
    test::LogRecorder log;
    constexpr int kKept = 20;
    const ReceivedFiles received(kKept);
    const auto entry = [&](int i) {
        return ReceivedFile{.id = {Format("F%d", i), "20260101", "120000", i},
                            .path = partner.inDir / Format("name\twith tab %d", i),
                            .stored = {.device = 7, .inode = 1000U + i, .size = i},
                            .gpid = 40 + i};
    };
    // Runs to kKept inclusive: 21 files for a bound of 20, so F0, the oldest, falls out and F1
    // stays.
    for (int i = 0; i <= kKept; ++i)
        received.Put(partner.keyCode, entry(i));
    EXPECT_FALSE(received.Find(partner.keyCode, entry(0).id)) << "beyond the bound";
    EXPECT_TRUE(received.Find(partner.keyCode, entry(1).id));
    ReceivedFile last = entry(kKept);
    last.state = ReceivedFile::State::Stored;
    last.receiptAtReception = true;
    // The same id again replaces the entry and does not push out another one.
    received.Put(partner.keyCode, last);
    const auto found = received.Find(partner.keyCode, last.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, last.path);
    EXPECT_EQ(found->stored, last.stored);
    EXPECT_EQ(found->gpid, last.gpid);
    EXPECT_EQ(found->state, ReceivedFile::State::Stored);
    EXPECT_TRUE(found->receiptAtReception);
    // F1 was stored with counter 1. Name, date and time alone do not identify a file; the counter
    // has to match too.
    EXPECT_FALSE(received.Find(partner.keyCode, {"F1", "20260101", "120000", 2})) << "another counter";
    EXPECT_FALSE(received.Find("OTHER", last.id)) << "another partner";
    received.Remove(partner.keyCode, last.id);
    EXPECT_FALSE(received.Find(partner.keyCode, last.id));
    EXPECT_TRUE(log.Errors().empty());

    const Path file = DirMan().Decode("$DATA$\\Received") / (partner.keyCode + ".txt");
    const Bytes whole = ReadFile(file);
    // Half of the record followed by bytes that are no valid line, unlike a line merely cut short
    // at the end, which is dropped without an error.
    const Bytes damaged = whole.substr(0, whole.size() / 2) + FromHex("00FF13A7").value();
    test::Spit(file, damaged);
    EXPECT_FALSE(received.Find(partner.keyCode, entry(5).id));
    EXPECT_EQ(ReadFile(file.native() + ".damaged"), damaged);
    EXPECT_THAT(log.Errors(), testing::Contains(testing::HasSubstr(partner.keyCode)));
    received.Put(partner.keyCode, last);
    EXPECT_TRUE(received.Find(partner.keyCode, last.id)) << "a new record";
}

// A receipt queued at reception stays with the file's entry until the partner has confirmed it: read back whole from
// the record, and kept beyond the number of files that the record holds.
TEST_F(Jobs, AnEntryKeepsItsReceiptOnDiskAndBeyondTheBoundUntilItIsConfirmed) {
    constexpr int kKept = 3;
    const ReceivedFiles received(kKept);
    const auto entry = [&](int i) {
        return ReceivedFile{.id = {Format("F%d", i), "20260101", "120000", 1},
                            .path = partner.inDir / Format("F%d", i),
                            .stored = {.device = 7, .inode = 1000U + i, .size = i},
                            .gpid = 40 + i,
                            .state = ReceivedFile::State::Stored,
                            .receiptAtReception = true};
    };
    // ReceiptTaken is given only the partner and this receipt, so name, date, time and timeExt
    // repeat the id of entry(0), and gpid its 40. The tab in physFileName checks the escaping
    // within a receipt.
    const TEERPInfo receipt{.signEERP = true,
                            .inDir = partner.inDir,
                            .date = "20260101",
                            .time = "120000",
                            .virtFileName = "F0",
                            .physFileName = "F0 with\ttab",
                            .sfid = "O0013PARTNER",
                            .ownSFID = "O0013OWN",
                            .fileHash = "ABCDEF",
                            .fileSize = 0,
                            .timeExt = 1,
                            .gpid = 40,
                            .keyCode = partner.keyCode};
    ReceivedFile first = entry(0);
    first.receipt = receipt;
    received.Put(partner.keyCode, first);
    // Adds F1 to F5 with room for three. F1 falls out, while the older F0 stays because its
    // receipt is still open.
    for (int i = 1; i <= kKept + 2; ++i)
        received.Put(partner.keyCode, entry(i));

    ReceivedFiles::ForgetUnwritten(); // read again from disk
    const auto kept = received.Find(partner.keyCode, first.id);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(kept->receipt);
    EXPECT_EQ(*kept->receipt, receipt);
    EXPECT_FALSE(received.Find(partner.keyCode, entry(1).id)) << "beyond the bound";
    EXPECT_TRUE(received.Find(partner.keyCode, entry(kKept + 2).id));

    // The confirmation is held in memory and WriteOutstanding does not write it. A crash at this
    // point brings the receipt back, so it may be sent twice but is not lost.
    received.ReceiptTaken(partner.keyCode, receipt);
    ReceivedFiles::WriteOutstanding();
    ReceivedFiles::ForgetUnwritten(); // a crash before the end of the session
    EXPECT_TRUE(received.Find(partner.keyCode, first.id)->receipt) << "confirmed, not yet on disk";
    received.ReceiptTaken(partner.keyCode, receipt);
    // WriteAll also writes confirmations, so this time the receipt is gone after the memory is
    // dropped.
    ReceivedFiles::WriteAll();
    ReceivedFiles::ForgetUnwritten();
    const auto confirmed = received.Find(partner.keyCode, first.id);
    ASSERT_TRUE(confirmed);
    EXPECT_FALSE(confirmed->receipt);
    // F6 to F9 are four more files than the bound of three leaves room for. Without its receipt,
    // F0 is the oldest entry like any other and falls out.
    for (int i = kKept + 3; i <= 2 * kKept + 3; ++i)
        received.Put(partner.keyCode, entry(i));
    EXPECT_FALSE(received.Find(partner.keyCode, first.id)) << "within the bound again";
}

TEST_F(Jobs, TheRecordOfReceivedFilesIsReadAgainOnceItsFileHasChanged) {
    const ReceivedFiles received;
    const auto entry = [&](const char* name) {
        return ReceivedFile{.id = {name, "20260101", "120000", 1}, .path = partner.inDir / name, .gpid = 7};
    };
    const Path file = DirMan().Decode("$DATA$\\Received") / (partner.keyCode + ".txt");
    received.Put(partner.keyCode, entry("A"));
    const Bytes withA = ReadFile(file);
    received.Put(partner.keyCode, entry("B"));
    ASSERT_TRUE(received.Find(partner.keyCode, entry("B").id));
    // Put back as a backup restores it: the same size, a file of its own.
    DeleteFile(file);
    // The entry was in memory a moment ago. The answer has to come from the disk, or a file
    // restored from a backup would never be noticed.
    EXPECT_FALSE(received.Find(partner.keyCode, entry("A").id)) << "gone from disk";
    test::Spit(file, withA);
    EXPECT_TRUE(received.Find(partner.keyCode, entry("A").id));
    EXPECT_FALSE(received.Find(partner.keyCode, entry("B").id)) << "not in the restored record";
    // Added to what the restored file holds; if the old memory were written back, B would return
    // as a fourth line.
    received.Put(partner.keyCode, entry("C"));
    EXPECT_THAT(SplitLines(ReadFile(file)), testing::SizeIs(3)) << "the header, A and C";
}

// Each change is a line added at the end, which a later line of the same file replaces: what a restart reads is the
// last change that reached the disk, and the record is written anew, a line a file, before it grows past twice that.
TEST_F(Jobs, TheRecordOfReceivedFilesAddsEachChangeAndIsWrittenAnewOnceItHasGrown) {
    const ReceivedFiles received;
    const Path file = DirMan().Decode("$DATA$\\Received") / (partner.keyCode + ".txt");
    const auto entry = [&](int i, ReceivedFile::State state) {
        return ReceivedFile{.id = {Format("F%d", i), "20260101", "120000", 1},
                            .path = partner.inDir / Format("F%d", i),
                            .stored = {.device = 7, .inode = 1000U + i, .size = i},
                            .gpid = 40 + i,
                            .state = state};
    };
    using enum ReceivedFile::State;
    std::size_t longest = 0;
    for (int i = 0; i < 60; ++i) {
        received.Put(partner.keyCode, entry(i, Publishing));
        // Held back until the next change of this partner's record: the Stored of F0 reaches the
        // disk together with the Publishing of F1.
        received.Put(partner.keyCode, entry(i, Stored), ReceivedFiles::Durability::WithNextChange);
        longest = std::max(longest, SplitLines(ReadFile(file)).size());
    }
    EXPECT_LT(longest, 2 * 60 + 20) << "written anew on the way";
    // The header and one line for each of the 60 files make 61; anything longer still contains
    // lines that a later one has replaced.
    EXPECT_GT(longest, 60U + 1) << "changes were added, not written anew each time";

    ReceivedFiles::ForgetUnwritten(); // a crash: the last file's second step had not been written
    for (int i = 0; i < 60; ++i) {
        const auto found = received.Find(partner.keyCode, entry(i, Stored).id);
        ASSERT_TRUE(found) << i;
        // No change followed the Stored of F59, so it was never written and the file is back at
        // Publishing. The other 59 were written by the change after them.
        EXPECT_EQ(found->state, i < 59 ? Stored : Publishing) << i;
        EXPECT_EQ(found->stored, entry(i, Stored).stored) << i;
    }
}

// A crash in the midst of adding a change leaves its first part, or the room made for it, behind the last whole
// line. That change never counted, the record is not damaged, and the next one writes the record whole again.
TEST_F(Jobs, AChangeOfTheRecordOfReceivedFilesThatACrashCutShortIsDropped) {
    test::LogRecorder log;
    const ReceivedFiles received;
    const Path file = DirMan().Decode("$DATA$\\Received") / (partner.keyCode + ".txt");
    const auto entry = [&](const char* name) {
        return ReceivedFile{.id = {name, "20260101", "120000", 1}, .path = partner.inDir / name, .gpid = 7};
    };
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, at which a plain literal would end. The three cuts are 9,
    // 17 and 6 bytes long, which tells them apart in the messages below.
    for (const std::string& cut : {"B\t2026010"s, "B\t20260101\t12\0\0\0\0"s, "\0\0\0\0\0\0"s}) {
        DeleteFile(file);
        received.Put(partner.keyCode, entry("A"));
        test::Spit(file, ReadFile(file) + cut);
        // Drops the memory, so the next Find has to read the file with its broken tail.
        ReceivedFiles::ForgetUnwritten();
        EXPECT_TRUE(received.Find(partner.keyCode, entry("A").id)) << cut.size();
        EXPECT_FALSE(received.Find(partner.keyCode, entry("B").id)) << cut.size();
        // The next change may not simply be added, as it would be glued to the rest of the cut
        // line. It writes the whole record again without that rest.
        received.Put(partner.keyCode, entry("C"));
        EXPECT_EQ(ReadFile(file).find(cut), Bytes::npos) << "written whole again";
        ReceivedFiles::ForgetUnwritten();
        EXPECT_TRUE(received.Find(partner.keyCode, entry("A").id)) << cut.size();
        EXPECT_TRUE(received.Find(partner.keyCode, entry("C").id)) << cut.size();
    }
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_FALSE(FileExists(file.native() + ".damaged"));
}

// A record damaged behind entries that kept their receipts is kept aside and started afresh, without them, and takes
// the next file as any other.
TEST_F(Jobs, ARecordDamagedBehindEntriesThatKeptReceiptsStartsAfresh) {
    test::LogRecorder log;
    const ReceivedFiles received;
    const auto entry = [&](int i) {
        return ReceivedFile{.id = {Format("F%d", i), "20260101", "120000", 1},
                            .path = partner.inDir / Format("F%d", i),
                            .gpid = 40 + i,
                            .state = ReceivedFile::State::Stored,
                            .receiptAtReception = true,
                            .receipt = TEERPInfo{.virtFileName = Format("F%d", i), .gpid = 40 + i}};
    };
    for (int i = 0; i < 3; ++i)
        received.Put(partner.keyCode, entry(i));
    const Path file = DirMan().Decode("$DATA$\\Received") / (partner.keyCode + ".txt");
    // The newline makes this a whole line that cannot be read. Without one it would pass for a
    // change cut short and be dropped, with the entries before it kept.
    test::Spit(file, ReadFile(file) + "damaged\n");
    ReceivedFiles::ForgetUnwritten();
    EXPECT_FALSE(received.Find(partner.keyCode, entry(0).id));
    EXPECT_TRUE(FileExists(file.native() + ".damaged"));
    ReceivedFile next = entry(3);
    // A plain entry, so the new record is seen to work without leaning on the entries and receipts
    // that were lost.
    next.receipt.reset();
    received.Put(partner.keyCode, next);
    EXPECT_TRUE(received.Find(partner.keyCode, next.id));
}

// A partner's record is locked while it is read or written, syncs included, which may wait for every other file
// being written to the disk: meanwhile the records of other partners answer their offers. Here the first partner's
// record is held up while its damage is reported.
TEST_F(Jobs, WhileOnePartnersRecordIsBusyTheRecordsOfOthersAnswer) {
    const ReceivedFiles received;
    const ReceivedFile file{.id = {"F", "20260101", "120000", 1}, .path = partner.inDir / "F", .gpid = 7};
    received.Put("OTHER", file);
    test::Spit(DirMan().Decode("$DATA$\\Received") / (partner.keyCode + ".txt"), "damaged");
    std::promise<void> inside;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // Both flags are set on the busy thread and need to outlive it; heldUntilReleased is read only
    // after the join.
    std::atomic<bool> entered = false;
    std::atomic<bool> heldUntilReleased = false;
    const Subscription hook = SysWatch().RegisterHookProc("*", {}, [&](const TSWMessageData& message) {
        // The order of the two tests matters: only a message that names this partner sets the
        // flag. Later ones pass straight through, since a second set_value on the promise would
        // throw.
        if (message.msgText.find(partner.keyCode) == std::string::npos || entered.exchange(true))
            return;
        inside.set_value();
        // The limit of 10 s turns a deadlock into a failure: if the calls for the other partners
        // waited for this record, release would never be set, the wait would run out and the flag
        // would stay false.
        heldUntilReleased = released.wait_for(10s) == std::future_status::ready;
    });
    std::jthread busy([&] { EXPECT_FALSE(received.Find(partner.keyCode, file.id)); });
    // Waits until the reading thread is held up inside the report, so the calls below really meet
    // a busy record.
    inside.get_future().wait();
    EXPECT_TRUE(received.Find("OTHER", file.id));
    // Not only a record already known has to answer: a partner without one must be able to start
    // its own meanwhile.
    received.Put("THIRD", file);
    release.set_value();
    busy.join();
    EXPECT_TRUE(heldUntilReleased) << "the others waited for the busy record";
    EXPECT_TRUE(received.Find("THIRD", file.id));
}

// The sessions of more partners than the records held book their files at the same time: every change reaches the
// disk, the last ones that waited for the end of the session too.
TEST_F(Jobs, ManyPartnersBookingAtOnceLoseNoChange) {
    const ReceivedFiles received;
    constexpr int kPartners = 24;
    constexpr int kFiles = 6;
    const auto keyCode = [](int p) { return Format("P%02d", p); };
    const auto entry = [&](int i, ReceivedFile::State state) {
        return ReceivedFile{.id = {Format("F%d", i), "20260101", "120000", 1},
                            .path = partner.inDir / Format("F%d", i),
                            .gpid = 40 + i,
                            .state = state};
    };
    using enum ReceivedFile::State;
    {
        // The threads are joined when this block ends, so WriteAll below runs after the last Put.
        std::vector<std::jthread> sessions;
        for (int p = 0; p < kPartners; ++p)
            sessions.emplace_back([&, p] {
                for (int i = 0; i < kFiles; ++i) {
                    received.Put(keyCode(p), entry(i, Publishing));
                    received.Put(keyCode(p), entry(i, Stored), ReceivedFiles::Durability::WithNextChange);
                    // A change held back for the next one is visible to Find at once, although it
                    // is not on disk yet.
                    EXPECT_TRUE(received.Find(keyCode(p), entry(i, Stored).id)) << p << " " << i;
                }
            });
    }
    // Each partner's last Stored has no change after it to carry it to the disk, so WriteAll has
    // to write it. ForgetUnwritten then leaves only the disk to answer for all 24 partners.
    ReceivedFiles::WriteAll();
    ReceivedFiles::ForgetUnwritten();
    for (int p = 0; p < kPartners; ++p)
        for (int i = 0; i < kFiles; ++i) {
            const auto found = received.Find(keyCode(p), entry(i, Stored).id);
            ASSERT_TRUE(found) << p << " " << i;
            EXPECT_EQ(found->state, Stored) << p << " " << i;
        }
}

TEST_F(Jobs, WhatIsOnDiskAtAnyMomentReloads) {
    const TGPID running = Insert(NewJob(partner, {"a", "b"}));
    Take();
    // Inserted while the first job is being sent, so the file now holds one job in each situation.
    const TGPID waiting = Insert(NewJob(partner, {"c"}));
    // Only the disk counts after a crash, so the flags have to be there already.
    for (const char* name : {"FileName=a", "FileName=b", "FileName=c"})
        EXPECT_THAT(ReadFile(partner.outDir / "ExtFileFlags.ini"), testing::HasSubstr(name));
    TJobList reloaded(File());
    reloaded.ProcessPending();
    // Whether the files arrived cannot be known after a crash, so the job is held as failed
    // instead of being sent again. The job that was only waiting is simply idle again.
    EXPECT_EQ(reloaded.JobStatus(running), jsExecFailed);
    EXPECT_THAT(reloaded.GetJobFiles(running), ElementsAre("A,a", "B,b"));
    EXPECT_EQ(reloaded.JobStatus(waiting), jsIdle);
    EXPECT_EQ(Saved().at(1).record.dtNextTry, start + 180s);
}

// A kill while the job file was written leaves its temporary file beside it; the next start removes it, but not one
// that is being written since.
TEST_F(Jobs, TheStartRemovesTheTemporaryFilesThatAKillLeftBesideTheJobFile) {
    const Path left = test::Spit(File().parent_path() / ".qx5-left.tmp", "");
    // Age is the only thing that tells the two files apart: this one looks an hour old, the other
    // was written just now. The time is taken from the clock that the file system uses.
    std::filesystem::last_write_time(left, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const Path writing = test::Spit(File().parent_path() / ".qx5-writing.tmp", "");
    TJobList reloaded(File());
    reloaded.ProcessPending();
    EXPECT_FALSE(FileExists(left));
    EXPECT_TRUE(FileExists(writing));
}

// The operator hears of it at the start, once, with its partner and files, and the list shows why it is held.
TEST_F(Jobs, AnInterruptedJobIsSentAgainOnlyWhenTheEditorAsksForIt) {
    const TGPID running = Insert(NewJob(partner, {"a"}));
    Take();
    // A call without files, for the receipts owed to the partner, say.
    const TGPID calling = Insert(TOdetJob::Create(AddOFTPPartner("Werk").keyCode, nullptr, start));
    Take();
    Insert(NewJob(partner, {"b"})); // saves the list with the jobs being sent
    test::LogRecorder log;
    TJobList reloaded(File());
    reloaded.ProcessPending();
    // Exactly one warning: the job with a is named, while the call without files and the job with
    // b, which was not being sent, are not.
    EXPECT_THAT(log.Warnings(), ElementsAre(testing::AllOf(testing::HasSubstr("\"Acme\""),
                                                           testing::HasSubstr((partner.outDir / "a").string()),
                                                           testing::Not(testing::HasSubstr("/b")))));
    EXPECT_EQ(reloaded.JobStatus(calling), jsIdle) << "with nothing to send twice, it calls again";
    {
        // A recorder of its own, so the warning of this second start is counted alone.
        test::LogRecorder later;
        TJobList again(File()); // a later start: the job is still held, and named again
        again.ProcessPending();
        EXPECT_THAT(later.Warnings(),
                    ElementsAre(testing::AllOf(
                        testing::HasSubstr("is still held"), testing::HasSubstr((partner.outDir / "a").string()),
                        testing::HasSubstr("The program stopped while the job was being sent."))));
    }
    // The order matters: the first round leaves the job failed and so ready for the second. The
    // other way round it would already be waiting.
    for (const bool retry : {false, true}) {
        const auto taken = reloaded.GetEditJob(running);
        ASSERT_TRUE(taken);
        // The editor's copy keeps the state from before the lock, while the list itself shows the
        // job as locked.
        EXPECT_EQ(taken->state, jsExecFailed) << "the editor learns why it stopped";
        EXPECT_EQ(taken->prepareError, "The program stopped while the job was being sent.");
        EXPECT_EQ(reloaded.JobStatus(running), jsLockedForEditing);
        // Due at once in both rounds, so with retry false it is the failed state and not the time
        // that keeps it from going out.
        reloaded.PutEditJob(running, {.dtNextTry = start, .standingJob = true, .prepareAgain = retry}); // due now
        reloaded.ProcessPending();
        EXPECT_EQ(reloaded.JobStatus(running), retry ? jsWaiting : jsExecFailed);
        EXPECT_EQ(ReadJobFile(ReadFile(File())).jobs.at(0).record.state, retry ? jsWaiting : jsExecFailed);
        EXPECT_FALSE(ReadJobFile(ReadFile(File())).jobs.at(0).record.standingJob) << "a job with files stays single";
    }
}

// A receipt may book a file of a job as delivered although the job's transfer never learnt so: the file leaves the
// job, at once or once the transfer is booked, and the job goes with its last file. A file that the partner refused
// for good holds its job, failed, with the partner's reason.
TEST_F(Jobs, AJobLetsGoOfFilesThatAReceiptBookedAndIsHeldForAFileRefusedForGood) {
    const TGPID interrupted = Insert(NewJob(partner, {"a", "b"}));
    Take();
    Insert(NewJob(partner, {"c"})); // saves the list with the job being sent
    {
        TJobList reloaded(File());
        reloaded.ProcessPending();
        // The job is held and no line has it, so the file leaves at once. The same call for b
        // takes the last file, and the job with it.
        reloaded.FileDelivered(interrupted, partner.outDir / "a");
        reloaded.ProcessPending();
        EXPECT_EQ(reloaded.JobStatus(interrupted), jsExecFailed);
        EXPECT_THAT(reloaded.GetJobFiles(interrupted), ElementsAre("B,b"));
        reloaded.FileDelivered(interrupted, partner.outDir / "b");
        reloaded.ProcessPending();
        EXPECT_EQ(reloaded.JobStatus(interrupted), jsDoesntExist);
    }
    // The reloaded list was a separate object, so this list still has the job. dontDelete leaves
    // its files on disk.
    JobList().DeleteJob(TJobDeleteFiles::dontDelete, interrupted);
    Step();

    // Moves the clock on so that the job with c is due when the line asks.
    clock.Set(start + 1h);
    Step();
    JobPtr running = Take();
    ASSERT_TRUE(running);
    // The booking is remembered while the line works on the job. The failure reported next finds
    // no file left to send, so the job goes instead of being tried again.
    JobList().FileDelivered(running->jobID, partner.outDir / "c");
    Step();
    EXPECT_EQ(JobList().JobStatus(running->jobID), jsExecuting) << "its files are the line's until it reports";
    JobList().Failure(false, running->jobID);
    Step();
    EXPECT_EQ(JobList().JobStatus(running->jobID), jsDoesntExist);

    const TGPID refused = Insert(NewJob(partner, {"d"}, start + 1h));
    Step();
    running = Take();
    ASSERT_TRUE(running && running->jobID == refused);
    running->GetFileList().GetFirst()->Refuse(13, "Duplicate file");
    // The line reports success for the session, yet the refused file holds the job as failed, and
    // the reason given to Refuse is what the editor sees.
    JobList().Success(refused);
    Step();
    EXPECT_EQ(JobList().JobStatus(refused), jsExecFailed);
    EXPECT_EQ(JobList().GetEditJob(refused).value().prepareError, "Duplicate file");
    // GetEditJob has locked the job; giving it back without changes releases it before it is
    // deleted.
    JobList().PutEditJob(refused);
    // Removes only the job: d stays in the out directory, where the standing job below would find
    // it.
    JobList().DeleteJob(TJobDeleteFiles::dontDelete, refused);
    Step();

    // A standing job does not take it up again on its next run either.
    Insert(TOdetJob::CreateStanding(partner.keyCode, start + 1h, lfHour, {}));
    Step();
    running = Take();
    ASSERT_TRUE(running);
    for (const auto& line : running->GetFileList())
        EXPECT_NE(line->PhysicalFileName(), "d");
}

TEST_F(Jobs, AnEditedJobWithoutFilesBecomesAStandingJob) {
    // No file list at all, which is what allows the edit below to make the job a standing one.
    const TGPID id = Insert(TOdetJob::Create(partner.keyCode, nullptr, start));
    ASSERT_TRUE(JobList().GetEditJob(id));
    // lfIndividual takes its interval from loopIndivTime, so the two are set together. The try an
    // hour ahead keeps the job idle while it is checked.
    JobList().PutEditJob(id, {.startDateTime = start + 1h,
                              .dtNextTry = start + 1h,
                              .standingJob = true,
                              .loopFrequency = lfIndividual,
                              .loopIndivTime = Milliseconds(30min)});
    Step();
    const JobRecord saved = Saved().at(0).record;
    EXPECT_TRUE(saved.standingJob);
    EXPECT_EQ(saved.loopFrequency, lfIndividual);
    EXPECT_EQ(saved.loopIndivTime, Milliseconds(30min));
    EXPECT_EQ(saved.dtNextTry, start + 1h);
    EXPECT_EQ(JobList().JobStatus(id), jsIdle);
}

} // namespace
} // namespace qx5
