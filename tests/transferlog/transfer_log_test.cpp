/*
 * Feeds connection, file and receipt events through the odette interface and compares what arrives
 * in the main protocol, its compressed archives, the cache file for the window and the callbacks
 * of screen clients. The fixture plants nothing itself: a test puts its settings and old files in
 * place, calls Start, raises events and then has them delivered before it looks at the results. A
 * fake clock decides which period an entry belongs to and how old it is. Replay is checked against
 * what the same client saw live.
 */
#include "common/errors/oftp_errors.h"
#include "common/screens/interface_client.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "filterengine/register.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "support/shell.h"
#include "transferlog/log_copier.h"
#include "transferlog/main_protocol.h"
#include "transferlog/protocol_cache.h"
#include "transferlog/register.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using namespace test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// DirMan().Decode resolves the $LOG$ prefix; the tests also reach the same folder directly as
// Root() / "Log".
constexpr std::string_view kMainFile = "$LOG$\\QX-Protocol.txt";
constexpr std::string_view kCacheFile = "$LOG$\\QX-Protocol-Window.txt";

// Hour and partner are fixed, so entries differ only in letter, day, job and text. The text goes
// in unescaped, so it must already be valid XML content.
std::string Line(char letter, std::string_view day, TGPID job, std::string_view text = {}) {
    return Format("<jobev ev=\"%c\" time=\"%s 10:00:00\" id=\"%d\" partner=\"K\">%s</jobev>\r\n", letter, day, job,
                  text);
}

class TransferLogTest : public CoreTest {
protected:
    // This body runs while the members still exist, whereas the destructor of CoreTest runs after
    // they are destroyed. Restarting here therefore happens with the clock still in place.
    ~TransferLogTest() override { Restart(); } // before the clock goes

    // Settings and files that a test plants have to exist before this call, because the archiving
    // of an old protocol and the clean-up of the cache file take place during the start.
    void Start() {
        RegisterFilterEngine(GetServices());
        RegisterTransferLog(GetServices());
        QXMainProtocol().Open();
        OdetteInit().ExecuteInitOrFinalzeProcs(TZazadiZAInitState::oisBeforeRegLoaded);
        OdetteInit().ExecuteInitOrFinalzeProcs(TZazadiZAInitState::oisRegLoaded);
    }

    ConnectionId Connect(TGPID job) {
        TOFTPParams params(TL3Type::l3tTCPIP, job, "", "host", false);
        // The angle brackets in the name must come out escaped in the B element.
        params.SetParams({.name = "Werk <1>", .keyCode = "K"});
        return OdetteInterface().BeginConnection(params);
    }

