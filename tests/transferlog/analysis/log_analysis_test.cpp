/*
 * Follows log text through the analysis up to the rows and texts shown for it. Ev and Sw make log
 * lines, Spit stores them, and the fixture's Load runs a TLogReader over the file into one
 * TLoadedProtocol, whose jobs, partners and sources the tests then check. The reader reports
 * through callbacks that fill notices and progress, so both are used under sync. The later tests
 * do without a log file: they fill a TJobList through its writer, or call the functions for
 * details, time spans, filters and options directly.
 */
#include "common/support/core_fixture.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "support/locations.h"
#include "support/shell.h"
#include "transferlog/analysis/job_details.h"
#include "transferlog/analysis/job_filter.h"
#include "transferlog/analysis/log_reader.h"
#include "transferlog/analysis/protocol_files.h"

#include <future>

namespace qx5::analysis {
namespace {

using namespace qx5::test;
using Code = TLoadNotice::Code;

// Year and month are fixed, so time starts with the day: "28 10:00:00" becomes 2026-12-28
// 10:00:00. An id such as "7:100" runs from the inside out: file 7 in job 100. The text goes in as
// it is, so a caller that wants an ampersand in it writes the entity.
std::string Ev(char letter, std::string_view time, std::string_view id, std::string_view text,
               std::string_view partner = "K1") {
    return Format("<jobev ev=\"%c\" time=\"2026-12-%s\" id=\"%s\" partner=\"%s\">%s</jobev>\r\n", letter, time, id,
                  partner, text);
}

// Takes its time and id as Ev does, but has a numeric type for the letter and a sender for the
// partner. A line of type 3 leaves an error mark on its job.
std::string Sw(int type, std::string_view time, std::string_view id, std::string_view sender, std::string_view text) {
    return Format("<swevent type=\"%d\" sender=\"%s\" time=\"2026-12-%s\" id=\"%s\">%s</swevent>\r\n", type, sender,
                  time, id, text);
}

/// Three sessions with one partner: a file goes out and waits for its EERP; a file comes in and is rejected; the
/// EERP of the first file comes in a later session.
std::string RealSessions() {
    // The ReceiveEERP line of session 300 repeats file id 7 and the names, time stamp and size of
    // the file that session 100 sent. Session 200 tells its rejection twice, first by FileRejected
    // and then by Error.
    return Ev('A', "28 10:00:00", "100", "Out|host:3305|OFTP/TCP") + Ev('B', "28 10:00:01", "100", "Werk Nord") +
           Ev('S', "28 10:00:02", "7:100", "BeginSend|ORDERS|orders.edi|2026-12-28 09:59:00|120") +
           Ev('P', "28 10:00:03", "7:100", "EndSend|ORDERS|orders.edi|2026-12-28 09:59:00|120") +
           Ev('Z', "28 10:00:04", "100", "") + Ev('A', "28 11:00:00", "200", "In|peer|OFTP2") +
           Ev('R', "28 11:00:01", "8:200", "BeginReceive|INV|inv.edi|2026-12-28 10:59:00|50") +
           Ev('E', "28 11:00:02", "8:200", "FileRejected|2|refused") +
           Ev('O', "28 11:00:02", "8:200", "Error|INV|inv.edi|2026-12-28 10:59:00|refused") +
           Ev('Y', "28 11:00:03", "200", "") + Ev('A', "28 12:00:00", "300", "In|peer|OFTP/TCP") +
           Ev('N', "28 12:00:01", "7:300", "ReceiveEERP|ORDERS|orders.edi|2026-12-28 09:59:00|120") +
           Ev('Z', "28 12:00:02", "300", "");
}

// Each test gets a fresh fixture, but the loads within one test add to the same protocol and the
// same notices. Tests that load two files rely on this.
class LogAnalysisTest : public CoreTest {
protected:
    /// Loads the file as the window does, and gives where the next incremental load starts.
    std::int64_t Load(const Path& file, std::int64_t offset = 0) {
        // Declared outside the reader's block, so the promise is destroyed after the reader whose
        // callback refers to it.
        std::promise<std::int64_t> done;
        {
            TLogReader reader({.file = file,
                               .offset = offset,
                               .protocol = &protocol,
                               .notify =
                                   [this](TLoadNotice notice) {
                                       // The test reads these members too, so both sides take the
                                       // lock.
                                       const std::lock_guard lock(sync);
                                       notices.push_back(std::move(notice));
                                   },
                               .finished = [&](std::int64_t next, bool) { done.set_value(next); },
                               .progress =
                                   [this](std::int64_t position, std::int64_t steps) {
                                       const std::lock_guard lock(sync);
                                       progress.emplace_back(position, steps);
                                   }});
            // Blocks until finished is called, so a test can look at the protocol as soon as Load
            // returns. The value is fetched before the reader is destroyed at the end of the
            // block.
            return done.get_future().get();
        }
    }

    const TJobItem& Job(TGPID id) {
        const TJobItem* job = protocol.jobs.Read().GetJob(id);
        EXPECT_TRUE(job) << id;
        static const TJobItem none(TJobType::jtUndefined, {}, 0, "");
        return job ? *job : none;
    }

    // Takes sync itself, and a std::mutex cannot be locked twice by one thread, so a test must not
    // hold the lock when it calls this.
    int Count(Code code, TGPID job) {
        const std::lock_guard lock(sync);
        return static_cast<int>(
            std::ranges::count_if(notices, [&](const TLoadNotice& n) { return n.code == code && n.job == job; }));
    }

