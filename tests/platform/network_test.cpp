#include "platform/file_descriptor.h"
#include "platform/format.h"
#include "platform/net/http_download.h"
#include "platform/net/poll_wait.h"
#include "platform/net/tcp_socket.h"
#include "platform/network_info.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

/// Gives one canned answer to each connection, and leaves those that come after them waiting.
class CannedServer {
public:
    explicit CannedServer(std::vector<std::string> answers) {
        sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}};
        socklen_t size = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        EXPECT_EQ(bind(listener_.Get(), generic, size) + listen(listener_.Get(), 8), 0);
        getsockname(listener_.Get(), generic, &size);
        port = ntohs(address.sin_port);
        thread_ = std::jthread([this, answers](std::stop_token stop) {
            for (const std::string& answer : answers) {
                if (WaitReadable(listener_.Get(), kWaitForever, stop) == WaitResult::Ready)
                    Answer(FileDescriptor(accept(listener_.Get(), nullptr, nullptr)), answer);
            }
        });
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::string Requests() {
        thread_.join();
        return requests_;
    }

    int port = 0;

private:
    void Answer(const FileDescriptor& peer, const std::string& answer) {
        char request[4096] = {};
        recv(peer.Get(), request, sizeof request - 1, 0);
        requests_ += request;
        send(peer.Get(), answer.data(), answer.size(), MSG_NOSIGNAL);
    }

    FileDescriptor listener_{socket(AF_INET, SOCK_STREAM, 0)};
    std::string requests_;
    std::jthread thread_;
};

std::optional<HttpFailure> FailureOf(const std::string& url, const HttpOptions& options = {}) {
    try {
        HttpGet(url, options);
        return std::nullopt;
    } catch (const EHttpError& error) {
        return error.Failure();
    }
}

TEST(HttpDownload, FollowsRedirectsThroughAProxy) {
    CannedServer proxy({"HTTP/1.0 302 Found\r\nLocation: /b\r\n\r\nmoved", "HTTP/1.0 200 OK\r\n\r\nbody"});
    const HttpOptions options{.userAgent = "Agent/1",
                              .proxy = HttpProxy{"127.0.0.1", proxy.port, ProxyAuth::Basic, "u", "p"}};
    ASSERT_EQ(HttpGet("http://lists.invalid/a", options), "body");
    EXPECT_THAT(proxy.Requests(),
                AllOf(HasSubstr("GET http://lists.invalid/b"), HasSubstr("Basic dTpw"), HasSubstr("Agent/1")));
}

TEST(HttpDownload, TellsFailuresApart) {
    const std::pair<const char*, HttpFailure> cases[] = {
        {"HTTP/1.0 404 Not Found\r\n\r\n", HttpFailure::Status},
        {"HTTP/1.0 302 Found\r\n\r\n", HttpFailure::Status},
        {"HTTP/1.0 200 OK\r\n\r\n12345678901", HttpFailure::TooLarge},
        {"HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\ncut", HttpFailure::Network},
        {"HTTP/1.0 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n", HttpFailure::Network},
    };
    for (const auto& [answer, failure] : cases)
        EXPECT_EQ(FailureOf(CannedServer({answer}).Url(), {.maxBytes = 10}), failure) << answer;

    const CannedServer silent({});
    EXPECT_EQ(FailureOf(silent.Url(), {.totalTimeout = 20ms}), HttpFailure::TimedOut);
    std::jthread waiting(
        [&](std::stop_token stop) { EXPECT_EQ(FailureOf(silent.Url(), {.stop = stop}), HttpFailure::Cancelled); });
}

TEST(AnswerWait, LooksWithoutSleepingOnlyWhileAnswersComeQuickly) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const FileDescriptor own(ends[0]), peer(ends[1]);
    std::array<PollEntry, 1> entries{};
    AnswerWait waiting;
    const auto wait = [&](std::chrono::milliseconds timeout, bool answerDue) {
        entries[0] = {.fd = own.Get(), .read = true};
        waiting.Wait(entries, timeout, answerDue);
        return entries[0].readable;
    };
    // Nothing due, or no wait at all: nothing is learnt from it.
    EXPECT_FALSE(wait(1ms, false));
    EXPECT_FALSE(wait(0ms, true));
    EXPECT_TRUE(waiting.AnswersQuickly());
    // An answer that comes neither within the look nor within the wait leaves the next wait looking, for a quick
    // answer that takes turns with a slow one; two in a row make the next wait sleep at once.
    EXPECT_FALSE(wait(2ms, true));
    EXPECT_TRUE(waiting.AnswersQuickly());
    EXPECT_FALSE(wait(2ms, true));
    EXPECT_FALSE(waiting.AnswersQuickly());
    EXPECT_FALSE(wait(1ms, false));
    EXPECT_FALSE(waiting.AnswersQuickly());
    // An answer that is there at once, found by a wait that slept, makes the next one look first again. (A wait of
    // this thread may be held up beyond the look by a busy machine, so it has a few turns.)
    ASSERT_EQ(write(peer.Get(), "C", 1), 1);
    bool quick = false;
    for (int turn = 0; turn < 20 && !quick; ++turn) {
        EXPECT_TRUE(wait(-1ms, true));
        quick = waiting.AnswersQuickly();
    }
    EXPECT_TRUE(quick);
    // A quick answer in turn with a slow one: the wait after the slow one still looks.
    char answer = 0;
    ASSERT_EQ(read(own.Get(), &answer, 1), 1);
    EXPECT_FALSE(wait(2ms, true));
    EXPECT_TRUE(waiting.AnswersQuickly());
}

TEST(NetworkInfo, FindsTheOwnerOfAPort) {
    const CannedServer server({});
    const auto owner = PortInUse(server.port);
    ASSERT_TRUE(owner);
    EXPECT_TRUE(owner->isSelf);
    EXPECT_EQ(owner->appName, "platform_tests");
    EXPECT_FALSE(PortInUse(0));
    EXPECT_EQ(SocketErrorFromErrno(ETIMEDOUT), socket_error::kTimedOut);
}

TEST(NetworkInfo, CallsLeaveFromTheListeningAddress) {
    // An address of this process's own, so that parallel runs do not meet.
    const std::string own = Format("127.201.%d.%d", getpid() >> 8 & 255, getpid() & 255);
    setenv("QX5_LISTEN_ADDRESS", own.c_str(), 1);
    FileDescriptor listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    ASSERT_EQ(bind(listener.Get(), generic, size) + listen(listener.Get(), 1), 0);
    getsockname(listener.Get(), generic, &size);

    int error = 0;
    TcpSocket call = TcpSocket::Open(error);
    const int started = call.StartConnect("127.0.0.1", ntohs(address.sin_port));
    EXPECT_TRUE(started == 0 || started == socket_error::kWouldBlock) << started;
    const FileDescriptor accepted(accept(listener.Get(), generic, &size));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(inet_ntoa(address.sin_addr), own);
    EXPECT_EQ(OutgoingAddress("127.0.0.1"), own);
    EXPECT_EQ(OutgoingAddress("192.0.2.1"), std::nullopt) << "a loopback address reaches no other host";
    unsetenv("QX5_LISTEN_ADDRESS");
    EXPECT_EQ(OutgoingAddress("127.0.0.1"), std::nullopt);
}

} // namespace
} // namespace qx5::test