    /// One connection with a file each way, the second of which fails, and three receipts.
    void Transfer(const std::string& peerText) {
        TOdetteInterface& engine = OdetteInterface();
        // The job ID does not fit in 32 bits, so an ID cut short on its way to the file or a
        // screen would show up in the comparison.
        const ConnectionId line = Connect(5'000'000'000);
        // The file's partner key F differs from the connection's K to tell the two apart: the S, P
        // and R elements are expected with F, the failed reception and the receipts with K.
        TFileInfo file{.name = "a.edi", .vName = "A", .dateTime = Now(), .size = 3, .fileId = 9, .partnerKey = "F"};
        engine.BeginSession(line);
        // Our offer carries the IDs as its fields hold them, a received one as the partner's parser gave them.
        file.sfidDest = "O0013B" + std::string(19, ' ');
        // Six characters and 19 blanks make a field of 25. The blanks must be gone in the
        // protocol, where the originator comes before the destination: O0013A|O0013B for the file
        // sent and O0013B|O0013A for the one received.
        file.sfidOrig = "O0013A" + std::string(19, ' ');
        engine.StartSendingFile(line, file, 128);
        engine.TransmissionStatus(line, 2);
        engine.EndSendingFile(line, true);
        file.sfidDest = "O0013A";
        file.sfidOrig = "O0013B";
        engine.StartReceivingFile(line, file, 0, 128);
        // The 12 is an error number that the protocol shows as the text of FileError(12).
        engine.EndReceivingFile(line, false, "", 0, 12);
        engine.ReceivingEERP(line, {"a.edi", 9, Now(), 3, "A"});
        engine.ReceivingNERP(line, {"a.edi", 9, Now(), 3, "A", 31});
        engine.SendingNERP(line, {"a.edi", 9, Now(), 3, "A", 32, "bad"});
        engine.ExternalError(line, "refused", AbortReason::fileRejected, 2);
        engine.ScreenWriteLn(line, peerText);
        engine.ConnectionClosed(line, true);
        // The element is filed under the new job: 8 joined into 7 gives id 7 with the text
        // JobJoined|8.
        engine.JoinJobs("K", 8, 7);
        engine.ListenStateChanged(TL3Type::l3tTLS, TListenState::lsError, "in use", 10048, 6619);
        // Callers may look at the live events as soon as this returns, so delivery is forced here.
        engine.ProcessMessages(true);
    }

    // Delivers pending events before closing, or they would be missing from the text. The protocol
    // is closed afterwards, so a test calls this once its last event is raised.
    std::string MainFile() {
        OdetteInterface().ProcessMessages(true);
        QXMainProtocol().Close();
        return Slurp(DirMan().Decode(kMainFile));
    }

    std::string Archive(const std::string& name) {
        const Path plain = Root() / "Log/Backup" / name;
        // Waits for the plain file to vanish as well, since a .gz that merely exists could still
        // be half written.
        EXPECT_TRUE(RunUntil([&] { return FileExists(plain.string() + ".gz") && !FileExists(plain); }));
        return ShellOutput("gunzip -c " + ShellQuote(plain.string() + ".gz"));
    }

    // One minute before the end of a day, a month and a quarter, so that a small step of the clock
    // starts a new period of either length used here.
    TestClock clock{DateTime::From({2025, 3, 31, 23, 59})};
};

TEST_F(TransferLogTest, EachEventIsOneElementWhateverAPeerSent) {
    Start();
    // The text holds markup characters, a control character that XML 1.0 forbids, a byte that
    // never occurs in UTF-8 and a line break. It must still end up as the content of a single
    // element.
    Transfer("<&>\"\x01\xFF\r\nmore");
    SWQXProt().AddPattern("BASE|JOB*");
    {
        // The quote and the angle bracket in the name land in the sender attribute and must be
        // escaped there. Of the three calls in this block, the error and the action result are
        // expected in the file; Progress leaves no element.
        const auto operation = SysWatch().BeginOperation("JOB\"<", "K", 4);
        SysWatch().Error("once");
        SysWatch().ActionResult("send", "done");
        SysWatch().Progress();
    }
    // Comes after the operation's scope has ended, and no element is expected for it.
    SysWatch().Status("not copied");

    std::string expected = R"(<jobev ev="A" @ id="5000000000" partner="K">Out|host|OFTP/TCP</jobev>
<jobev ev="B" @ id="5000000000" partner="K">Werk &lt;1&gt;</jobev>
<jobev ev="S" @ id="9:5000000000" partner="F">BeginSend|A|a.edi|#|3|O0013A|O0013B</jobev>
<jobev ev="P" @ id="9:5000000000" partner="F">EndSend|A|a.edi|#|3</jobev>
<jobev ev="R" @ id="9:5000000000" partner="F">BeginReceive|A|a.edi|#|3|O0013B|O0013A</jobev>
<jobev ev="O" @ id="9:5000000000" partner="K">Error|A|a.edi|#|%</jobev>
<jobev ev="N" @ id="9:5000000000" partner="K">ReceiveEERP|A|a.edi|#|3</jobev>
<jobev ev="D" @ id="9:5000000000" partner="K">ReceiveNERP|A|a.edi|#|3|31</jobev>
<jobev ev="C" @ id="9:5000000000" partner="K">SendNERP|A|a.edi|#|3|bad|32</jobev>
<jobev ev="E" @ id="9:5000000000" partner="K">FileRejected|2|refused</jobev>
<jobev ev="T" @ id="5000000000" partner="K">&lt;&amp;&gt;"��
more</jobev>
<jobev ev="Z" @ id="5000000000" partner="K"></jobev>
<jobev ev="J" @ id="7" partner="K">JobJoined|8</jobev>
<jobev ev="L" @>Error|10048|in use|OFTP2|6619</jobev>
<swevent type="3" sender="BASE|JOB&quot;&lt;|" @ id="4" partner="K">once</swevent>
<swevent type="10" sender="BASE|JOB&quot;&lt;|" @ id="4" partner="K">send=done</swevent>
)";
    // The order of the replacements matters: @ expands to an attribute that itself contains #, so
    // # has to be filled in second. The # also stands alone inside the file entries, because the
    // file's own date is Now(). The error text for % goes in after both and is therefore not
    // searched for them.
    expected = ReplaceAll(ReplaceAll(expected, "@", "time=\"#\""), "#", "2025-03-31 23:59:00");
    EXPECT_EQ(MainFile(), ReplaceAll(ReplaceAll(expected, "%", FileError(12)), "\n", "\r\n"));
    // The protocol is a sequence of elements without a common root, so it is wrapped in one before
    // xmllint can judge whether it is well formed.
    EXPECT_EQ(
        Shell("(echo '<protocol>'; cat Log/QX-Protocol.txt; echo '</protocol>') | xmllint --noout -", Root()).exitCode,
        0);
}

