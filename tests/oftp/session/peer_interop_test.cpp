// The session against a peer written from the RFCs alone (tests/e2e/support/oftp_peer.py), over a real TCP line on
// loopback: what the peer reports is the judgement.

#include "common/support/core_fixture.h"
#include "jobs/eerp/eerp_manager.h"
#include "oftp/line/tcpip_line.h"
#include "oftp/support/session_fixture.h"
#include "platform/files.h"
#include "platform/net/tcp_socket.h"
#include "support/locations.h"
#include "support/shell.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace qx5 {
namespace {

using test::OftpSession;

/// Thread-safe: the session runs on the line's thread.
class LineManager : public TMainControl {
public:
    // The tests open a single line, so one free channel is reported without any bookkeeping.
    int GetFreeChannelLocked(TL3Type) override { return 1; }
    bool AddPassiveChannel(L3AbstractHandler&, std::unique_ptr<L3AbstractLine>, ChannelLockHeld) override {
        return true;
    }
    void RemoveChannel(L3AbstractLine&, bool) override {}
    // A regular end and a timeout both release the waiting test. Which of them it was does not
    // show here; the tests ask ConnSuccess for that.
    void StartDeallocateLine(L3AbstractLine&) override { released = true; }
    void LineTimeout(L3AbstractLine&, TTimeoutError) override { released = true; }

    // Atomic because the line's thread sets it while the test's thread polls it.
    std::atomic<bool> released{false};
};

// The protocol level appears twice: `level` is the text for the peer's command line, `levelChar`
// the value in our partner record. They must name the same level, such as "1.3" and '2'.
struct PeerCase {
    const char* level;
    char levelChar;
    int credit;
    int buffer;
};

// Only binds the session fixture to the parameter; the setup happens in the test, since it depends
// on the level.
class PeerInterop : public OftpSession, public testing::WithParamInterface<PeerCase> {};

// We call the peer, send ORDERS and fetch DELFOR in the same session. The peer listens on a port
// of its own choice and passes it on through a file.
TEST_P(PeerInterop, FilesAndReceiptsGoBothWays) {
    const PeerCase setting = GetParam();
    AddPartners(setting.levelChar);
    const test::TempDir peer;
    const Path portFile = peer / "port";
    // Noise leaves little to compress, so with a buffer of 128 bytes and a credit of 1 the file
    // needs a long series of small exchanges; DELFOR, one long run of the same letter, is the
    // opposite case.
    const std::string mine = test::Noise(30000) + "\nend\n";
    const Path theirs = test::Spit(peer / "out" / "DELFOR", std::string(5000, 'd') + "\n");
    ForceDirectories(peer / "inbox");
    std::string command = Format(
        "/usr/bin/python3 %s listen %s 0 --level %s --own-id O0013REMOTE --password SECRET --partner-id O0013HOME "
        "--partner-password SECRET --credit %d --buffer %d --send %s,DELFOR --state %s --inbox %s --report %s "
        "--port-file %s",
        test::ShellQuote((test::SourceDir() / "tests/e2e/support/oftp_peer.py").string()), test::LoopbackAddress(),
        setting.level, setting.credit, setting.buffer, test::ShellQuote(theirs.string()),
        test::ShellQuote((peer / "state").string()), test::ShellQuote((peer / "inbox").string()),
        test::ShellQuote((peer / "report.json").string()), test::ShellQuote(portFile.string()));
    // The shell call blocks until the peer ends, hence a thread of its own. The command is
    // captured by copy.
    std::thread peerProcess([command] { test::Shell(command); });
    // The port is known only once the peer is listening, so connecting before the file exists
    // would have no target.
    ASSERT_TRUE(RunUntil([&] { return FileExists(portFile); }));

    NetWorkParams partner;
    partner.ipAddress = test::LoopbackAddress() + ":" + test::Slurp(portFile);
    // The job has to exist before the line, which is constructed with its ID.
    JobPtr job = Job({{"ORDERS", mine}});
    L3TCPIPLine line({}, job->jobID, partner);
    LineManager manager;
    TOdetCaps caps;
    caps.window = setting.credit;
    caps.bufSize = setting.buffer;
    auto session = TOdetteUser::CreateActive(line, caps, job, manager);
    // The pointer is taken before the session is moved into the line; the line's thread needs it
    // to drive the session, and `session` is empty afterwards.
    auto* user = session.get();
    line.AttachSession(std::move(session));
    ASSERT_TRUE(line.RegisterL3Active([user] { user->Server(); }));
    EXPECT_TRUE(RunUntil([&] { return manager.released.load(); }));
    // The line's thread is stopped before anything is judged, and the join waits for the peer to
    // finish, so that its report is complete when it is read.
    line.StopThread();
    peerProcess.join();

    const std::string report = test::Slurp(peer / "report.json");
    EXPECT_EQ(test::Slurp(peer / "inbox" / "ORDERS"), mine) << report;
    EXPECT_EQ(test::Slurp(remote.inDir / "DELFOR"), std::string(5000, 'd') + "\n") << report;
    // The peer's receipt for ours came back, at every level.
    EXPECT_FALSE(FileExists(remote.outDir / "sent" / "ORDERS")) << report;
    // These texts depend on the line breaks and the indentation of the peer's JSON, so another
    // layout of the report would fail the test without any fault in the session.
    EXPECT_THAT(report, testing::HasSubstr("\"receipts_sent\": [\n  \"ORDERS\""));
    EXPECT_THAT(report, testing::HasSubstr("\"dsn\": \"DELFOR\",\n   \"date\""));
    EXPECT_TRUE(line.ConnSuccess()) << report;
    ExpectNoSecret();
}

// The sizes run from a credit of 1 with small buffers, where sending stops after each buffer, to
// 100 with 10000 bytes. Level 2.0 gets both ends.
INSTANTIATE_TEST_SUITE_P(Levels, PeerInterop,
                         testing::Values(PeerCase{"1.2", '1', 1, 128}, PeerCase{"1.3", '2', 7, 2048},
                                         PeerCase{"1.4", '4', 100, 4096}, PeerCase{"2.0", '5', 1, 256},
                                         PeerCase{"2.0", '5', 100, 10000}));

/// The peer calls in and sends a file; the first call breaks off in mid-file, the second resumes it.
class PeerCallsIn : public OftpSession, public testing::WithParamInterface<PeerCase> {
protected:
    /// One call of the peer; gives its report.
    std::string TakeCall(const std::string& options, bool* success = nullptr) {
        // Port 0 lets the system pick a free one, so parallel runs do not collide; getsockname
        // then tells which it was, for the peer's command line.
        TcpListenSocket listener;
        std::string failed;
        EXPECT_EQ(listener.Listen(test::LoopbackAddress(), 0, 4, failed), 0) << failed;
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&bound), &length);
        const test::TempDir reportDir;
        const Path report = reportDir / "report.json";
        const std::string command =
            Format("/usr/bin/python3 %s call %s %d %s --report %s",
                   test::ShellQuote((test::SourceDir() / "tests/e2e/support/oftp_peer.py").string()),
                   test::LoopbackAddress(), ntohs(bound.sin_port), options, test::ShellQuote(report.string()));
        std::thread peerProcess([command] { test::Shell(command); });
        std::optional<TcpSocket> socket;
        std::string caller;
        // Accept gives nothing while no caller is there, so it is polled until a socket comes.
        EXPECT_TRUE(RunUntil([&] {
            int error = 0;
            socket = listener.Accept(error, caller);
            return socket.has_value();
        }));
        NetWorkParams partner;
        partner.ipAddress = caller;
        auto line = std::make_unique<L3TCPIPLine>(std::move(*socket), partner, NetWorkParams{});
        LineManager manager;
        TOdetCaps caps;
        caps.timeOut = 15;
        auto session = TOdetteUser::CreatePassive(*line, caps, manager);
        auto* user = session.get();
        line->AttachSession(std::move(session));
        EXPECT_TRUE(line->RegisterL3([user] { user->Server(); }));
        EXPECT_TRUE(RunUntil([&] { return manager.released.load(); }));
        line->StopThread();
        peerProcess.join();
        // The result has to be taken from the line before it is destroyed below.
        if (success)
            *success = line->ConnSuccess();
        // Locals are destroyed in reverse order, so without this the line and its session would
        // outlive the manager declared after it.
        line.reset();
        // The text is read before the temporary directory that holds the report is removed on
        // return.
        return test::Slurp(report);
    }
};

