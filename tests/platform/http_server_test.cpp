#include "platform/file_descriptor.h"
#include "platform/net/http_server.h"
#include "platform/stream.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;
using Kind = EHttpServerError::Kind;

class Collected final : public Sink {
public:
    void Write(BytesView data) override { bytes.append(data.begin(), data.end()); }
    Bytes bytes;
};

/// A client that writes its pieces with a pause before each, and then either closes or stays silent.
struct Client {
    Client(int port, std::vector<std::string> pieces, Milliseconds pause, bool close) {
        sockaddr_in address{AF_INET, htons(static_cast<std::uint16_t>(port)), {htonl(INADDR_LOOPBACK)}};
        EXPECT_EQ(connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        thread = std::jthread([this, pieces, pause, close](std::stop_token stop) {
            for (const std::string& piece : pieces) {
                std::this_thread::sleep_for(pause);
                if (stop.stop_requested() || send(socket.Get(), piece.data(), piece.size(), MSG_NOSIGNAL) < 0)
                    return;
            }
            if (close)
                shutdown(socket.Get(), SHUT_WR);
        });
    }
    FileDescriptor socket{::socket(AF_INET, SOCK_STREAM, 0)};
    std::jthread thread;
};

std::vector<std::string> Bytewise(std::string_view text) {
    std::vector<std::string> pieces;
    for (char c : text)
        pieces.emplace_back(1, c);
    return pieces;
}

TEST(HttpServer, TricklingAndLyingClientsEndWithinTheirLimits) {
    constexpr std::string_view head = "POST /as2 HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        Milliseconds pause;
        bool close;
        Kind expected;
        bool headArrives;
    };
    const std::vector<Case> cases{
        {"a head that trickles in", Bytewise(head), 50ms, false, Kind::TimedOut, false},
        {"a body shorter than its length, then closed",
         {std::string(head), "0123456789"},
         0ms,
         true,
         Kind::BadRequest,
         true},
        {"a body shorter than its length, then silent",
         {std::string(head), "0123456789"},
         0ms,
         false,
         Kind::TimedOut,
         true},
    };
    HttpListener listener("127.0.0.1", 0);
    for (const Case& test : cases) {
        Client client(listener.Port(), test.pieces, test.pause, test.close);
        FileDescriptor accepted = listener.Accept(2s);
        ASSERT_TRUE(accepted) << test.what;
        HttpServerConnection connection(std::move(accepted), nullptr, {.idle = 400ms, .headDeadline = 800ms});
        const auto start = std::chrono::steady_clock::now();
        Collected body;
        try {
            const std::optional<HttpRequestHead> got = connection.ReadHead();
            EXPECT_TRUE(test.headArrives) << test.what;
            ASSERT_TRUE(got) << test.what;
            connection.ReadBody(body);
            ADD_FAILURE() << test.what << ": the request was taken as whole";
        } catch (const EHttpServerError& error) {
            EXPECT_EQ(error.GetKind(), test.expected) << test.what << ": " << error.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << test.what;
        EXPECT_LE(body.bytes.size(), 10u) << test.what;
        client.thread.request_stop();
    }
}

} // namespace
} // namespace qx5::test