TEST_F(TransferLogTest, AnOldProtocolIsArchivedAtTheStartAndNoArchiveIsOverwritten) {
    // With interval 2 the archive is named by month, and with 1, as in the next test, by quarter.
    // The clock stands in March, so the name is 2025-02, although the archived entry dates from
    // December.
    Settings().Set(kBackupInterval, 2);
    const std::string old = Line('T', "2024-12-24", 1, "old");
    PutFile(kMainFile, old);
    // The entry in the tilde file has to become the whole content of the new main file, while the
    // old main file moves to the archive.
    PutFile("$LOG$\\~QX-Protocol.txt", Line('T', "2025-03-01", 2, "unfinished"));
    // Occupies the name the archive would get, which forces the suffix ~1. The content must stay
    // as it is.
    PutFile("$LOG$\\Backup\\QX-Protocol-2025-02.txt", "never compressed");
    Start();
    EXPECT_EQ(Archive("QX-Protocol-2025-02~1.txt"), old);
    EXPECT_EQ(Slurp(Root() / "Log/Backup/QX-Protocol-2025-02.txt"), "never compressed");
    EXPECT_EQ(MainFile(), Line('T', "2025-03-01", 2, "unfinished"));
}

TEST_F(TransferLogTest, AConnectionThatOutlivesThePeriodStaysInOneFile) {
    Settings().Set(kBackupInterval, 1);
    Start();
    const ConnectionId early = Connect(1);
    // Delivers the first connection's begin while it is still March, so that it belongs to the old
    // period.
    ProcessEvents();
    // Goes from 23:59:00 on 31 March to 00:00:11 on 1 April, into the next quarter. The timer
    // event then lets the protocol notice the change.
    clock.Advance(71s);
    OdetteInterface().TimerEvent();
    const ConnectionId late = Connect(2);
    OdetteInterface().ScreenWriteLn(early, "first");
    OdetteInterface().ScreenWriteLn(late, "second");
    // The old period's file can only be completed now, because its last open connection ends here.
    // The line after it must still go to the new file.
    OdetteInterface().ConnectionClosed(early, true);
    OdetteInterface().ScreenWriteLn(late, "third");

    const std::string archive = Archive("QX-Protocol-2025-Q1.txt");
    // The three parts stand on different lines, so the pattern relies on a dot that also matches
    // line ends.
    EXPECT_THAT(archive, ::testing::ContainsRegex("\"A\".*first.*\"Z\""));
    EXPECT_THAT(archive, Not(HasSubstr("id=\"2\"")));
    OdetteInterface().TimerEvent();
    const std::string current = MainFile();
    EXPECT_THAT(current, ::testing::ContainsRegex("\"A\".*second.*third"));
    EXPECT_THAT(current, Not(HasSubstr("id=\"1\"")));
    // No second protocol file may be left behind once the old period is archived.
    EXPECT_THAT(DirContent(Root() / "Log"), ElementsAre("QX-Protocol-Window.txt", "QX-Protocol.txt"));
}