    // One hour after 29 December 07:00, the latest event time in the logs loaded here.
    TestClock clock{DateTime::From({2026, 12, 29, 8})};
    TLoadedProtocol protocol;
    // Guards notices and progress.
    std::mutex sync;
    std::vector<TLoadNotice> notices;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress; ///< steps done, of how many
};

TEST_F(LogAnalysisTest, RealSessionsGiveTheirJobsMarksAndLinks) {
    Load(Spit(Root() / "QX-Protocol.txt", RealSessions()));

    // BeginSend and EndSend carry the same file id, so the two lines must give one file and not
    // two.
    const TJobItem& sent = Job(100);
    EXPECT_EQ(sent.OdetteJob().ojt, TOJType::ojtOutgoing);
    EXPECT_EQ(sent.ChannelType(), TChannelType::ctOFTP_TCP);
    // The name comes from the text of the B line, the key K1 from its partner attribute.
    EXPECT_EQ(protocol.partners.IDToPartner("K1"), "Werk Nord");
    ASSERT_EQ(sent.OdetteJob().files.size(), 1u);
    const TFileItem& orders = sent.OdetteJob().files[0];
    EXPECT_EQ(orders.status, TFileStatus::fsSuccess);
    EXPECT_EQ(orders.size, 120);
    EXPECT_EQ(orders.direction, TFileDirection::fdOutgoing);
    // The virtual name is shown here, not the local name orders.edi.
    EXPECT_EQ(orders.DisplayName(), "ORDERS");
    // Nothing in session 100 tells of a receipt, so this result can only come from the line in
    // session 300.
    EXPECT_EQ(orders.eerpSuccess, true);
    EXPECT_EQ(orders.eerpJob, 300); // the later session that brought the EERP
    EXPECT_FALSE(sent.HasMark(TMsgTypeClass::mtcError));

    const TJobItem& rejected = Job(200);
    EXPECT_EQ(rejected.OdetteJob().ojt, TOJType::ojtIncoming);
    EXPECT_EQ(rejected.ChannelType(), TChannelType::ctOFTP2);
    EXPECT_TRUE(rejected.HasMark(TMsgTypeClass::mtcError)); // from the "FileRejected" line already
    EXPECT_EQ(rejected.OdetteJob().files.at(0).status, TFileStatus::fsError);
    // A rejected file still counts as an incoming one.
    EXPECT_EQ(rejected.OdetteJob().fileCountIn, 1);
    // Each session has several lines, but only its first may announce a new job.
    for (const TGPID job : {100, 200, 300})
        EXPECT_EQ(Count(Code::NewJob, job), 1) << job;
}

// When the SendEERP line is read, no transfer of inv.edi is known, so the receipt has to be kept.
// The second load brings the transfer with the same file id, names, time stamp and size, and the
// kept receipt must then find it.
TEST_F(LogAnalysisTest, AReceiptReadBeforeItsTransferIsAppliedWhenTheTransferEnds) {
    // The archive with the later session, which sent the EERP, is loaded first.
    Load(Spit(Root() / "later.txt", Ev('M', "28 12:00:01", "8:300", "SendEERP|INV|inv.edi|2026-12-28 10:59:00|50")));
    Load(Spit(Root() / "earlier.txt",
              Ev('R', "28 11:00:01", "8:200", "BeginReceive|INV|inv.edi|2026-12-28 10:59:00|50") +
                  Ev('O', "28 11:00:02", "8:200", "EndReceive|INV|inv.edi|2026-12-28 10:59:00|50")));
    const TFileItem& file = Job(200).OdetteJob().files.at(0);
    EXPECT_EQ(file.eerpJob, 300);
    EXPECT_EQ(file.eerpSuccess, true);
    // This is the time of the SendEERP line, not of the transfer, which ended at 11:00:02.
    EXPECT_EQ(file.eerpDate, DateTime::From({2026, 12, 28, 12, 0, 1}));
}

TEST_F(LogAnalysisTest, AFailedSendingIsFoundByItsLocalName) {
    // The two lines place their fields differently. BeginSend has the virtual name first, while
    // Error puts the reason before it, so V and local.edi each move one field to the right, and
    // the size is left out.
    Load(Spit(Root() / "p.txt",
              Ev('S', "28 10:00:02", "7:100", "BeginSend|V|local.edi|2026-12-28 09:59:00|5") +
                  Ev('P', "28 10:00:03", "7:100", "Error|Connection lost|V|local.edi|2026-12-28 09:59:00")));
    EXPECT_EQ(Job(100).OdetteJob().files.at(0).status, TFileStatus::fsError);
    EXPECT_TRUE(Job(100).HasMark(TMsgTypeClass::mtcError));
}

TEST_F(LogAnalysisTest, AHalfWrittenLineAppearsOnceWhenItIsFinished) {
    const Path file = Root() / "QX-Protocol.txt";
    const std::string whole = Ev('A', "28 10:00:00", "100", "Out|h|OFTP/TCP");
    const std::string next = Ev('T', "28 10:00:05", "100", "a long free text");
    // The first 30 characters end just after the date, in the middle of the time attribute, as
    // when the file is read while a line is being written.
    Spit(file, whole + next.substr(0, 30));
    const std::int64_t offset = Load(file);
    // The 2 is for the carriage return and line feed: the offset stops before them, so the next
    // load begins with the line break.
    EXPECT_EQ(offset, static_cast<std::int64_t>(whole.size() - 2)); // the end of the last whole element

    // The bytes before the offset are the same as in the first load, so the offset still fits the
    // new file.
    Spit(file, whole + next);
    Load(file, offset);
    const auto texts = Job(100).FilteredMsgs(TMsgType::OdetteEvent('T'));
    // Two texts would mean that the first load had already stored the unfinished line.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].second, "a long free text");
}

TEST_F(LogAnalysisTest, ALoadTellsItsProgressInSteps) {
    std::string lines;
    // Gives at least 393,316 bytes: three whole blocks of 128 KiB, which are 393,216 bytes, and a
    // rest of about one or two lines. The rest is too short to count as a fourth step.
    while (lines.size() < 3 * 128 * 1024 + 100)
        lines += Ev('T', "28 10:00:05", "100", "a line that fills the protocol");
    Load(Spit(Root() / "QX-Protocol.txt", lines));
    const std::lock_guard lock(sync);
    ASSERT_GE(progress.size(), 3u);
    // The first call comes before any step is done and already names the total.
    EXPECT_EQ(progress.front(), (std::pair<std::int64_t, std::int64_t>{0, 3}));
    EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{3, 3}));
    // The pairs compare by steps done first. Equal neighbours are allowed, a step back is not.
    EXPECT_TRUE(std::ranges::is_sorted(progress)) << "the steps only go forward";
}

TEST_F(LogAnalysisTest, AJobInAGzipArchiveIsFoundForItsDate) {
    const Path folder = Root() / "Backup";
    Spit(folder / "QX-Protocol-2026-12-27.txt", RealSessions());
    // gzip replaces the text file by one ending in .gz, so the folder holds a single backup
    // afterwards.
    ShellOutput("gzip " + ShellQuote((folder / "QX-Protocol-2026-12-27.txt").string()));
    const auto backups = ListBackups(folder, "QX-Protocol-");
    ASSERT_EQ(backups.size(), 1u);
    // A packed backup is listed without an end time, and the search below has to find the file all
    // the same.
    EXPECT_TRUE(backups[0].endDate.IsZero());
    const auto found = FindProtocolForDate(DateTime::From({2026, 12, 28, 11}), DateTime::From({2026, 12, 29}), backups);
    // A result may come without a backup, so both are checked before the file name is used.
    ASSERT_TRUE(found && found->backup);
    // The packed file goes to the reader as it is; unpacking is part of the load.
    Load(found->backup->fileName);
    EXPECT_EQ(Job(200).OdetteJob().files.size(), 1u);
}

