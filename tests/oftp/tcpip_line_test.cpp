#include "common/support/core_fixture.h"
#include "oftp/line/tcpip_line.h"
#include "platform/net/caller_admission.h"
#include "support/wait.h"

#include <arpa/inet.h>
#include <cstring>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

/// A plain blocking socket of the test's own, for the partner's side.
class RawPeer {
public:
    /// A receive gives up after ten seconds, so that bytes that never come fail the test rather than hang it.
    explicit RawPeer(int fd) : fd_(fd) {
        const timeval limit{.tv_sec = 10, .tv_usec = 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~RawPeer() { Close(); }
    void Send(std::string_view bytes) const {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    std::string Receive(std::size_t count) const {
        std::string bytes(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            const ssize_t part = ::recv(fd_, bytes.data() + got, count - got, 0);
            if (part <= 0)
                break;
            got += part;
        }
        bytes.resize(got);
        return bytes;
    }
    int Fd() const { return fd_; }
    void Close() {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

std::string Header(std::size_t length) {
    const std::size_t total = length + 4;
    return {char(0x10), char(total >> 16), char((total >> 8) & 0xFF), char(total & 0xFF)};
}

/// What a session sees of its line: each command in order, and the disconnect.
struct SessionLog {
    std::mutex mutex;
    std::vector<std::string> commands;
    bool connected = false;
    bool disconnected = false;
    bool keepBlocks = false;                ///< holds the blocks, as a session does that has not yet written them
    std::vector<std::thread::id> steppedOn; ///< the thread of each step
    std::vector<PooledBlock> held;
    /// The commands that the step sends when a command arrives, as a session answers.
    std::function<std::vector<std::string>(const std::string&)> answer;
};

/// An accepted line on a real connection from a `RawPeer`.
class TcpipLineTest : public CoreTest {
protected:
    TcpipLineTest() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {}, .sin_zero = {}};
        inet_pton(AF_INET, LoopbackAddress().c_str(), &address.sin_addr);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        peer_.emplace(client);
        const int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        NetWorkParams partner{.ipAddress = LoopbackAddress()};
        line_ = std::make_unique<L3TCPIPLine>(TcpSocket(FileDescriptor(accepted)), partner, NetWorkParams{});
    }
    ~TcpipLineTest() override {
        if (line_) {
            line_->Release();
            EXPECT_TRUE(line_->WaitForThreadEnd(std::chrono::seconds(10)));
        }
        log_.held.clear(); // back to the pool while the line is there
        ::close(listener_);
    }

    void Start() {
        ASSERT_TRUE(line_->RegisterL3([this] { Step(); }));
    }

    /// The session's step routine, reduced to what a line must deliver.
    void Step() {
        const std::lock_guard lock(log_.mutex);
        log_.steppedOn.push_back(std::this_thread::get_id());
        if (!log_.connected) {
            log_.connected = line_->WaitForCall(L3Input::none) == L3Output::n_connect_ind;
            return;
        }
        switch (line_->WorkLoop()) {
        case L3Output::n_data_ind:
            if (PooledBlock block = line_->GetData()) {
                log_.commands.emplace_back(reinterpret_cast<const char*>(block->Data().data()), block->Data().size());
                if (log_.answer)
                    for (const std::string& command : log_.answer(log_.commands.back()))
                        Send(command);
                if (log_.keepBlocks)
                    log_.held.push_back(std::move(block));
            }
            break;
        case L3Output::n_disconnect_ind: log_.disconnected = true; break;
        default: break;
        }
    }

    void Send(const std::string& command) {
        PooledBlock block = line_->GetMem();
        ASSERT_TRUE(block);
        std::memcpy(block->Room().data(), command.data(), command.size());
        line_->SendDataBlock(std::move(block), static_cast<std::uint16_t>(command.size()));
    }

    std::vector<std::string> Commands() {
        const std::lock_guard lock(log_.mutex);
        return log_.commands;
    }
    bool Disconnected() {
        const std::lock_guard lock(log_.mutex);
        return log_.disconnected;
    }

    int listener_ = -1;
    std::optional<RawPeer> peer_;
    SessionLog log_;
    std::unique_ptr<L3TCPIPLine> line_;
};

TEST_F(TcpipLineTest, DeliversEveryCommandBeforeTheCloseHoweverTheSegmentsFall) {
    Start();
    const std::string first = Header(3) + "ABC";
    const std::string second = Header(10000) + std::string(10000, 'x');
    const std::string third = Header(1) + "Z";
    const std::string all = first + second + third;
    // Cut inside the first header, inside the second command, and between the last two buffers.
    for (const auto& [from, to] : {std::pair<std::size_t, std::size_t>{0, 2},
                                   {2, 500},
                                   {500, first.size() + second.size()},
                                   {first.size() + second.size(), all.size()}}) {
        peer_->Send(std::string_view(all).substr(from, to - from));
        std::this_thread::yield();
    }
    peer_->Close();
    ASSERT_TRUE(WaitUntil([&] { return Disconnected(); }));
    EXPECT_THAT(Commands(), ElementsAre("ABC", std::string(10000, 'x'), "Z"));
    EXPECT_TRUE(line_->IsLevel3Idle());
}

struct HeaderCase {
    std::string header;
    bool accepted;
};

class TcpipLineHeaderTest : public TcpipLineTest, public ::testing::WithParamInterface<HeaderCase> {};

// 10004 counts the header and 10000 bytes; 10005 is one too many; below 5 there is no command at all.
INSTANTIATE_TEST_SUITE_P(Lengths, TcpipLineHeaderTest,
                         ::testing::Values(HeaderCase{std::string("\x10\x00\x27\x14", 4), true},
                                           HeaderCase{std::string("\x10\x00\x27\x15", 4), false},
                                           HeaderCase{std::string("\x10\x00\x00\x04", 4), false},
                                           HeaderCase{std::string("\x10\x00\x00\x00", 4), false}));

TEST_P(TcpipLineHeaderTest, AcceptsACommandOfUpTo10000BytesAndNoEmptyOne) {
    Start();
    peer_->Send(GetParam().header + std::string(10000, 'y'));
    if (GetParam().accepted) {
        ASSERT_TRUE(WaitUntil([&] { return Commands().size() == 1; }));
        EXPECT_EQ(Commands()[0], std::string(10000, 'y'));
        EXPECT_FALSE(line_->Outcome().Failed());
        return;
    }
    ASSERT_TRUE(WaitUntil([&] { return Disconnected(); }));
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(line_->Outcome().Fault(), LineFault::network);
    EXPECT_EQ(peer_->Receive(1), "") << "the line has closed the connection";
}

TEST_F(TcpipLineTest, PutsTheStreamHeaderBeforeEachCommandItSends) {
    Start();
    ASSERT_TRUE(WaitUntil([&] { return line_->ThreadRunning(); }));
    line_->SaveSuspend();
    ASSERT_TRUE(WaitUntil([&] { return line_->GetSuspended(); }));
    PooledBlock block = line_->GetMem();
    ASSERT_TRUE(block);
    std::memcpy(block->Room().data(), "SSI", 3);
    line_->SendDataBlock(std::move(block), 3);
    line_->SaveResume();
    EXPECT_EQ(peer_->Receive(7), std::string("\x10\x00\x00\x07SSI", 7));
    EXPECT_TRUE(WaitUntil([&] { return line_->IsSendingEmpty() && line_->BlocksInUse() == 0; }));
}

// DATA blocks of one step may leave in one write; they still leave in order, before any other command of the step, and
// when the step ends, with nothing more to come.
TEST_F(TcpipLineTest, SendsEveryCommandOfAStepInOrderAndTheLastDataBlockWhenTheStepEnds) {
    log_.answer = [](const std::string& command) -> std::vector<std::string> {
        if (command == "WINDOW")
            return {"D1", "D22", "C", "D333"};
        if (command == "BIG")
            return std::vector<std::string>(40, "D" + std::string(999, 'b'));
        return {};
    };
    Start();
    peer_->Send(Header(6) + "WINDOW");
    EXPECT_EQ(peer_->Receive(4 * 4 + 10), Header(2) + "D1" + Header(3) + "D22" + Header(1) + "C" + Header(4) + "D333");
    peer_->Send(Header(3) + "BIG");
    std::string big;
    for (int i = 0; i < 40; ++i)
        big += Header(1000) + "D" + std::string(999, 'b');
    EXPECT_EQ(peer_->Receive(big.size()), big);
    EXPECT_TRUE(WaitUntil([&] { return line_->IsSendingEmpty(); }));
    EXPECT_LE(line_->BlocksInUse(), 1u) << "every block sent is back in the pool; one waits for the next command";
}

TEST_F(TcpipLineTest, StopsReadingWhileEveryBlockIsHeldAndGoesOnWhenOneIsFree) {
    log_.keepBlocks = true;
    Start();
    std::string flood;
    for (int i = 0; i < 120; ++i)
        flood += Header(4) + Format("%04d", i);
    peer_->Send(flood);
    ASSERT_TRUE(WaitUntil([&] { return Commands().size() == L3AbstractOFTPLine::kPoolSize; }));
    EXPECT_EQ(line_->BlocksInUse(), L3AbstractOFTPLine::kPoolSize);
    // A session frees what it has written; the line then reads on where it stopped.
    line_->SaveSuspend();
    ASSERT_TRUE(WaitUntil([&] { return line_->GetSuspended(); }));
    {
        const std::lock_guard lock(log_.mutex);
        log_.held.clear();
        log_.keepBlocks = false;
    }
    line_->SaveResume();
    peer_->Send(Header(4) + "last");
    ASSERT_TRUE(WaitUntil([&] { return Commands().size() == 121; }));
    EXPECT_EQ(Commands()[100], "0100");
    EXPECT_EQ(Commands().back(), "last");
}

enum class Ending { partnerCloses, sessionDisconnects, lineReleased };

class TcpipLineEndTest : public TcpipLineTest, public ::testing::WithParamInterface<Ending> {};

INSTANTIATE_TEST_SUITE_P(Endings, TcpipLineEndTest,
                         ::testing::Values(Ending::partnerCloses, Ending::sessionDisconnects, Ending::lineReleased));

// However the connection ends while a command is half read, every block is back in the pool once it has ended.
TEST_P(TcpipLineEndTest, GivesBackTheBlockOfAHalfReadCommand) {
    Start();
    peer_->Send(Header(4) + "whol" + Header(100) + "half");
    ASSERT_TRUE(WaitUntil([&] { return Commands().size() == 1 && line_->BlocksInUse() == 1; }))
        << "the second command has its block";
    switch (GetParam()) {
    case Ending::partnerCloses: peer_->Close(); break;
    case Ending::sessionDisconnects: line_->DisconnectCall(); break;
    case Ending::lineReleased: line_->Release(); break;
    }
    ASSERT_TRUE(WaitUntil([&] { return line_->IsLevel3Idle(); }));
    if (GetParam() == Ending::lineReleased) {
        ASSERT_TRUE(line_->WaitForThreadEnd(std::chrono::seconds(10)));
    }
    EXPECT_TRUE(WaitUntil([&] { return line_->BlocksInUse() == 0; }));
    EXPECT_THAT(Commands(), ElementsAre("whol"));
}

// The watchdog and an abort only ask: the step runs on the line's own thread, also when nothing arrives.
TEST_F(TcpipLineTest, AStepAskedForFromAnotherThreadRunsOnTheLineThread) {
    Start();
    ASSERT_TRUE(WaitUntil([&] {
        const std::lock_guard lock(log_.mutex);
        return log_.connected;
    }));
    std::size_t before = 0;
    {
        const std::lock_guard lock(log_.mutex);
        before = log_.steppedOn.size();
    }
    line_->RequestStep();
    ASSERT_TRUE(WaitUntil([&] {
        const std::lock_guard lock(log_.mutex);
        return log_.steppedOn.size() > before;
    }));
    const std::lock_guard lock(log_.mutex);
    EXPECT_NE(log_.steppedOn.back(), std::this_thread::get_id());
}

/// How a caller who has not logged in loses its place: sent away for another caller, or cut off at its deadline.
class TcpipLinePlaceTest : public TcpipLineTest, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(SentAwayOrCutOff, TcpipLinePlaceTest, ::testing::Bool());

TEST_P(TcpipLinePlaceTest, ACallerWhoHasNotLoggedInIsDisconnectedAndItsPlaceGoesWithItsLine) {
    const bool sentAway = GetParam();
    CallerAdmission admission;
    const AdmissionLimits limits{.places = 1, .perAddress = 8, .deadline = sentAway ? kLoginDeadline : Milliseconds(0)};
    std::optional<AdmissionTicket> ticket = admission.Admit(LoopbackAddress(), limits);
    ASSERT_TRUE(ticket);
    ticket->OnEvicted([&line = *line_] { line.SendAway(); });
    line_->TakeAdmission(std::move(*ticket));
    Start();
    std::optional<AdmissionTicket> other;
    if (sentAway) {
        other = admission.Admit("192.0.2.9", limits); // from an address that holds no place
        ASSERT_TRUE(other);
    } else {
        line_->TimerProc(); // the manager's turn, past the deadline
    }
    ASSERT_TRUE(WaitUntil([&] {
        const std::lock_guard lock(log_.mutex);
        return log_.disconnected;
    }));
    EXPECT_EQ(peer_->Receive(1), "") << "the caller's connection is closed";
    if (!sentAway) {
        line_->TimerProc();
        EXPECT_EQ(admission.Waiting(), 1u) << "the place is held while the line's thread may still run";
    }
    line_->Release();
    ASSERT_TRUE(line_->WaitForThreadEnd(std::chrono::seconds(10)));
    log_.held.clear();
    line_.reset();
    EXPECT_EQ(admission.Waiting(), sentAway ? 1u : 0u) << "only the new caller's place is held";
}

/// A caller whose place is taken, or whose time runs out, while its login is read has logged in by the time its
/// line learns of it: it keeps its connection.
TEST_P(TcpipLinePlaceTest, ACallerWhoLogsInAsItLosesItsPlaceKeepsItsConnection) {
    const bool sentAway = GetParam();
    CallerAdmission admission;
    const AdmissionLimits limits{.places = 1, .perAddress = 8, .deadline = sentAway ? kLoginDeadline : Milliseconds(0)};
    std::optional<AdmissionTicket> ticket = admission.Admit(LoopbackAddress(), limits);
    ASSERT_TRUE(ticket);
    ticket->OnEvicted([&line = *line_] { line.SendAway(); });
    line_->TakeAdmission(std::move(*ticket));
    std::optional<AdmissionTicket> other;
    log_.answer = [&](const std::string& command) -> std::vector<std::string> {
        if (command != "SSID")
            return {};
        // While the login is checked, another caller needs the place, or the manager finds the time run out.
        if (sentAway)
            other = admission.Admit("192.0.2.9", limits);
        else
            line_->TimerProc();
        line_->ReleaseAdmission(); // the caller has logged in
        return {"SSIDANSWER"};
    };
    Start();
    peer_->Send(Header(4) + "SSID");
    EXPECT_EQ(peer_->Receive(4 + 10), Header(10) + "SSIDANSWER");
    peer_->Send(Header(4) + "SFID");
    ASSERT_TRUE(WaitUntil([&] { return Commands().size() == 2; }));
    EXPECT_FALSE(Disconnected()) << "a partner who has logged in is never sent away";
}

/// While the line is parked the manager thread runs the session on it: a caller sent away, or cut off, meanwhile is
/// ended once the line goes on, not under the manager's step.
TEST_P(TcpipLinePlaceTest, ACallerLosingItsPlaceWhileTheLineIsParkedIsEndedWhenItGoesOn) {
    CallerAdmission admission;
    std::optional<AdmissionTicket> ticket =
        admission.Admit(LoopbackAddress(), {.places = 1, .perAddress = 8, .deadline = Milliseconds(0)});
    ASSERT_TRUE(ticket);
    line_->TakeAdmission(std::move(*ticket));
    Start();
    ASSERT_TRUE(WaitUntil([&] { return line_->ThreadRunning(); }));
    line_->SaveSuspend();
    ASSERT_TRUE(WaitUntil([&] { return line_->GetSuspended(); }));
    if (GetParam())
        line_->SendAway();
    else
        line_->TimerProc();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char byte = 0;
    EXPECT_EQ(::recv(peer_->Fd(), &byte, 1, MSG_DONTWAIT), -1) << "the connection stays while the line is parked";
    EXPECT_FALSE(Disconnected());
    line_->SaveResume();
    ASSERT_TRUE(WaitUntil([&] { return Disconnected(); }));
    EXPECT_EQ(peer_->Receive(1), "") << "the caller's connection is closed";
}

TEST(TcpipLine, SplitsAPortFromTheAddressOnlyWhenItIsANumber) {
    using Result = std::pair<std::string, int>;
    EXPECT_EQ(SplitPartnerAddress("10.1.2.3:4000"), Result("10.1.2.3", 4000));
    EXPECT_EQ(SplitPartnerAddress("oftp.example.com"), Result("oftp.example.com", 3305));
    EXPECT_EQ(SplitPartnerAddress("oftp.example.com:abc"), Result("oftp.example.com:abc", 3305));
    EXPECT_EQ(SplitPartnerAddress("host:99999"), Result("host:99999", 3305));
}

} // namespace
} // namespace qx5::test