TEST_F(TransferLogTest, AScreenGetsTheSameEventsByReplayAsLive) {
    Start();
    std::vector<std::string> seen;
    // The callbacks ask the client for its current job, yet the client needs the callbacks to be
    // constructed. An optional that is filled later breaks this circle.
    std::optional<TProtocolClient> client;
    const auto note = [&](const std::string& text) {
        seen.push_back(Format("%s job %d of %s/%s at %s", text, client->JobID(), client->GetPartnerKeyCode(),
                              client->GetFileKeyCode(), ::testing::PrintToString(client->TransmissionDateTime())));
    };
    const auto file = [&](const FileStart& e) { note(Format("start %s %s %d", e.fileName, e.virtName, e.size)); };
    const auto end = [&](bool success, int) { note(success ? "done" : "failed"); };
    const auto receipt = [&](const ReceiptInfo& e) {
        note(Format("%s %d %d %s", e.virtName, e.size, e.reason, e.reasonText));
    };
    TScreenEvents events;
    events.OnBeginConnection = [&](const ConnectionBegin& e) {
        note(Format("%d %s %d", e.incoming, e.partnerNum, e.l3Type));
    };
    events.OnBeginSession = [&] { note("session"); };
    events.OnEndConnection = [&] { note("end"); };
    events.OnStartSendingFile = events.OnStartReceivingFile = file;
    events.OnEndSendingFile = events.OnEndReceivingFile = end;
    events.OnReceivingEERP = events.OnReceivingNERP = events.OnSendingNERP = receipt;
    events.OnWriteLn = note;
    events.OnExternalError = [&](const ExternalErrorInfo& e) { note(Format("%s %d %d", e.text, e.reason, e.number)); };
    events.OnJobsJoined = [&](const JobsJoinedInfo& e) { note(Format("%s %d %d", e.keyCode, e.oldId, e.newId)); };
    events.OnListenStateChange = [&](const ListenStateInfo& e) {
        note(Format("%d %d %s %d %d", e.l3Type, e.state, e.reasonText, e.errorCode, e.port));
    };
    // Throws at the start of a session. The other client must get that event all the same, as it
    // is one of the 14 counted below.
    const TOdetteInterfaceClient broken({.OnBeginSession = [] { throw Exception("a screen's bug"); }},
                                        "protocolwindow");
    client.emplace(events);
    std::int64_t progress = 0;
    // Progress is watched by a client of its own: it has no element in the protocol, so a replay
    // could not repeat it and the two lists would differ.
    const TOdetteInterfaceClient status({.OnTransmission = [&](std::int64_t bytes) { progress = bytes; }});

    Transfer("a <b> & c");
    const std::vector<std::string> live = std::exchange(seen, {});
    // Transfer raises 14 recorded events: begin, session, two file starts, two file ends, three
    // receipts, the external error, the written line, the end, the joined jobs and the listen
    // state.
    EXPECT_EQ(live.size(), 14U);
    EXPECT_EQ(progress, 2);
    // Each note contains the transmission time, so a replay that took it from the clock instead of
    // the entry would be five seconds off.
    clock.Advance(5s);
    client->RequestReplay();
    OdetteInterface().ProcessMessages(true);
    EXPECT_EQ(seen, live);
    EXPECT_THAT(Log().Warnings(), ElementsAre());
}