TEST_F(LogAnalysisTest, ABackupEndingInAMultiLineElementHasItsEndTime) {
    const Path folder = Root() / "Backup";
    // The last line of this file is only "second line" and the closing tag, without a time. The
    // end of the backup has to come from where the element starts, which is 21 December 09:30.
    Spit(folder / "QX-Protocol-1.txt",
         Ev('A', "20 10:00:00", "1", "Out|h|OFTP/TCP") + Ev('T', "21 09:30:00", "1", "first line\r\nsecond line"));
    // An operation-log message after the last engine event ends this one.
    Spit(folder / "QX-Protocol-0.txt",
         Ev('A', "18 10:00:00", "2", "Out|h|OFTP/TCP") + Sw(0, "19 08:00:00", "3", "BASE|EDI|", "converted"));
    const auto backups = ListBackups(folder, "QX-Protocol-");
    ASSERT_EQ(backups.size(), 2u);
    // The backup that ends later stands first in the list.
    EXPECT_EQ(backups[0].endDate, DateTime::From({2026, 12, 21, 9, 30}));
    EXPECT_EQ(backups[1].endDate, DateTime::From({2026, 12, 19, 8}));
    // One second between a backup's end and the next file's start belongs to neither.
    EXPECT_FALSE(
        FindProtocolForDate(DateTime::From({2026, 12, 21, 9, 30, 1}), DateTime::From({2026, 12, 22}), backups));
}

TEST_F(LogAnalysisTest, JoinsAndLinksThatNameTheJobItselfOrACycleDoNoHarm) {
    // Job 5 first joins itself, then a line of type 13 in it names job 5 again. Job 6 joins 5 and
    // is taken out of the list, and the last line asks 5 to join the job that has just gone.
    // Following these names without a check would go round in a circle or end at a removed job.
    const Path file =
        Spit(Root() / "j.txt",
             Ev('A', "28 10:00:00", "5", "Out|h|OFTP/TCP") + Ev('J', "28 10:00:01", "5", "JobJoined|5") +
                 Sw(13, "28 10:00:02", "5", "BASE|X|", "5") + Ev('A', "28 10:00:03", "6", "Out|h|OFTP/TCP") +
                 Ev('J', "28 10:00:04", "6", "JobJoined|5") + Ev('J', "28 10:00:05", "5", "JobJoined|6"));
    Load(file);
    EXPECT_TRUE(protocol.jobs.Read().GetJob(5));
    EXPECT_FALSE(protocol.jobs.Read().GetJob(6)); // joined into 5
    // The removal is told once, although two lines speak of joining 5 and 6.
    EXPECT_EQ(Count(Code::RemoveJob, 6), 1);
    EXPECT_EQ(Job(5).OdetteJob().ojt, TOJType::ojtLink);
}

TEST_F(LogAnalysisTest, ControlCharactersAndACutArchiveDoNoHarm) {
    const std::string text = Ev('T', "28 10:00:00", "9", "\x01\x02\x1b[31m\x7f<", "\x01") + "\x00\xff<jobev" +
                             Ev('A', "28 10:00:01", "9", "Out|h|OFTP/TCP");
    Load(Spit(Root() / "c.txt", text));
    // The job must be there in spite of the control characters in its text and partner.
    EXPECT_TRUE(protocol.jobs.Read().GetJob(9));

    const Path archive = Root() / "cut.txt";
    Spit(archive, RealSessions());
    ShellOutput("gzip " + ShellQuote(archive.string()));
    const std::string packed = Slurp(archive.string() + ".gz");
    // Half of the packed bytes end in the middle of the stream, without the trailer that closes a
    // gzip file. Load waits for the finished callback, so the reader has to call it for such an
    // archive too.
    Spit(Root() / "cut.gz", packed.substr(0, packed.size() / 2));
    Load(Root() / "cut.gz");
    const std::lock_guard lock(sync);
    EXPECT_TRUE(std::ranges::any_of(notices, [](const TLoadNotice& n) { return n.code == Code::ErrorText; }));
}

TEST_F(LogAnalysisTest, EachDamagedLineIsReportedOnceAndTheLinesAroundItLoad) {
    // The first 40 characters reach to the quote that closes the time attribute. The line then
    // ends with no closing bracket, id or text.
    const std::string cut = Ev('T', "28 10:00:01", "2", "cut off").substr(0, 40) + "\r\n";
    // Here the start of the element is whole, but its closing tag breaks off.
    const std::string broken = "<jobev ev=\"T\" time=\"2026-12-28 10:00:03\" id=\"4\">a</jobe\r\n";
    Load(Spit(Root() / "d.txt", Ev('T', "28 10:00:00", "1", "one") + cut + Ev('T', "28 10:00:02", "3", "three") +
                                    broken + Ev('T', "28 10:00:04", "5", "five") + "<jobev ev=\"T\""));
    for (const TGPID id : {1, 3, 5})
        EXPECT_TRUE(protocol.jobs.Read().GetJob(id)) << id;
    const std::lock_guard lock(sync);
    // The element still being written at the end is not damage: a refresh reads it once it is whole.
    EXPECT_EQ(std::ranges::count(notices, Code::ErrorText, &TLoadNotice::code), 2);
}

TEST_F(LogAnalysisTest, LinesWithoutAnIdGoToTheirDaysCollectingJob) {
    // Neither line has an id or a partner. The one of 29 December is read first and goes to job
    // -1, the one of 28 December to job -2.
    Load(Spit(Root() / "l.txt",
              "<jobev ev=\"L\" time=\"2026-12-29 07:00:00\">Listen|0|Listener started|OFTP2|6619</jobev>\r\n"
              "<jobev ev=\"L\" time=\"2026-12-28 07:00:00\">Error|98|in use|OFTP2|6619</jobev>\r\n"));
    EXPECT_EQ(Job(-1).Time(), DateTime::From({2026, 12, 29, 7}));
    // The error belongs to 28 December alone, so the job of the other day must stay unmarked.
    EXPECT_TRUE(Job(-2).HasMark(TMsgTypeClass::mtcError));
    EXPECT_FALSE(Job(-1).HasMark(TMsgTypeClass::mtcError));
}

TEST_F(LogAnalysisTest, AnErrorAsAJobsFirstLineMarksIt) {
    // This one line both creates job 44 and reports the error, so the mark must also be set when
    // the job is new and not only when a line is added to a known one.
    Load(Spit(Root() / "e.txt", Sw(3, "28 10:00:00", "44", "BASE|JOBLIST|", "failed")));
    EXPECT_TRUE(Job(44).HasMark(TMsgTypeClass::mtcError));
}