// The first call delivers about half of 100000 bytes and breaks off; the second must continue from
// there and yield the identical file.
TEST_P(PeerCallsIn, ACutFileResumesWithTheRest) {
    const PeerCase setting = GetParam();
    AddPartners(setting.levelChar);
    const test::TempDir peer;
    const std::string data = test::Noise(100000);
    const Path theirs = test::Spit(peer / "out" / "BIGFILE", data);
    ForceDirectories(peer / "inbox");
    // Both calls get the same options, including the state directory; only --cut-after sets the
    // first apart.
    const std::string options =
        Format("--level %s --own-id O0013REMOTE --password SECRET --partner-id O0013HOME --partner-password SECRET "
               "--dest O0013HOME --credit %d --buffer %d --send %s,BIGFILE --state %s --inbox %s",
               setting.level, setting.credit, setting.buffer, test::ShellQuote(theirs.string()),
               test::ShellQuote((peer / "state").string()), test::ShellQuote((peer / "inbox").string()));
    const std::string first = TakeCall(options + " --cut-after 50000");
    EXPECT_THAT(first, testing::HasSubstr("cut while sending"));
    // The received part must not appear under the final name, where an application would take it
    // for the whole file.
    EXPECT_FALSE(FileExists(remote.inDir / "BIGFILE"));
    bool success = false;
    const std::string second = TakeCall(options, &success);
    EXPECT_EQ(test::Slurp(remote.inDir / "BIGFILE"), data) << second;
    // A restart position that begins with a digit from 1 to 9 is not zero. Without this check, a
    // full second transmission would pass as well.
    EXPECT_THAT(second, testing::ContainsRegex("\"restart\": [1-9]")) << second;
    EXPECT_TRUE(success) << second;
    ExpectNoSecret();
}

INSTANTIATE_TEST_SUITE_P(Levels, PeerCallsIn,
                         testing::Values(PeerCase{"1.3", '2', 7, 2048}, PeerCase{"2.0", '5', 100, 10000}));

} // namespace
} // namespace qx5
