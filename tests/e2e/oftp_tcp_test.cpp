/*
 * Runs the whole program as a separate process and lets scripted OFTP peers talk to it over TCP,
 * then judges it by the files, records and logs it leaves. The fixture prepares a data root with
 * one partner, a test adds its settings, rules and waiting files, and Start launches the program
 * on that root. The peer then either calls the program or listens for its call, and writes a
 * report that the tests query for outcomes, receipts and end codes. What the program does after a
 * call shows up only later, so the tests poll with a time limit before they compare contents.
 * Settings and partner changes have to be made before Start, and a repeated call after a cut has
 * to wait until the first connection has ended.
 */
#include "automation/rule_file.h"
#include "channels/channel_settings.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/own_station_info.h"
#include "e2e/support/instance.h"
#include "e2e/support/oftp_peer.h"
#include "filterengine/register.h"
#include "foundation/text.h"
#include "jobs/list/job_file.h"
#include "jobs/register.h"
#include "jobs/support/jobs_fixture.h"
#include "partners/register.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/net/tcp_socket.h"
#include "platform/scope_exit.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <list>
#include <map>
#include <random>
#include <regex>
#include <set>

namespace qx5::test {
namespace {

// Must agree with the parts given to ChangeOwnOdetteID in the fixture: "O", then "0013", then
// "QX5E2E". The peers get this constant as the ID of the station they talk to, and the calling
// test compares it with the ID that the program announced.
constexpr std::string_view kOwnId = "O0013QX5E2E";

using ::testing::HasSubstr;
using ::testing::Not;

/// A data root with the own Odette ID and one OFTP partner, the peer.
class OftpTcpTest : public ::testing::Test {
protected:
    // The three registrations come first because the own ID and the partner are then set up
    // through those services. The partner exists before any test body runs, so a test that needs
    // an address or EDI settings opens the record again by its key code.
    OftpTcpTest() {
        RegisterFilterEngine(core_.GetServices());
        RegisterPartners(core_.GetServices());
        RegisterJobs(core_.GetServices());
        TOwnStationInfo::ChangeOwnOdetteID("0013", "QX5E2E", "");
        partner_ = AddOFTPPartner("Peer", [this](TOFTPPartnerEdit& record) { changePartner_(record); });
    }

    // Called after the test has prepared its settings, partner and rules. It may be called again
    // after Stop on the same data root, as the test of the interrupted publishing does. It returns
    // void because ASSERT_TRUE needs that, and a failed start shows the program's output.
    void Start() {
        core_.Restart();
        ASSERT_TRUE(qx5_.Start()) << qx5_.Output();
    }
    std::string Protocol() const { return Slurp(qx5_.Root() / "Log/QX-Protocol.txt"); }
    /// The connections whose end the protocol records. A session lets go of its files before its connection ends:
    /// a partner that calls again sooner may be told to come back later.
    std::size_t EndedConnections() const {
        // The tests poll this from the moment a call returns, when the program may not have
        // written a protocol yet; no file simply counts as no ended connection.
        if (!FileExists(qx5_.Root() / "Log/QX-Protocol.txt"))
            return 0;
        const std::string protocol = Protocol();
        std::size_t ended = 0;
        // A connection's end is recorded under one of two event codes, so both are counted and
        // added: a protocol with one Y event and one Z event gives 2. The search goes on one
        // character after each hit, otherwise it would find the same event forever.
        for (const std::string_view end : {"<jobev ev=\"Y\"", "<jobev ev=\"Z\""})
            for (auto at = protocol.find(end); at != std::string::npos; at = protocol.find(end, at + 1))
                ++ended;
        return ended;
    }