// A long replay goes in slices; what happens meanwhile follows it, once, as it would have live.
TEST_F(TransferLogTest, ALongReplayLetsTheMainLoopRunAndTheLiveEventsFollowIt) {
    constexpr int kJobs = 20'000;
    std::string lines;
    // Two entries for each job make 40,000 events to replay. They are dated one day before the
    // clock, so the clean-up at the start keeps them.
    for (TGPID job = 1; job <= kJobs; ++job)
        lines += Line('A', "2025-03-30", job, "In|peer|TCP") + Line('Z', "2025-03-30", job);
    PutFile(kCacheFile, lines);
    Start();
    std::vector<std::string> seen;
    std::optional<TProtocolClient> client;
    const auto note = [&](const std::string& text) {
        seen.push_back(Format("%s job %d of %s", text, client->JobID(), client->GetPartnerKeyCode()));
    };
    TScreenEvents events;
    events.OnBeginConnection = [&](const ConnectionBegin& e) { note("begin " + e.partnerNum); };
    events.OnEndConnection = [&] { note("end"); };
    events.OnBeginSession = [&] { note("session"); };
    events.OnStartSendingFile = events.OnStartReceivingFile = [&](const FileStart& e) { note(e.fileName); };
    events.OnReceivingEERP = [&](const ReceiptInfo& e) { note("EERP " + e.virtName); };
    int reads = 0;
    // A complete replay raises this by two, so 2 marks the end of the first and 4 that of the
    // second.
    events.OnBeginRead = events.OnEndRead = [&] { ++reads; };
    client.emplace(events);
    std::optional<std::size_t> replayedWhenLive;
    // Asks for no replay and notes how far the other client's had come when the new connection
    // reached it live.
    const TOdetteInterfaceClient live(
        {.OnBeginConnection = [&](const ConnectionBegin&) { replayedWhenLive = seen.size(); }});

    client->RequestReplay();
    Transfer("meanwhile");
    ASSERT_TRUE(RunUntil([&] { return reads == 2; }));
    ASSERT_TRUE(replayedWhenLive);
    EXPECT_LT(*replayedWhenLive, 2U * kJobs) << "the live connection waited for the whole replay";
    ASSERT_GT(seen.size(), 2U * kJobs);
    // Index 39,999 holds the last replayed event, the end of job 20,000. The first event of the
    // transfer must follow directly at index 40,000.
    EXPECT_EQ(seen[2 * kJobs - 1], Format("end job %d of K", kJobs));
    EXPECT_EQ(seen[2 * kJobs], "begin host job 5000000000 of K");
    const std::vector<std::string> first = std::exchange(seen, {});
    // The transfer's events are now replayed too. Equality with the first run shows that none was
    // lost or doubled when the live events were appended.
    client->RequestReplay();
    ASSERT_TRUE(RunUntil([&] { return reads == 4; }));
    EXPECT_EQ(seen, first);
}

TEST_F(TransferLogTest, AReplayNumbersItsOwnConnectionsAndHandsTheLogMessagesToTheWindow) {
    // The ID is passed as text because it may name a file as well: 9:2 is file 9 of job 2.
    const auto line = [](char letter, std::string_view id, std::string_view text) {
        return Format("<jobev ev=\"%c\" time=\"2025-03-30 10:00:00\" id=\"%s\" partner=\"K\">%s</jobev>\r\n", letter,
                      id, text);
    };
    const auto message = [](int type) {
        return Format("<swevent type=\"%d\" sender=\"BASE|X|\" time=\"2025-03-30 10:00:00\">%d</swevent>\r\n", type,
                      type);
    };
    // An A entry without bars, such as host, is taken as incoming with the whole text as partner
    // number and yields "1 host"; Out|peer|OFTP2 yields "0 peer". Of the two messages, only the
    // one of type 2 is expected in the window.
    PutFile(kCacheFile, line('A', "2", "host") + line('A', "3", "Out|peer|OFTP2") + line('I', "9:2", "Warning|full") +
                            line('I', "3", "Hint|fine") + message(10) + message(2));
    Start();
    std::vector<std::string> seen;
    std::optional<TProtocolClient> client;
    const auto note = [&](const std::string& text) {
        seen.push_back(Format("%s on %d job %d", text, client->ConnectionID(), client->JobID()));
    };
    TScreenEvents events;
    events.OnBeginConnection = [&](const ConnectionBegin& e) { note(Format("%d %s", e.incoming, e.partnerNum)); };
    events.OnInternalError = [&](const InternalErrorInfo& e) {
        note(Format("%s %d file %d", e.parts.Joined(), e.errorClass, e.fileId));
    };
    client.emplace(events);
    std::vector<std::string> window;
    ProtCache()->SetMessageWindow([&](const TSWMessageData& m) { window.push_back(m.msgText); });

    client->RequestReplay();
    ProcessEvents();
    // Replayed connections count down from 2147483647, the largest signed 32-bit number, while
    // this live one gets 1, so the two ranges stay far apart.
    Connect(6);
    ProcessEvents();
    // The clean-up at the start has put the lines of each job together.
    EXPECT_THAT(seen,
                ElementsAre("1 host on 2147483647 job 2", "full 1 file 9 on 2147483647 job 2",
                            "0 peer on 2147483646 job 3", "fine 0 file 0 on 2147483646 job 3", "0 host on 1 job 6"));
    EXPECT_THAT(window, ElementsAre("2"));
}