TEST_F(LogAnalysisTest, TheSummaryShowsEachFilesResultAndReceiptWithALinkToTheLaterSession) {
    Load(Spit(Root() / "QX-Protocol.txt", RealSessions()));
    // The context holds a pointer to this read access, so it has to live as long as the context is
    // used.
    const auto jobs = protocol.jobs.Read();
    const TDetailContext context{
        .jobs = &jobs, .selected = 100, .partnerName = [](const std::string&) { return std::string("Werk Nord"); }};
    const auto rows = BuildJobDetails(*jobs.GetJob(100), context);
    // One row sums up the files, the other holds the protocol. Later checks index both, so a wrong
    // count ends the test here.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].caption, "Transferred files: 1");
    const TDetailRow& file = rows[0].children.at(0);
    EXPECT_EQ(file.caption, "Local name: orders.edi");
    // The first extra image shows how the transfer ended, the second shows its receipt.
    EXPECT_EQ(file.extra[0], TDetailImage::Done);
    EXPECT_EQ(file.extra[1], TDetailImage::EERP);
    EXPECT_EQ(file.children.back().caption, "EERP received: 12/28/2026 12:00:01");
    // The row leads to the session that brought the EERP, not to the session shown.
    EXPECT_EQ(file.children.back().link, 300);
    EXPECT_EQ(rows[1].caption, "Protocol");
    ASSERT_FALSE(rows[1].children.empty());
    EXPECT_EQ(rows[1].children[0].event, "Outgoing connection (OFTP/TCP)\r\nTo: host:3305\r\nPartner: Werk Nord");

    // The file of job 200 was rejected and no receipt followed, so it shows both the failure and
    // the receipt still to be sent.
    const auto waiting = BuildJobDetails(*jobs.GetJob(200), context);
    EXPECT_EQ(waiting[0].children.at(0).extra[0], TDetailImage::Failed);
    EXPECT_EQ(waiting[0].children.at(0).children.back().caption, "EERP/NERP not yet sent");
}