    // The order of these members matters: qx5_ is built from core_.Root() and peer_ from
    // scratch_.Get(), so each has to follow the member it uses. Destruction runs the other way,
    // which ends the program's instance before core_ goes away.
    CoreServices core_;
    std::function<void(TOFTPPartnerEdit&)> changePartner_ = [](TOFTPPartnerEdit&) {};
    TestPartner partner_;
    Instance qx5_{core_.Root()};
    TempDir scratch_;
    Peer peer_{scratch_.Get() / "peer", std::string(kOwnId)};
};

// One combination for the receiving test. All three are strings because they go unchanged into the
// peer's command line and into the test's name.
struct Exchange {
    // Has to keep the form digit, point, digits, since the test name is made by leaving out the
    // second character.
    std::string level;
    std::string credit;
    std::string format; ///< of the peer's file
};

class OftpCalledTest : public OftpTcpTest, public ::testing::WithParamInterface<Exchange> {};

// Each protocol level occurs at least once, each of the formats U, F and V too, and both a credit
// of 1, where every data buffer has to be answered before the next, and one of 100.
INSTANTIATE_TEST_SUITE_P(LevelsFormatsCredits, OftpCalledTest,
                         ::testing::Values(Exchange{"1.2", "1", "U"}, Exchange{"1.3", "100", "F"},
                                           Exchange{"1.4", "1", "V"}, Exchange{"2.0", "100", "U"},
                                           Exchange{"2.0", "1", "F"}),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so the point is cut out: level "1.2", credit "1" and format
                             // "U" become Level12Credit1U.
                             return "Level" + info.param.level.substr(0, 1) + info.param.level.substr(2) + "Credit" +
                                    info.param.credit + info.param.format;
                         });

TEST_P(OftpCalledTest, ReceivesThePeersFileWholeAndSendsItsReceipt) {
    // Turns on the line trace, without which the check for Debug*.txt files at the end would find
    // nothing.
    Settings().Set(kDebugProtocol, true);
    Start();
    const Path file = scratch_.Get() / "ORDERS";
    std::string content;
    // Each line is a number padded to 39 characters plus the line feed, exactly 40 octets, to
    // match the record length 40 in the spec below. Format F needs this, as its records all have
    // the same length. The 3000 lines make 120000 octets, enough for many buffers, and the numbers
    // make a lost or swapped record visible.
    for (int i = 0; i < 3000; ++i)
        content += Format("%-39d\n", i);
    Spit(file, content);
    const Exchange& exchange = GetParam();
    // The peer's file spec is path, dataset name, format and record length, separated by commas.
    // Other tests leave out the record length, and one also the format.
    const std::string spec = file.native() + ",ORDERS," + exchange.format + ",40";
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--level", exchange.level, "--credit", exchange.credit, "--send", spec}), 0)
        << qx5_.Output();
    EXPECT_EQ(peer_.Query("r['sent'][0]['outcome']"), "EFPA");
    EXPECT_EQ(peer_.Query("[e['dsn'] for e in r['eerps']]"), "['ORDERS']");
    // Either side may be the one that ends the session, so the query takes the code the peer
    // received if there is one and the code it sent otherwise. 0 is the normal end.
    EXPECT_EQ(peer_.Query("r['esid_received'] if 'esid_received' in r else r['esid_sent']"), "0");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(partner_.inDir / "ORDERS"); })) << qx5_.Output();
    // Format V carries records and not line ends, so the stored copy may end its lines with CR LF
    // where the source has LF. Carriage returns are dropped before the comparison; the other
    // formats must match octet for octet.
    if (exchange.format == "V")
        EXPECT_EQ(Shell("tr -d '\\r' < ORDERS | cmp - " + ShellQuote(file.native()), partner_.inDir).exitCode, 0);
    else
        EXPECT_EQ(Slurp(partner_.inDir / "ORDERS"), content);
    // Stopped before the logs are read, so that nothing is still being written to them while they
    // are searched.
    EXPECT_EQ(qx5_.Stop(), 0);
    EXPECT_THAT(Protocol(), HasSubstr("ORDERS"));
    EXPECT_NE(ShellOutput("find . -name 'Debug*.txt' -size +0", qx5_.Root()), "") << "the line was traced";
    EXPECT_EQ(Shell("grep -rl SECRET Log", qx5_.Root()).output, "") << "no password in a log or trace";
}