TEST_F(TransferLogTest, TheScreensCopyKeepsOnlyWhatIsRecentAndSkipsWhatIsDamaged) {
    const auto edi = [](int number) {
        return Format("<swevent type=\"0\" sender=\"BASE|EDI|\" time=\"2020-01-01 00:00:00\">%d</swevent>\r\n", number);
    };
    std::string ediLines;
    std::string keptEdiLines;
    // All 250 entries are equally old, so it is their number that decides: the first 50 must go
    // and the last 200 stay.
    for (int number = 0; number < 250; ++number)
        (number < 50 ? ediLines : keptEdiLines) += edi(number);
    // The job began in January but ended three days before the clock's date. It is kept whole, so
    // its begin does not count against it.
    const std::string recent = Line('A', "2025-01-01", 2) + Line('Z', "2025-03-28", 2);
    const std::string running = Line('A', "2025-03-30", 4'294'967'297); // its low 32 bits are those of job 1
    // The T entry breaks off inside its time and is followed by 200,000 null characters. Reading
    // has to pick up again at the intact entries of job 2 right behind them. Jobs 1 and 3 are
    // intact but too old.
    const Path file = PutFile(kCacheFile, ediLines + keptEdiLines + running + Line('A', "2025-03-10", 1) +
                                              Line('Z', "2025-03-11", 1) + "<jobev ev=\"T\" time=\"2025-03-3" +
                                              std::string(200'000, '\0') + recent + Line('Y', "2025-03-01", 3));
    Start();
    // The order changes as well: the job entries come first and the EDI messages last.
    EXPECT_EQ(Slurp(file), recent + running + keptEdiLines);

    std::vector<TGPID> dropped;
    TScreenEvents events;
    events.OnDeleteJobEntry = [&](const std::string&, TGPID job) { dropped.push_back(job); };
    const TProtocolClient client(events);
    // On 12 April the last entry of job 2 is 15 days old and the job is reported as dropped; the
    // entry of 30 March is 13 days old and its job is not.
    clock.Advance(12 * 24h);
    OdetteInterface().ScreenWriteLn(Connect(6), "just before the clean-up");
    // The line must have been delivered before the timer event rewrites the file, as the test
    // wants it to survive that.
    OdetteInterface().ProcessMessages(true);
    OdetteInterface().TimerEvent();
    EXPECT_THAT(dropped, ElementsAre(2));
    EXPECT_THAT(Slurp(file), HasSubstr("just before the clean-up"));
}

TEST_F(TransferLogTest, TheScreensCopyTakesTheEventsThatCameBeforeItStops) {
    Start();
    const ConnectionId line = Connect(3);
    ProcessEvents();
    // No events are processed between this and the shutdown, so the Z entry reaches the file only
    // if closing takes in what is still waiting.
    OdetteInterface().ConnectionClosed(line, true); // as when the lines are stopped at the end
    OdetteInit().ExecuteInitOrFinalzeProcs(TZazadiZAInitState::oisCloseMain);
    EXPECT_EQ(ProtCache(), nullptr);
    EXPECT_THAT(Slurp(DirMan().Decode(kCacheFile)), HasSubstr("<jobev ev=\"Z\""));
}

TEST_F(TransferLogTest, TheReaderGoesOnWhereItStoppedAndReadsArchives) {
    const Path file = PutFile(kMainFile, Line('T', "2025-03-01", 1, "one") + Line('T', "2025-03-01", 1, "two"));
    std::string texts;
    // Returning false stops the reader. That happens after the first entry, when texts is "one";
    // after the second it is "onetwo" and reading may go on.
    TProtocolSAXReader reader([&](const ProtocolElement& element) { return (texts += element.text) != "one"; });
    reader.Load(file);
    ShellOutput("gzip " + ShellQuote(file.native()));
    // The position reached in the plain file is used for the compressed one, so it has to count
    // uncompressed bytes.
    reader.Load(file.string() + ".gz", reader.StreamSize());
    EXPECT_EQ(texts, "onetwo");
    // gzip has replaced the plain file with the .gz, so this load finds nothing to open and must
    // throw.
    EXPECT_THROW(reader.Load(file), Exception);
}

} // namespace
} // namespace qx5