/// A day of varied traffic: sessions with receipts across sessions, joins and links, received sources by path,
/// messages that merge, repeat or are long, several partners in one session, lines without an id on two days,
/// operation-log jobs of every kind, and an id beyond 32 bits.
std::string VariedProtocol() {
    // Sessions 100 to 300 come first, so the ids below start at 1000 to stay clear of them.
    std::string text = RealSessions();
    const std::string longText = "Warning|" + std::string(300, 'w');
    // Each round makes a session, a received file and a sent file with neighbouring ids: 1000,
    // 1001 and 1002 for n = 0, and 1110, 1111 and 1112 for n = 11.
    for (int n = 0; n < 12; ++n) {
        const std::string job = std::to_string(1'000 + n * 10);
        // All lines of a round share this time, which lets messages of one kind merge. Round 4
        // gives 13:04:01.
        const std::string time = Format("28 13:%02d:%02d", n, n % 3);
        const std::string file = Format("%d:%s", 1'001 + n * 10, job);
        const std::string partner = Format("K%d", n % 4);
        // The remainders vary the cases. BeginReceive comes from K9 when n divides by 3, the
        // received size is 0 for n = 0, 5 and 10, and sending fails for n = 3, 7 and 11. The N
        // line names the file of the next round: n = 0 confirms 1012 before it is sent, and n = 11
        // wraps round to 1002. The M and N lines keep the default partner K1, whatever the partner
        // of the session.
        text +=
            Ev('A', time, job, n % 2 ? "In|10.1.2.3|OFTP2" : "Out|peer:3305|ISDN", partner) +
            Ev('B', time, job, Format("Partner %d", n % 4), partner) +
            Ev('R', time, file,
               Format("BeginReceive|INV%d|/in/Inv_%d.edi|2026-12-28 09:59:00|%d|ORIG%d|DEST|a note", n, n, 100 + n, n),
               n % 3 ? partner : "K9") +
            Ev('E', time, file, n % 2 ? longText : "FileRejected|2|Duplicate &amp; late", partner) +
            Ev('E', time, file, "Warning|same time, merged", partner) +
            Ev('O', time, file, Format("EndReceive|INV%d|/in/Inv_%d.edi|x|%d", n, n, n % 5 ? 100 + n : 0), partner) +
            Ev('S', time, Format("%d:%s", 1'002 + n * 10, job),
               Format("BeginSend|ORD%d|ord_%d.edi|x|%d|ORIG|DEST%d", n, n, 20 + n, n), partner) +
            Ev('P', time, Format("%d:%s", 1'002 + n * 10, job),
               n % 4 == 3 ? Format("Error|broken|ORD%d|ord_%d.edi|x", n, n)
                          : Format("EndSend|ORD%d|ord_%d.edi|x|%d", n, n, n % 2 ? 0 : 20 + n),
               partner) +
            Ev('M', time, Format("%d:%s", 1'001 + n * 10, job), "SendEERP|x") +
            Ev('N', time, Format("%d:%s", 1'002 + (n + 1) % 12 * 10, job), "ReceiveEERP|x") +
            Ev(n % 2 ? 'Y' : 'Z', time, job, "");
        // The file name takes n modulo 5, so jobs 5000, 5005 and 5010 share DESADV_0.xml as their
        // source. The ids then nest up to three deep: 6100 lies in 6000, which lies in 5000. The
        // two equal Converting lines are meant to repeat, and the line after them is of type 2 or
        // 3 by turns.
        text +=
            Sw(11, time, std::to_string(5'000 + n), "BASE|EDI|", Format("/home/op/Odette/In/DESADV_%d.xml", n % 5)) +
            Sw(0, time, Format("%d:%d", 6'000 + n, 5'000 + n), "BASE|EDI|CONVERT|", "Converting DESADV") +
            Sw(0, time, Format("%d:%d", 6'000 + n, 5'000 + n), "BASE|EDI|CONVERT|", "Converting DESADV") +
            Sw(n % 2 ? 2 : 3, time, Format("%d:%d", 6'000 + n, 5'000 + n), "BASE|EDI|CONVERT|",
               "Segment LIN 4 has no quantity") +
            Sw(1, time, Format("%d:%d:%d", 6'100 + n, 6'000 + n, 5'000 + n), "BASE|EDI|CONVERT|MAP|", "mapped");
    }
    // Session 1010 joins 1000 and 1020 names 1030. The id 5000000009 is greater than 4294967295,
    // the largest value of 32 bits. Jobs 7007 and 7008 name DESADV_0.xml in other letter cases,
    // one of them under a Windows path, and the last line repeats the one before it.
    text += Ev('A', "28 14:00:00", "1000", "Out|peer:3305|ISDN") + Ev('J', "28 14:00:01", "1010", "JobJoined|1000") +
            Sw(13, "28 14:00:02", "1020", "BASE|X|", "1030") +
            Sw(11, "28 14:00:03", "7000", "BASE|JOBLIST|", "JOB|ORDERS|K3|out") +
            Sw(11, "28 14:00:04", "7001", "BASE|EPS|", "EPSSENDJOB|K2|x") +
            Sw(0, "28 14:00:05", "7002", "BASE|EPSSEND|", "sending") +
            Sw(0, "28 14:00:06", "7003", "BASE|EPSTIMER|", "timer") +
            Sw(0, "28 14:00:07", "7004:7003", "BASE|PREPROC|", "prepared") +
            Sw(0, "28 14:00:08", "7005", "BASE|EDI|EvalIn|", "Partner: Partner 2") +
            Sw(10, "28 14:00:09", "7006", "BASE|ACT|", "partner=Partner Neu") +
            Sw(0, "28 14:00:10", "5000000009", "BASE|BIG|", "beyond 32 bits") +
            Sw(11, "28 14:00:11", "7007", "BASE|EDI|", "/HOME/op/Odette/In/desadv_0.XML") +
            Sw(11, "28 14:00:12", "7008", "BASE|EDI|", "C:\\Odette\\In\\Desadv_0.xml") +
            "<jobev ev=\"L\" time=\"2026-12-29 07:00:00\">Listen|0|Listener started|OFTP2|6619</jobev>\r\n"
            "<jobev ev=\"L\" time=\"2026-12-28 07:00:00\">Error|98|in use|OFTP2|6619</jobev>\r\n"
            "<jobev ev=\"L\" time=\"2026-12-28 07:00:00\">Error|98|in use|OFTP2|6619</jobev>\r\n";
    return text;
}

// Writes one line for each row, with its children below it and two more spaces per level, so the
// shape of the tree shows in the text. Kinds, colours and images are written as numbers, so
// renumbering their enumerators changes the text as well.
void RenderRows(const std::vector<TDetailRow>& rows, int depth, std::string& out) {
    for (const TDetailRow& row : rows) {
        out += Format("%s%d|%s|%s|%s|%d|%d|%d,%d|%d|%d|%d\n", std::string(depth * 2, ' '), static_cast<int>(row.kind),
                      row.caption, row.event, row.id, static_cast<int>(row.colour), static_cast<int>(row.image),
                      static_cast<int>(row.extra[0]), static_cast<int>(row.extra[1]), row.span, row.expanded, row.link);
        RenderRows(row.children, depth + 1, out);
    }
}

/// Everything that the loaded jobs hold and the window shows of them, as text.
std::string RenderModel(const TLoadedProtocol& protocol) {
    std::string out;
    const auto jobs = protocol.jobs.Read();
    // "name of K1" can be told from the bare key, so the text shows where a name was looked up and
    // where the key itself was used.
    const TDetailContext context{
        .jobs = &jobs, .sysWatchInfo = true, .partnerName = [](const std::string& key) { return "name of " + key; }};
    // Jobs are written in the order of the list, so a change of that order shows up too.
    for (std::size_t index = 0; index < jobs.Count(); ++index) {
        const TJobItem& job = *jobs.GetIndex(index);
        const auto& odette = job.OdetteJob();
        out += Format("job %d type %d channel %d ojt %d partner %s time %s marks %d%d added %d ids %s in %d out %d\n",
                      job.ID(), static_cast<int>(job.JobType()), static_cast<int>(job.ChannelType()),
                      static_cast<int>(odette.ojt), job.PartnerID(), DisplayTime(job.Time()),
                      job.HasMark(TMsgTypeClass::mtcWarning), job.HasMark(TMsgTypeClass::mtcError), job.Added(),
                      IDChainToString(TGPIDChain(job.ContainedIDs().begin(), job.ContainedIDs().end())),
                      odette.fileCountIn, odette.fileCountOut);
        // The keys of the jobs' partners follow one another without a separator. No line of
        // VariedProtocol has P2 as its partner attribute.
        for (const char* key : {"K0", "K1", "K2", "K3", "K9", "P2"})
            out += job.ContainsPartner(key) ? key : "";
        out += "\n";
        // The receipt's result is written as 0 when there is none yet, 1 for a failure and 2 for a
        // success.
        for (const TFileItem& file : odette.files)
            out += Format("  file %s|%s|%s|%s|%s|%d|%d|%d|%d|%d|%s|%d\n", file.LocalName(), file.DisplayName(),
                          file.Desc(), file.SfidOrig(), file.SfidDest(), file.gpid, file.size,
                          static_cast<int>(file.status), static_cast<int>(file.direction),
                          file.eerpSuccess ? *file.eerpSuccess + 1 : 0, DisplayTime(file.eerpDate), file.eerpJob);
        // A lambda cannot call itself by name, so it is handed itself as the last argument.
        // Messages stand one level deeper than the node that holds them.
        const auto walk = [&](const TProtMsgNode& node, int depth, auto& self) -> void {
            out += Format("%snode %d\n", std::string(depth * 2, ' '), node.GPID());
            node.ForEachChild([&](const TProtMsgNode::Child& child) {
                if (const auto* inner = std::get_if<const TProtMsgNode*>(&child))
                    return self(**inner, depth + 1, self);
                const auto& message = std::get<TProtMsg>(child);
                // A message without a letter is written with a dash, since a zero character would
                // end up in the text file.
                out += Format("%s%d %d %c %d %s [%s][%s]", std::string(depth * 2 + 2, ' '),
                              static_cast<int>(message.keeps), static_cast<int>(message.type.jobType),
                              message.type.letter ? message.type.letter : '-', message.type.swType,
                              DisplayTime(message.time), message.Partner(), message.Sender());
                for (const std::string_view text : message.texts)
                    out += Format(" <%s>", text);
                out += "\n";
            });
        };
        walk(job.Messages(), 1, walk);
        RenderRows(BuildJobDetails(job, context), 1, out);
    }
    // Each source is looked up twice, as stored and in capitals, so the text shows whether letter
    // case matters to the search.
    for (const std::string& name : protocol.sources.Names()) {
        out += Format("source %s %s", name, IDChainToString(protocol.sources.GPIDForSource(name)));
        out += Format(" %s\n", IDChainToString(protocol.sources.GPIDForSource(AnsiUpperCase(name))));
    }
    return out;
}

TEST_F(LogAnalysisTest, AVariedProtocolLoadsIntoTheSameJobsMessagesAndDetailsAsBefore) {
    Load(Spit(Root() / "QX-Protocol.txt", VariedProtocol()));
    const std::string rendered = RenderModel(protocol);
    const Path expected = SourceDir() / "tests/transferlog/analysis/varied_protocol_model.txt";
    // With this variable set, the expected file in the source tree is written anew and then
    // compared with the same text. Only a run without it tests anything; the change to the file
    // shows what is different.
    if (std::getenv("QX5_WRITE_EXPECTED"))
        Spit(expected, rendered);
    EXPECT_EQ(rendered, Slurp(expected));
}

TEST(JobDetails, EachLetterReadsAsTheOperatorExpects) {
    TJobItem tcp(TJobType::jtOdetteJob, {}, 1, "K1");
    tcp.SetChannelType(TChannelType::ctOFTP_TCP);
    tcp.OdetteJob().ojt = TOJType::ojtOutgoing;
    TJobItem sftp(TJobType::jtOdetteJob, {}, 2, "K1");
    sftp.SetChannelType(TChannelType::ctSFTP);
    // An empty name stands for a partner that is not known, which is why the first case reads
    // "Unknown ID (K1)".
    const TDetailContext context{.partnerName = [](const std::string&) { return std::string(); }};
    struct Case {
        // A reference, so the two jobs above must outlive the table.
        const TJobItem& job;
        char letter;
        std::string text;
        std::string shown;
        TDetailColour colour;
    };
    // Several cases come in pairs. A lower-case "error" is plain text under E but an error under
    // L. An EndSend with 0 bytes is a success over SFTP and a failure over OFTP/TCP. A time stamp
    // that cannot be read is shown as a question mark.
    const Case cases[] = {
        {tcp, 'A', "Out|10.0.0.1|OFTP/TCP", "Outgoing connection (OFTP/TCP)\r\nTo: 10.0.0.1\r\nUnknown ID (K1)",
         TDetailColour::None},
        {tcp, 'E', "error|3|lower case", "error|3|lower case", TDetailColour::None},
        {tcp, 'E', "Error|3|refused", "[Error] refused (3)", TDetailColour::Error},
        {tcp, 'E', "FileRejected|2|Duplicate file", "[Error] Duplicate file (2)", TDetailColour::Error},
        {tcp, 'L', "error|98|in use|OFTP2|6619", "[OFTP2 listen error] in use", TDetailColour::Error},
        {tcp, 'L', "Listen|0|Listener started|OFTP2|6619", "OFTP2 listener started on port 6619", TDetailColour::None},
        {sftp, 'P', "EndSend|V|a.edi|2026-12-28 10:00:00|0", "Sending successful", TDetailColour::None},
        {tcp, 'P', "EndSend|V|a.edi|2026-12-28 10:00:00|0", "Error sending file V (0 Byte sent)", TDetailColour::Error},
        {tcp, 'P', "Error|Connection lost|V|a.edi|2026-12-28 10:00:00", "Error sending file V\r\nConnection lost",
         TDetailColour::Error},
        {tcp, 'R', "BeginReceive|V|a.edi|bad date|5",
         "Receiving file\r\nVirtual name : V\r\nLocal name : a.edi\r\n"
         "Time stamp : ?",
         TDetailColour::None},
        {tcp, 'M', "SendEERP|V|a.edi|2026-12-28 10:00:00|5",
         "EERP sent\r\nFile: V (a.edi)\r\nTime stamp: 12/28/2026 10:00:00\r\n5 Byte", TDetailColour::None},
        {tcp, 'Q', "free text", "free text", TDetailColour::None},
    };
    for (const Case& c : cases) {
        // The same letter and text can read differently by channel, so the job goes in along with
        // them.
        const TEventText shown = OdetteEventText(c.job, c.letter, c.text, "K1", context);
        EXPECT_EQ(shown.text, c.shown) << c.letter << " " << c.text;
        EXPECT_EQ(shown.colour, c.colour) << c.letter << " " << c.text;
    }
}

TEST(JobDetails, AnActionReadsInWordsAndAnUnknownOneAsStored) {
    // A value is put into words only under a known label, so "Scripted=success" stays as stored.
    // The label ends at the first equals sign, which leaves "ORDERS.A=B" whole. The time
    // 202612282359 has no seconds and is shown with 00; 202613282359 would be month 13.
    const std::pair<const char*, const char*> cases[] = {
        {"UserImport=success", "Import by the user: successful"},
        {"PrintEDI=failure", "Printed by the user: failed"},
        {"AutoImport=false", "Automatic import: no"},
        {"AutoExport=aborted", "Automatic export: aborted"},
        {"send=202612282359", "Sent: 12/28/2026 23:59:00"},
        {"send=202613282359", "Sent: 202613282359"}, // no date: as stored
        {"virtualname=ORDERS.A=B", "Virtual file name: ORDERS.A=B"},
        {"Scripted=success", "Scripted=success"},
        {"no label", "no label"},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(ActionText(stored), shown) << stored;
}

TEST(JobModel, MessagesOfOneTimeAndKindMergeUntilTheyAreFull) {
    TJobList list;
    auto writer = list.Write();
    TJobItem& listed = writer.Add(std::make_unique<TJobItem>(TJobType::jtOdetteJob, DateTime(), 3, "K"));
    // Adds 65,536 equal messages, one more than a single message holds. The first takes 65,535
    // texts and the last text starts a second one.
    for (int i = 0; i < 65'536; ++i)
        writer.Job_AddMsg(listed, "x", 'T', {3}, DateTime(), "K");
    // Another letter never joins the T messages, so this becomes the third child. Its partner P2
    // is not the job's own and must be found by ContainsPartner afterwards.
    writer.Job_AddMsg(listed, "r", 'R', {3}, DateTime(), "P2");
    const auto& children = listed.Messages().Children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(std::get<TProtMsg>(children[0]).texts.size(), 65'535u);
    EXPECT_EQ(std::get<TProtMsg>(children[1]).texts.size(), 1u);
    EXPECT_TRUE(listed.ContainsPartner("P2"));
    // The ids given for a message must belong to the job it is added to: {4} does not lead to job
    // 3.
    EXPECT_THROW(writer.Job_AddMsg(listed, "x", 'T', {4}, DateTime(), "K"), std::exception);
    // A job id beyond 32 bits stays whole.
    writer.Add(std::make_unique<TJobItem>(TJobType::jtOdetteJob, DateTime(), 5'000'000'000, ""));
    EXPECT_TRUE(writer.GetJob(5'000'000'000));
}

/// The tree of a job as "(node" ... ")" around "letter:text" for each text, walked as the details walk it.
std::string Walk(const TProtMsgNode& node) {
    // A merged message shows as one entry with several texts and separate ones as several entries,
    // so the result tells merging apart: "L[]:a:a" against "L[]:a L[]:a". A dash stands for a
    // message with no text, and w for one with no letter.
    std::string walked = "(" + std::to_string(node.GPID());
    node.ForEachChild([&](const TProtMsgNode::Child& child) {
        if (const auto* inner = std::get_if<const TProtMsgNode*>(&child)) {
            walked += " " + Walk(**inner);
            return;
        }
        const auto& message = std::get<TProtMsg>(child);
        const char letter = message.type.letter ? message.type.letter : 'w';
        // A message keeps a partner or a sender, not both, so the two can be joined without mixing
        // them up.
        walked += Format(" %c[%s]", letter, message.Partner() + message.Sender());
        if (message.texts.empty())
            walked += "-";
        for (const std::string_view text : message.texts)
            walked += ":" + std::string(text);
    });
    return walked + ")";
}

TEST(JobModel, MessagesReadBackAsTheyCameThroughMergesRepeatsNodesJoinsAndCompaction) {
    TJobList list;
    auto writer = list.Write();
    const DateTime t1 = DateTime::From({2026, 12, 28, 10});
    const DateTime t2 = DateTime::From({2026, 12, 28, 11});
    TJobItem& job = writer.Add(std::make_unique<TJobItem>(TJobType::jtOdetteJob, t1, 3, "K"));
    const std::string repeated = "Listen|0|Listener started|OFTP2|6619";
    // The first two share time t1 and merge. The third has the time t2 and stays apart, though its
    // text is the same.
    for (int i = 0; i < 3; ++i) // the third time, the text is kept once by the list
        writer.Job_AddMsg(job, repeated, 'L', {3}, i < 2 ? t1 : t2, "K");
    writer.Job_AddMsg(job, "", 'B', {3}, t2, "K");
    // The ids {7, 3} lead to a node 7 inside job 3, which is made on the way.
    writer.Job_AddMsg(job, "BeginSend|ORDERS|orders.edi|x|1", 'S', {7, 3}, t2, "K");
    writer.Job_AddMsg(job, "BeginReceive|INV|inv.edi|x|2", 'R', {8, 3}, t2, "P2");
    writer.Job_AddMsg(job, "BeginReceive|INV|inv2.edi|x|3", 'R', {8, 3}, t2, "P2"); // a line's partner: never merged
    writer.Job_AddSWMsg(job, "a hint", 0, {3}, t2, "BASE|EDI|");
    writer.Job_AddSWMsg(job, "a hint", 0, {3}, t2, "BASE|EDI|");
    // The brackets stay empty for partner K, which is the job's own, and are filled for P2. The
    // empty text of the B line reads back as no text at all.
    const std::string before = "(3 L[]:" + repeated + ":" + repeated + " L[]:" + repeated +
                               " B[]- (7 S[]:BeginSend|ORDERS|orders.edi|x|1) (8 R[P2]:BeginReceive|INV|inv.edi|x|2 "
                               "R[P2]:BeginReceive|INV|inv2.edi|x|3) w[BASE|EDI|]:a hint:a hint)";
    EXPECT_EQ(Walk(job.Messages()), before);
    // Compacting may change how the messages are stored, but not how they read.
    job.Compact();
    EXPECT_EQ(Walk(job.Messages()), before);

    // A join puts the other job's tree first or last; the job's own messages go on after it.
    TJobItem& other = writer.Add(std::make_unique<TJobItem>(TJobType::jtOdetteJob, t1, 4, "K"));
    writer.Job_AddMsg(other, repeated, 'L', {4}, t1, "K");
    // With true, the tree of job 4 goes before the messages that job 3 already has.
    job.LinkJob(other, true);
    // The linked tree went to the front, so the last message is still the hint from before, and
    // this text merges into it.
    writer.Job_AddSWMsg(job, "a hint", 0, {3}, t2, "BASE|EDI|");
    // substr drops the "(3 " at the start and the bracket at the end, so the old content can stand
    // between the new node and the added text.
    EXPECT_EQ(Walk(job.Messages()), "(3 (4 L[]:" + repeated + ") " + before.substr(3, before.size() - 4) + ":a hint)");
    // The filter gives one pair for each text, so the single merged message comes out as three.
    const auto hints = job.FilteredMsgs(TMsgType::SWEvent(TJobType::jtSWEvent, 0));
    ASSERT_EQ(hints.size(), 3u);
    EXPECT_EQ(hints[2].second, "a hint");
    EXPECT_EQ(hints[2].first.Sender(), "BASE|EDI|");
}

TEST(JobModel, EveryKindOfMessageReadsBackWithItsTypeTimeTextsAndOrigin) {
    const std::string partner = "K7";
    const DateTime time = DateTime::From({2026, 12, 28, 10, 11, 12});
    const std::string longText(300, 'r');
    // There is one entry for each value of keeps used here. The single origin pointer means the
    // partner or the sender, depending on that value. The entry with 300 has a letter and a number
    // at once, and the last has neither type nor time and an empty text.
    const TProtMsg kinds[] = {
        {.keeps = TMsgKeeps::TimeOnly, .type = TMsgType::OdetteEvent('Z'), .time = time},
        {.keeps = TMsgKeeps::Texts, .type = TMsgType::OdetteEvent('S'), .time = time, .texts = TMsgTexts("send")},
        {.keeps = TMsgKeeps::TextsAndPartner,
         .type = TMsgType::OdetteEvent('R'),
         .time = time,
         .texts = TMsgTexts(longText),
         .origin = &partner},
        {.keeps = TMsgKeeps::TextsAndSender,
         .type = TMsgType::SWEvent(TJobType::jtSWEvent, 255),
         .time = time,
         .texts = TMsgTexts("hint"),
         .origin = &partner},
        {.keeps = TMsgKeeps::Texts, .type = {TJobType::jtNode, 'x', 300}, .time = time, .texts = TMsgTexts("both")},
        {.keeps = TMsgKeeps::Texts, .type = {}, .time = DateTime(), .texts = TMsgTexts("")},
    };
    TProtMsgNode node(1);
    // Each message gets a node of its own, so none can merge with its neighbour and the index of
    // the node matches the index in the table.
    for (const TProtMsg& kind : kinds)
        node.NewChildNode(2).AddChild(kind);
    const auto children = node.Children();
    ASSERT_EQ(children.size(), std::size(kinds));
    for (std::size_t index = 0; index < children.size(); ++index) {
        const TProtMsg read = std::get<TProtMsg>(std::get<const TProtMsgNode*>(children[index])->Children().at(0));
        const TProtMsg& kind = kinds[index];
        EXPECT_EQ(read.keeps, kind.keeps) << index;
        EXPECT_EQ(read.type, kind.type) << index;
        EXPECT_EQ(read.time, kind.time) << index;
        // This compares addresses, not letters: the node gives back the very string it was handed,
        // so that string has to outlive the node.
        EXPECT_EQ(read.origin, kind.origin) << index;
        // The texts are a range of their own type, so both sides are copied into vectors to be
        // compared.
        EXPECT_EQ(std::vector<std::string_view>(read.texts.begin(), read.texts.end()),
                  std::vector<std::string_view>(kind.texts.begin(), kind.texts.end()))
            << index;
    }
}

TEST(JobModel, ManyNodesAndIdsOfAJobKeepTheirOrder) {
    TJobList list;
    auto writer = list.Write();
    TJobItem& job = writer.Add(std::make_unique<TJobItem>(TJobType::jtOdetteJob, DateTime(), 3, "K"));
    std::string expected;
    // Forty files, 10 to 49, give forty nodes that must stay in the order they came.
    for (int file = 10; file < 50; ++file) {
        writer.Job_AddMsg(job, Format("file %d", file), 'T', {file, 3}, DateTime(), "K");
        expected += Format(" (%d T[]:file %d)", file, file);
    }
    // Each joined job goes to the front, so 61 ends up before 60; expected is built up the same
    // way.
    for (const TGPID joined : {60, 61}) {
        TJobItem& other = writer.Add(std::make_unique<TJobItem>(TJobType::jtOdetteJob, DateTime(), joined, "K"));
        writer.Job_AddMsg(other, "joined", 'T', {joined}, DateTime(), "K");
        job.LinkJob(other, true);
        expected = Format(" (%d T[]:joined)", joined) + expected;
    }
    job.Compact();
    // The chain {10, 3} has to find the old node 10 again, even after compaction and with two
    // trees put in front of it.
    writer.Job_AddMsg(job, "late", 'T', {10, 3}, DateTime(), "K"); // merged into the first file's node
    // The 9 is the length of ":file 10)", which is replaced together with its bracket.
    expected.replace(expected.find(":file 10)"), 9, ":file 10:late)");
    EXPECT_EQ(Walk(job.Messages()), "(3" + expected + ")");
    // The first message brings its chain {10, 3} in that order. Each later one adds only its file,
    // as 3 is known by then.
    std::vector<TGPID> ids{10, 3};
    for (TGPID file = 11; file < 50; ++file)
        ids.push_back(file);
    EXPECT_EQ(std::vector<TGPID>(job.ContainedIDs().begin(), job.ContainedIDs().end()), ids);
    // The ids of joined jobs do not become ids of the job that took them in.
    EXPECT_TRUE(job.ContainsID(49) && !job.ContainsID(60));
}

TEST(JobModel, JobsAreFoundByTheirIdsAndListedInTheirOrder) {
    TJobList list;
    {
        // The block ends the write access before the list is read below.
        auto writer = list.Write();
        // The ids are added out of order, with negative ones among them, so the order at the end
        // has to come from the list.
        for (const TGPID id : {5, 9, 7, -1, 12, -2, 1, 8})
            writer.Add(std::make_unique<TJobItem>(TJobType::jtOdetteJob, DateTime(), id, ""));
        writer.DeleteJob(7);
        // Deleting an id that is not in the list changes nothing.
        writer.DeleteJob(4); // not listed
        for (const TGPID id : {5, 9, -1, 12, -2, 1, 8})
            EXPECT_EQ(writer.GetJob(id) ? writer.GetJob(id)->ID() : 0, id);
        // One id was deleted, 0 and 4 fall into gaps, and -3 and 13 lie beyond either end.
        for (const TGPID id : {7, 0, 13, -3, 4})
            EXPECT_FALSE(writer.GetJob(id)) << id;
    }
    const auto jobs = list.Read();
    std::vector<TGPID> listed;
    for (std::size_t index = 0; index < jobs.Count(); ++index)
        listed.push_back(jobs.GetIndex(index)->ID());
    // Ascending by id, with the negative ones first and 7 gone.
    EXPECT_EQ(listed, (std::vector<TGPID>{-2, -1, 1, 5, 8, 9, 12}));
}

TEST(TimeSpans, SpansGroupByDayWeekAndMonthAndAWeekAcrossNewYearHoldsItsDate) {
    // The spans depend on today, here Wednesday 20 January 2027. The same morning is a day of its
    // own, 2 and 8 January fall into weeks, and 3 November goes into a month.
    TestClock clock{DateTime::From({2027, 1, 20, 9})};
    TTimeSpanList spans;
    struct Case {
        DateTime date;
        TTSIType top;
    };
    for (const auto& [date, top] :
         {Case{DateTime::From({2027, 1, 20, 8}), TTSIType::tsiDay},
          Case{DateTime::From({2027, 1, 8}), TTSIType::tsiWeek}, Case{DateTime::From({2027, 1, 2}), TTSIType::tsiWeek},
          Case{DateTime::From({2026, 11, 3}), TTSIType::tsiMonth}}) {
        const TTimeSpanItem& day = spans.GetTimeSpanItem(date);
        EXPECT_TRUE(day.Contains(date)) << date;
        // A day without a parent stands at the top itself; otherwise its parent is the week or
        // month that is checked.
        const TTimeSpanItem& span = day.Parent() ? *day.Parent() : day;
        EXPECT_EQ(span.Typ(), top) << date;
        EXPECT_TRUE(span.Contains(date)) << date;
        // Negative, like the jobs that collect lines without an id, so it cannot meet a positive
        // id from a log.
        EXPECT_LT(day.MiscJobID(), 0);
    }
    // 2 January 2027 is a Saturday of ISO week 53 of 2026: its week is cut to January.
    const TTimeSpanItem& newYear = *spans.GetTimeSpanItem(DateTime::From({2027, 1, 2})).Parent();
    // ISO week 53 runs from 28 December to 3 January. Only the part from 1 to 3 January is left.
    EXPECT_EQ(newYear.StartDate(), DateTime::From({2027, 1, 1}));
    EXPECT_EQ(newYear.EndDate().Date(), DateTime::From({2027, 1, 3}));
}

TEST(JobFilter, TheWalkHandsOverMatchingJobsAndWaitsForALoad) {
    TJobList list;
    for (const auto& [id, partner] : {std::pair{1, "A"}, {2, "B"}, {3, "A"}})
        list.Write().Add(std::make_unique<TJobItem>(TJobType::jtOdetteJob, DateTime(), id, partner));
    // Job 3 now also contains 33, which the filter asks for. Job 1 has the right partner but not
    // this id, and job 2 has the wrong partner.
    list.Write().GetJob(3)->AddIDs({33, 3});
    std::promise<void> done;
    std::vector<TGPID> found;
    // Declared after found and done, so the walk is destroyed before the objects its callbacks
    // use. As loading is true, it must not finish at the end of the list.
    TFilterThread walk({.jobs = &list,
                        .filter = {.partnerID = "A", .gpids = {33}},
                        .loading = true,
                        .found = [&](TGPID id) { found.push_back(id); },
                        .finished = [&] { done.set_value(); }});
    // The writer lives to the end of the statement, so the job and its id 33 are added under one
    // write access.
    list.Write().Add(std::make_unique<TJobItem>(TJobType::jtOdetteJob, DateTime(), 4, "A")).AddIDs({33});
    // Tells the walk that no more jobs will come, which lets it finish.
    walk.SetLoading(false);
    // The vector has no lock of its own, so it is read only after finished has been called.
    done.get_future().get();
    EXPECT_EQ(found, (std::vector<TGPID>{3, 4}));
    const TFilter filter{.gpids = {12}, .fileInJob = "a.edi"};
    // "12" is not the file name in the filter, but it is among its ids, and one of the two is
    // enough. Without the ids, the same question gives false.
    EXPECT_TRUE(filter.EqualsFileInJobOrID("12"));
    EXPECT_FALSE(TFilter{.fileInJob = "a.edi"}.EqualsFileInJobOrID("12"));
}

TEST(CommandLine, QuotedOptionsSurviveTheHandOver) {
    // One option has a space in its path and must come back as one piece. The leading dashes are
    // gone after the round trip, and an option without one is kept as it is.
    const std::string text = AnalyserOptionsText({"loaddefault", "-file:/tmp/a b/QX-Protocol.txt", "-gpids:12"});
    EXPECT_EQ(SplitAnalyserOptions(text),
              (std::vector<std::string>{"loaddefault", "file:/tmp/a b/QX-Protocol.txt", "gpids:12"}));
    // No options give an empty text, not a pair of quotes.
    EXPECT_EQ(AnalyserOptionsText({}), "");
}

} // namespace
} // namespace qx5::analysis