TEST_F(OftpTcpTest, CallsThePartnerForADueJobAndBooksItsReceipt) {
    // The peer listens before anything else is set up because its port is known only from here on,
    // and the partner record needs it.
    const int port = peer_.Listen(qx5_.Address(), {"--level", "2.0"});
    {
        // Adds the peer's address and port to the partner that the fixture made. This has to be
        // saved before Start, so that the program knows where to call.
        TOFTPPartnerEdit record;
        ASSERT_TRUE(record.SetPartner(partner_.keyCode));
        record.SetAddress(Format("%s:%d", qx5_.Address(), port));
        record.SaveCurrentSet();
    }
    // A rule makes the job while the program runs; one from before a start waits three minutes.
    core_.PutFile("$PREF$\\autorules.xml", Format(R"(<automation version="1.2"><rules><rule active="true">
        <source type="file"><directory>$DATA$\Drop</directory><filemask>*</filemask></source>
        <target type="outbound"><partner>%s</partner></target></rule></rules></automation>)",
                                                  partner_.keyCode));
    Start();
    Spit(qx5_.Root() / "Drop/INVOIC", "data of INVOIC");
    // The peer's report appears when its session is over, so the inbox and the report can be read
    // without further waiting.
    ASSERT_TRUE(WaitUntil([&] { return peer_.Reported(); })) << qx5_.Output() << Protocol();
    EXPECT_EQ(Slurp(peer_.Inbox() / "INVOIC"), "data of INVOIC");
    EXPECT_EQ(peer_.Query("r['partner_ssid']"), kOwnId);
    EXPECT_EQ(peer_.Query("r['receipts_sent']"), "['INVOIC']");
    // A file that has been sent moves from the outbox to its backup folder. The test waits for the
    // copy there first; only then does the missing file in the outbox prove a move and not a loss.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(partner_.outDir / "backup/INVOIC"); })) << qx5_.Output();
    EXPECT_FALSE(FileExists(partner_.outDir / "INVOIC"));
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(OftpTcpTest, ACutInMidFileResumesWithOnlyTheRest) {
    Start();
    const Path file = scratch_.Get() / "DRAWING";
    // Random data in base64 grows by a third and gets line feeds, so 400000 octets become about
    // 540000. The cut at 200000 therefore falls well inside the file, and random content shows any
    // block that is repeated or left out at the seam.
    Spit(file, ShellOutput("head -c 400000 /dev/urandom | base64"));
    const std::string spec = file.native() + ",DRAWING,U";
    // The peer cuts the line itself, so its call must fail; a result of 0 would mean that the file
    // got through before the cut.
    EXPECT_NE(peer_.Call(qx5_.Address(), {"--send", spec, "--cut-after", "200000"}), 0);
    // A part of a file must not appear under the final name, where it could be taken for the
    // whole.
    EXPECT_FALSE(FileExists(partner_.inDir / "DRAWING"));
    // Until the program has seen the cut and parked the part, a new call would be told to come again.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(partner_.inDir / "~Restart.info"); })) << qx5_.Output();
    ASSERT_TRUE(WaitUntil([&] { return EndedConnections() == 1; })) << Protocol();
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", spec}), 0) << qx5_.Output();
    // The restart position counts blocks of 1024 octets. The cut after 200000 octets allows about
    // 195 of them; asking for more than 100 leaves room for data that was under way but not yet
    // kept, and still rules out a start from zero.
    EXPECT_GT(std::stoi(peer_.Query("r['sent'][0]['restart']")), 100) << "1024-byte blocks kept by the program";
    ASSERT_TRUE(WaitUntil([&] { return FileExists(partner_.inDir / "DRAWING"); }));
    EXPECT_EQ(Slurp(partner_.inDir / "DRAWING"), Slurp(file));
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(OftpTcpTest, ACutInMidFileWhileCallingResumesWithOnlyTheRest) {
    // Only the presence of the variable counts, so an empty value turns the test on as well.
    if (!std::getenv("QX5_SLOW_TESTS"))
        GTEST_SKIP() << "waits three minutes for the job list to try again; set QX5_SLOW_TESTS to run it";
    // Both calls are cut at the same limit, which is what makes this test strict. The file has
    // about 540000 octets: after 300000 in the first call some 240000 remain and fit into the
    // second, whereas a second call that began at zero would be cut again.
    const int port = peer_.Listen(qx5_.Address(), {"--calls", "2", "--cut-after", "300000"});
    {
        TOFTPPartnerEdit record;
        ASSERT_TRUE(record.SetPartner(partner_.keyCode));
        record.SetAddress(Format("%s:%d", qx5_.Address(), port));
        record.SaveCurrentSet();
    }
    core_.PutFile("$PREF$\\autorules.xml", Format(R"(<automation version="1.2"><rules><rule active="true">
        <source type="file"><directory>$DATA$\Drop</directory><filemask>*</filemask></source>
        <target type="outbound"><partner>%s</partner></target></rule></rules></automation>)",
                                                  partner_.keyCode));
    Start();
    const std::string content = ShellOutput("head -c 400000 /dev/urandom | base64");
    Spit(qx5_.Root() / "Drop/DRAWING", content);
    // The job list tries a failed job again after three minutes. Each call is cut after 300000 octets: the second
    // one gets through only when it carries no more than the rest.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(peer_.Report().native() + ".2"); }, std::chrono::seconds(300)))
        << qx5_.Output() << Protocol();
    // The peer numbers its reports by call, ".1" and ".2". On failure both are shown, since the
    // reason for a missing file may lie in either call.
    ASSERT_TRUE(FileExists(peer_.Inbox() / "DRAWING"))
        << Slurp(peer_.Report().native() + ".1") << Slurp(peer_.Report().native() + ".2") << Protocol();
    EXPECT_EQ(Slurp(peer_.Inbox() / "DRAWING"), content);
    // Reads the second call's report straight from its file, as the position of the restart
    // matters only there. The script prints the result of the comparison, so the expected text is
    // Python's True with the line feed that print adds.
    EXPECT_EQ(ShellOutput("/usr/bin/python3 -c \"import json,sys; r=json.load(open(sys.argv[1])); "
                          "print(r['received'][0]['answered'] > 100)\" " +
                          ShellQuote(peer_.Report().native() + ".2")),
              "True\n");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(partner_.outDir / "backup/DRAWING"); })) << Protocol();
    EXPECT_EQ(qx5_.Stop(), 0);
}

// A sender may drop a receipt only when the other side has answered it with its readiness to
// receive. Here the peer reads the receipt and hangs up without that answer, so the program cannot
// know that it arrived and has to keep it for the next call.
TEST_F(OftpTcpTest, AReceiptWhoseReadinessNeverCameIsSentAgain) {
    Start();
    const Path file = scratch_.Get() / "DELINS";
    Spit(file, "delivery instruction");
    EXPECT_NE(peer_.Call(qx5_.Address(), {"--send", file.native() + ",DELINS,U", "--cut-before-rtr"}), 0);
    EXPECT_EQ(peer_.Query("[e['dsn'] for e in r['eerps']]"), "['DELINS']");
    // The cut session holds the receipt that it sent until it has ended.
    ASSERT_TRUE(WaitUntil([&] { return EndedConnections() == 1; })) << Protocol();
    // No file is offered this time; the peer calls only to collect what waits for it.
    ASSERT_EQ(peer_.Call(qx5_.Address(), {}), 0) << qx5_.Output();
    // The receipt travels against the direction of the file: its destination is the peer, which
    // sent DELINS, and its originator is the program's own station.
    EXPECT_EQ(peer_.Query("[(e['dsn'], e['dest'], e['orig']) for e in r['eerps']]"),
              Format("[('DELINS', '%s', '%s')]", kPeerId, kOwnId));
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(OftpTcpTest, TwoSimultaneousCallsGetEachWaitingFileOnce) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back(Format("WAIT%02d", i));
        // The files lie in the outbox before the program starts, so both callers find all of them
        // waiting. Their sizes rise from 30000 to 41000 random octets before encoding, so no two
        // files are alike and a mix-up shows.
        Spit(partner_.outDir / names.back(), ShellOutput(Format("head -c %d /dev/urandom | base64", 30000 + 1000 * i)));
    }
    // Kept in memory before the start because the program moves each file to the backup folder
    // once it has been sent.
    std::map<std::string, std::string> contents;
    for (const std::string& name : names)
        contents[name] = Slurp(partner_.outDir / name);
    Start();
    // A second peer built with the same own ID for the program but a folder of its own, so that
    // the two inboxes can be told apart.
    const Peer other{scratch_.Get() / "other", std::string(kOwnId)};
    const std::array<const Peer*, 2> peers{&peer_, &other};
    // A list never moves its elements as it grows, so a running process stays where it was
    // created.
    std::list<Process> calls; // they run at the same time
    for (const Peer* peer : peers) {
        CommandLine command = peer->CallCommand(qx5_.Address());
        // A credit of 1 with small buffers makes the program wait for an answer after every 512
        // octets at most. That stretches both sessions, so that they overlap while files are still
        // waiting.
        command.insert(command.end(), {"--credit", "1", "--buffer", "512"});
        calls.emplace_back(command);
    }
    for (Process& call : calls)
        EXPECT_EQ(call.Wait(), 0) << qx5_.Output();
    // A multiset keeps duplicates: a file handed to both callers would be in it twice and break
    // the comparison below, while a plain set would hide it. How the files are divided between the
    // two callers is left open.
    std::multiset<std::string> received;
    for (const Peer* peer : peers) {
        for (const std::string& name : DirContent(peer->Inbox())) {
            received.insert(name);
            EXPECT_EQ(Slurp(peer->Inbox() / name), contents[name]) << name;
        }
    }
    EXPECT_EQ(received, std::multiset<std::string>(names.begin(), names.end()));
    EXPECT_TRUE(WaitUntil([&] { return DirContent(partner_.outDir / "backup").size() == names.size(); })) << Protocol();
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
}

TEST_F(OftpTcpTest, SilentTricklingAndFloodingCallersDoNotHoldUpAGoodPartner) {
    Start();
    // Holds five bad connections at once: three that say nothing, one that sends a single octet of
    // the four-octet header, and one whose header announces 10000 octets (hex 2710) and is
    // followed by two million random ones. The program may drop the flooding caller in the middle,
    // hence the caught OSError. The marker file is written after all that, and the long sleep
    // keeps the other sockets open.
    const std::string script = R"(
import os, socket, sys, time
address = sys.argv[1]
silent = [socket.create_connection((address, 3305)) for _ in range(3)]
trickle = socket.create_connection((address, 3305))
trickle.send(b"\x10")
flood = socket.create_connection((address, 3305))
try:
    flood.sendall(b"\x10\x00\x27\x10" + os.urandom(2000000))
except OSError:
    pass
open(sys.argv[2], "w").close()
time.sleep(600)
)";
    const Path bad = Spit(scratch_.Get() / "bad.py", script);
    Process callers({"/usr/bin/python3", bad.native(), qx5_.Address(), (scratch_.Get() / "ready").native()});
    // Runs on every way out of the test, also when an ASSERT returns early; the script would
    // otherwise sleep on for ten minutes. It is declared after the process, so it acts before the
    // process object is destroyed.
    const ScopeExit endCallers([&] { callers.Kill(); });
    // Without this wait the good partner might call before the bad connections exist, and the test
    // would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(scratch_.Get() / "ready"); }));
    const Path file = scratch_.Get() / "GOOD";
    Spit(file, "a good partner's file");
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", file.native() + ",GOOD,U"}), 0) << qx5_.Output();
    ASSERT_TRUE(WaitUntil([&] { return FileExists(partner_.inDir / "GOOD"); }));
    EXPECT_EQ(qx5_.Stop(), 0);
}

/// The program is killed at random moments while the peer sends; every file that the program acknowledged with EFPA
/// must arrive whole, each other one is sent again, and the program always starts again.
TEST_F(OftpTcpTest, AKillWhileReceivingLosesNoAcknowledgedFile) {
    Start();
    std::vector<Path> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(Spit(scratch_.Get() / Format("PART%02d", i),
                             ShellOutput(Format("head -c %d /dev/urandom | base64", 20000 + 7000 * i))));
    // Seeded anew in each run, so that over many runs the kills fall at different points of the
    // reception.
    std::mt19937 random(std::random_device{}());
    const std::set<std::string> acknowledged = SendThroughKills(qx5_, peer_, files, partner_.inDir, 4, random);
    // The set holds each acknowledged name once, so an equal size means that in the end every file
    // got its EFPA.
    EXPECT_EQ(acknowledged.size(), files.size());
    // A file that was secured while its EFPA was lost comes again and is acknowledged again, not kept twice.
    EXPECT_EQ(DirContent(partner_.inDir).size(), files.size());
    for (const Path& file : files)
        EXPECT_EQ(Slurp(partner_.inDir / file.filename()), Slurp(file)) << file;
    EXPECT_EQ(qx5_.Stop(), 0);
}

// The peer hangs up after the whole file has gone over but before it reads the EFPA. The program
// has stored the file while the peer must take it as not delivered, so the same file is offered
// again and has to be confirmed without a second copy.
TEST_F(OftpTcpTest, AFileWhoseEfpaWasLostIsAcknowledgedAgainAndStoredOnce) {
    Start();
    const Path file = Spit(scratch_.Get() / "DELFOR", ShellOutput("head -c 30000 /dev/urandom | base64"));
    const std::string spec = file.native() + ",DELFOR,U";
    EXPECT_NE(peer_.Call(qx5_.Address(), {"--send", spec, "--cut-before-efpa"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return FileExists(partner_.inDir / "DELFOR"); })) << qx5_.Output();
    ASSERT_TRUE(WaitUntil([&] { return EndedConnections() == 1; })) << Protocol();

    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", spec}), 0) << qx5_.Output();
    EXPECT_EQ(peer_.Query("r['sent'][0]['outcome']"), "EFPA");
    EXPECT_EQ(peer_.Query("[e['dsn'] for e in r['eerps']]"), "['DELFOR']") << "the receipt of the copy stored";
    // Compares the whole listing: a second copy under any other name would fail here too.
    EXPECT_EQ(DirContent(partner_.inDir), std::vector<std::string>{"DELFOR"});
    EXPECT_EQ(Slurp(partner_.inDir / "DELFOR"), Slurp(file));
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(OftpTcpTest, AFileKilledWhilePublishedIsBookedWhenOfferedAgainAndStoredOnce) {
    // What a kill right after the file got its name leaves: the file, its entry in the record of received files
    // still publishing, and no receipt queued yet.
    Start();
    const Path file = Spit(scratch_.Get() / "DELINS", ShellOutput("head -c 20000 /dev/urandom | base64"));
    const std::string spec = file.native() + ",DELINS,U";
    // Hanging up before the EFPA also keeps the peer from collecting its receipt, which therefore
    // stays queued in the EERP folder for the steps below.
    EXPECT_NE(peer_.Call(qx5_.Address(), {"--send", spec, "--cut-before-efpa"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return !DirContent(qx5_.Root() / "EERP").empty(); })) << qx5_.Output();
    // The program has to be down before its records are changed by hand, or it could write to them
    // at the same time.
    ASSERT_EQ(qx5_.Stop(), 0);
    // Turns the finished state into the interrupted one. The tabs on both sides make sure that
    // only a whole field "stored" is changed, not the same word inside a name. The && lets the
    // edit run only if there was a receipt to delete.
    ShellOutput("rm EERP/*.eerp && sed -i 's/\tstored\t/\tpublishing\t/' Received/*.txt", qx5_.Root());
    // Checks the preparation itself: if the record had another form, the replacement would change
    // nothing and the test would run on an ordinary stored file.
    ASSERT_THAT(ShellOutput("cat Received/*.txt", qx5_.Root()), HasSubstr("\tpublishing\t"));

    Start();
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", spec}), 0) << qx5_.Output();
    EXPECT_EQ(peer_.Query("r['sent'][0]['outcome']"), "EFPA");
    EXPECT_EQ(peer_.Query("[e['dsn'] for e in r['eerps']]"), "['DELINS']") << "the receipt that the kill took";
    EXPECT_EQ(DirContent(partner_.inDir), std::vector<std::string>{"DELINS"});
    EXPECT_EQ(Slurp(partner_.inDir / "DELINS"), Slurp(file));
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(OftpTcpTest, AFileOfferedAgainAfterItsReceiptIsRefusedAsADuplicate) {
    Start();
    const Path file = Spit(scratch_.Get() / "INVOIC", "UNA:+.? '");
    const std::string spec = file.native() + ",INVOIC,U";
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", spec}), 0) << qx5_.Output();
    // The receipt must have reached the peer before the second offer. This is what separates the
    // case from a lost EFPA, where the same offer is accepted again.
    ASSERT_EQ(peer_.Query("[e['dsn'] for e in r['eerps']]"), "['INVOIC']");

    // The same name, date and time again: not a new file, and the partner has had its receipt.
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", spec}), 0) << qx5_.Output();
    EXPECT_EQ(peer_.Query("r['sent'][0]['outcome']"), "SFNA");
    // Reason 13 is the protocol's code for a duplicate file.
    EXPECT_EQ(peer_.Query("r['sent'][0]['reason']"), "13");
    EXPECT_EQ(DirContent(partner_.inDir), std::vector<std::string>{"INVOIC"});

    // Another time stamp makes it a new file.
    ShellOutput("touch -d '2026-01-02 03:04:05' " + ShellQuote(file.native()));
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--send", spec}), 0) << qx5_.Output();
    EXPECT_EQ(peer_.Query("r['sent'][0]['outcome']"), "EFPA");
    EXPECT_EQ(DirContent(partner_.inDir).size(), 2U);
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(OftpTcpTest, AReceptionCutOffByAKillLeavesNothingBehindAtTheNextStart) {
    // What a kill in mid-file leaves: the data under a hidden name, in the folder or in "Backup" when the file
    // awaited post-processing. A parked restart beside it must stay for the partner's next call.
    Spit(partner_.inDir / ".qx5-Xq7f3kP2.tmp", "the first half");
    Spit(partner_.inDir / "Backup" / ".qx5-Rt5mW9cA.tmp", "the first half");
    Spit(partner_.inDir / "~Restart.data", "parked");
    Spit(partner_.inDir / "~Restart.info", "parked");
    Start();
    // Searches the subfolders as well and so covers the file in "Backup". There is no wait, so the
    // clean-up has to be done by the time Start returns.
    EXPECT_EQ(ShellOutput("find . -name '.qx5-*'", partner_.inDir), "");
    EXPECT_TRUE(FileExists(partner_.inDir / "~Restart.data"));
    EXPECT_TRUE(FileExists(partner_.inDir / "~Restart.info"));
    EXPECT_EQ(qx5_.Stop(), 0);
}

// One way to be turned away: what the peer does differently, and which value in its report shows
// the refusal.
struct Refusal {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    // Extra arguments for the peer's call. An argument that begins with "@" gets the path of the
    // payload file in place of that sign.
    CommandLine peer;
    std::string expression; ///< over the report
    std::string expected;
};

class OftpRefusalTest : public OftpTcpTest, public ::testing::WithParamInterface<Refusal> {};

// The first two callers fail at the start of the session and get an end code, 3 for an unknown ID
// and 4 for a wrong password. The third logs in properly and only its file is refused, so there
// the outcome of the file is checked.
INSTANTIATE_TEST_SUITE_P(
    Refusals, OftpRefusalTest,
    ::testing::Values(Refusal{"UnknownId", {"--own-id", "O0013STRANGER"}, "r['esid_received']", "3"},
                      Refusal{"Password", {"--password", "WRONG"}, "r['esid_received']", "4"},
                      Refusal{"ForeignDestination",
                              {"--send", "@,FOREIGN,U", "--dest", "O0013SOMEONEELSE"},
                              "r['sent'][0]['outcome']",
                              "SFNA"}),
    [](const auto& info) { return info.param.name; });

TEST_P(OftpRefusalTest, TurnsTheCallerAwayAndKeepsNothing) {
    Start();
    const Path file = scratch_.Get() / "payload";
    Spit(file, "payload");
    // A copy, because the parameter is constant and the scratch folder's path is known only while
    // the test runs. "@,FOREIGN,U" becomes the payload's path followed by ",FOREIGN,U".
    CommandLine arguments = GetParam().peer;
    for (std::string& argument : arguments)
        if (argument.starts_with('@'))
            argument = file.native() + argument.substr(1);
    // The exit code is not checked, since the report tells more exactly how the call was refused.
    peer_.Call(qx5_.Address(), arguments);
    EXPECT_EQ(peer_.Query(GetParam().expression), GetParam().expected);
    EXPECT_EQ(qx5_.Stop(), 0);
    // Counts files at any depth, so a part left in a subfolder is found too. ExtFileFlags.ini is
    // left out of the count because it is not something the caller sent.
    EXPECT_EQ(ShellOutput("find . -type f -not -name 'ExtFileFlags.ini' | wc -l", partner_.inDir), "0\n");
    // The password that the caller tried must not be written to the log either.
    EXPECT_EQ(Shell("grep -r WRONG Log", qx5_.Root()).output, "");
}

TEST_F(OftpTcpTest, APortTakenByAnotherProgramIsReportedToTheServiceLog) {
    TcpListenSocket other;
    std::string failedStep;
    // Takes the port before the program starts, so that the program's own attempt to bind it has
    // to fail. Start still expects the program to come up: a taken port is reported and does not
    // end it.
    ASSERT_EQ(other.Listen(qx5_.Address(), 3305, 1, failedStep), 0) << failedStep;
    Start();
    EXPECT_THAT(qx5_.Output(), HasSubstr("Error binding socket to port"));
    EXPECT_EQ(qx5_.Stop(), 0);
}

TEST_F(OftpTcpTest, ACallerBeyondTheChannelsIsToldThatResourcesAreShort) {
    // With no channel at all the very first caller is already one too many, so a single call is
    // enough. The peer is still answered, with end code 8, and not just cut off.
    Settings().Set(ChannelCountSetting(TL3Type::l3tTCPIP), 0);
    Start();
    peer_.Call(qx5_.Address(), {});
    EXPECT_EQ(peer_.Query("r['esid_received']"), "8");
    EXPECT_EQ(qx5_.Stop(), 0);
}

} // namespace
} // namespace qx5::test

namespace qx5::test {
namespace {

/// A call-off that the partner sends is archived and exported with nobody watching.
TEST_F(OftpTcpTest, AReceivedCallOffIsArchivedAndExported) {
    {
        // The file mask "*" makes every file from this partner count as EDI, so the call-off needs
        // no special name.
        TOFTPPartnerEdit record;
        ASSERT_TRUE(record.SetPartner(partner_.keyCode));
        record.SetEDISettings({.ediActive = true, .fileMask = "*"});
        record.SaveCurrentSet();
    }
    // The rule matches on both the sending partner and the message type. The "*" in the target
    // takes the received file's name, so CALLOFF is exported as CALLOFF.txt.
    AutoRuleSettings rule{.alias = "ToErp",
                          .sourceKeyCode = partner_.keyCode,
                          .sourceMsgType = "DELFOR",
                          .targetFilename = "$DATA$\\Export\\*.txt"};
    rule.SetRuleType(TAutoRuleType::arEDIExport);
    rule.active = true;
    TAutoRules rules;
    rules.AddRule(TAutoRule(rule));
    WriteRuleFile(DirMan().Decode("$PREF$\\autorules.xml"), rules);
    Start();
    // A small but complete interchange. UNT states 4 segments, counted from UNH to UNT itself, and
    // repeats the reference M7 of UNH; UNZ states one message and repeats R7. The type, the
    // version 96A and M7 come back in the archive entry checked at the end.
    const std::string delfor = "UNB+UNOC:3+PEER:14+QX5+240315:1030+R7'UNH+M7+DELFOR:D:96A:UN'BGM+241+PLAN-7+5'"
                               "DTM+137:20240315:102'UNT+4+M7'UNZ+1+R7'";
    const Path file = Spit(scratch_.Get() / "CALLOFF", delfor);
    ASSERT_EQ(peer_.Call(qx5_.Address(), {"--level", "2.0", "--send", file.native() + ",CALLOFF"}), 0) << qx5_.Output();
    const Path exported = qx5_.Root() / "Export/CALLOFF.txt";
    ASSERT_TRUE(WaitUntil([&] { return FileExists(exported); })) << qx5_.Output() << Protocol();
    EXPECT_EQ(Slurp(exported), delfor);
    // The export makes a copy: the file also stays in the partner's folder as it was received.
    EXPECT_EQ(Slurp(partner_.inDir / "CALLOFF"), delfor);
    EXPECT_EQ(qx5_.Stop(), 0) << qx5_.Output();
    // The message log has fields of type T that are wanted here as plain text, so the parser's
    // method for that type is replaced by one that only decodes and trims them.
    const std::string script = "import dbfread,sys\n"
                               "class P(dbfread.FieldParser):\n"
                               " def parseT(self, field, data): return data.decode().strip()\n"
                               "for r in dbfread.DBF(sys.argv[1], parserclass=P):\n"
                               " print(r['SENDER'], r['TYP'], r['ID2'], r['EXPSTATE'])\n";
    // Read after the stop, when the table no longer changes. The whole output is compared, so
    // exactly one entry is allowed: sender, type with version, message reference and export state.
    EXPECT_EQ(ShellOutput("/usr/bin/python3 -c " + ShellQuote(script) + " " +
                          ShellQuote((qx5_.Root() / "DB/MessageLog.dbf").native())),
              partner_.keyCode + " DELFOR|96A| M7 1\n");
}

/// An ERP file in an import folder goes through the EDI outbox to the partner, whose receipt marks the entry.
TEST_F(OftpTcpTest, AnErpFileIsSentFromTheOutboxAndItsReceiptMarksTheEntry) {
    const int port = peer_.Listen(qx5_.Address(), {"--level", "2.0"});
    {
        TOFTPPartnerEdit record;
        ASSERT_TRUE(record.SetPartner(partner_.keyCode));
        record.SetAddress(Format("%s:%d", qx5_.Address(), port));
        record.SetEDISettings({.ediActive = true, .fileMask = "*"});
        record.SaveCurrentSet();
    }
    // The import rule works on a folder and hands what it finds to the partner as EDI. The option
    // poSendEDI is what asks for sending, so nobody has to release the entry by hand.
    AutoRuleSettings rule{.alias = "FromErp",
                          .sourceDir = "$DATA$\\Import",
                          .sourceMask = "*",
                          .sourceMsgType = "DELFOR",
                          .procOptions = {TProcessingOption::poOverrideDefaultEDI, TProcessingOption::poSendEDI},
                          .targetKeyCode = partner_.keyCode};
    rule.SetRuleType(TAutoRuleType::arEDIImport);
    rule.active = true;
    TAutoRules rules;
    rules.AddRule(TAutoRule(rule));
    WriteRuleFile(DirMan().Decode("$PREF$\\autorules.xml"), rules);
    Start();
    const std::string delfor = "UNB+UNOC:3+QX5:14+PEER+240315:1030+R1'UNH+M1+DELFOR:D:96A:UN'BGM+241+PLAN-1+5'"
                               "DTM+137:20240315:102'UNT+4+M1'UNZ+1+R1'";
    // Written only after Start, so the rule finds the file while the program is running.
    Spit(qx5_.Root() / "Import/DELFOR1", delfor);
    ASSERT_TRUE(WaitUntil([&] { return peer_.Reported(); })) << qx5_.Output() << Protocol();
    EXPECT_EQ(Slurp(peer_.Inbox() / "DELFOR1"), delfor);
    EXPECT_EQ(peer_.Query("r['receipts_sent']"), "['DELFOR1']");
    const std::string script = "import dbfread,sys\n"
                               "class P(dbfread.FieldParser):\n"
                               " def parseT(self, field, data): return data.decode().strip()\n"
                               "for r in dbfread.DBF(sys.argv[1], parserclass=P):\n"
                               " print(r['SENDER'], r['SNDSTATE'], r['XRPSTATE'])\n";
    // The SENDER column holds the partner's key code here as well, although this message goes out
    // to the partner. The two states after it are the values expected once the message is sent and
    // its receipt has been booked.
    const std::string expected = partner_.keyCode + " 2 1\n";
    // Reads the table afresh at each call, because the receipt is booked some time after the peer
    // has written its report. Output that does not match yet, for whatever reason, just leads to
    // another try until the time is up.
    const auto states = [&] {
        return ShellOutput("/usr/bin/python3 -c " + ShellQuote(script) + " " +
                           ShellQuote((qx5_.Root() / "DB/MessageLog.dbf").native()));
    };
    EXPECT_TRUE(WaitUntil([&] { return states() == expected; })) << states() << Protocol();
    EXPECT_EQ(qx5_.Stop(), 0);
}

} // namespace
} // namespace qx5::test
