/*
 * Sends hand-written request bytes over loopback connections and checks how the server side ends
 * when they come late, short or not at all. Both tests take the same path: a client socket
 * connects, the listener accepts, the connection takes over the descriptor and perhaps an
 * admission ticket, and then the head and body are read. The first test looks at the kind of error
 * and the time it took. The second fills all the places, lets newcomers press in, and reads the
 * connections afterwards to learn which callers were sent away.
 */
#include "platform/file_descriptor.h"
#include "platform/format.h"
#include "platform/net/http_server.h"
#include "platform/stream.h"
#include "support/wait.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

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
        // The lambda copies the pieces, so they outlive the constructor's arguments, but it also
        // keeps `this`: a `Client` has to stay where it was built while its thread runs.
        thread = std::jthread([this, pieces, pause, close](std::stop_token stop) {
            for (const std::string& piece : pieces) {
                std::this_thread::sleep_for(pause);
                // The stop is looked at after each pause, so a trickling client ends within about
                // one pause of the request. `MSG_NOSIGNAL` makes a send to a closed connection
                // fail here instead of raising SIGPIPE, which would end the test program.
                if (stop.stop_requested() || send(socket.Get(), piece.data(), piece.size(), MSG_NOSIGNAL) < 0)
                    return;
            }
            // Closes only the sending direction: the server reads an end of input, while the
            // descriptor itself stays open until the `Client` goes.
            if (close)
                shutdown(socket.Get(), SHUT_WR);
        });
    }
    // Declared before the thread, so destroyed after it: the thread is stopped and joined while
    // the descriptor it sends on is still open.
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
        // Whether `ReadHead` should return; the expected error then has to come from `ReadBody`.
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
    // Port 0 lets the system pick a free port, which the clients then ask for through `Port()`.
    HttpListener listener("127.0.0.1", 0);
    CallerAdmission admission;
    // A connection that holds a place among the callers who have not sent a request reads its first head itself.
    for (const bool placed : {false, true})
        for (const Case& test : cases) {
            SCOPED_TRACE(placed ? "holding a place" : "without a place");
            Client client(listener.Port(), test.pieces, test.pause, test.close);
            FileDescriptor accepted = listener.Accept(2s);
            ASSERT_TRUE(accepted) << test.what;
            // The head is 53 bytes, so at 50 ms a byte it would need about 2.6 s. No single gap
            // reaches the idle limit of 400 ms, so it takes the head deadline of 800 ms to end
            // that client.
            HttpServerConnection connection(std::move(accepted), nullptr, {.idle = 400ms, .headDeadline = 800ms});
            if (placed)
                connection.HoldAdmission(*admission.Admit("192.0.2.1", AdmissionLimitsFor(8)));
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
            // The clients send ten bytes of the promised 1000 at most, so the sink can hold no
            // more than that even though reading failed.
            EXPECT_LE(body.bytes.size(), 10u) << test.what;
            client.thread.request_stop();
        }
}

/// Whether the connection's bytes have all been taken from its socket.
bool AllTaken(int socket) {
    // With a timeout of 0 this only looks. An end of input or a socket error also makes `poll`
    // return 1, and so counts as not all taken.
    pollfd waiting{.fd = socket, .events = POLLIN, .revents = 0};
    return ::poll(&waiting, 1, 0) == 0;
}

TEST(HttpServer, ACallerWhoseWholeHeadCameKeepsItsPlaceForANewcomerThoughNoThreadHasReadIt) {
    constexpr std::string_view head = "GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n";
    constexpr std::string_view form = "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\n\r\nuser=u1";
    struct Case {
        const char* what;
        std::string sent;
        bool readingAlready; ///< its thread waits in `ReadHead` for the rest
        bool kept;
    };
    // Twenty characters of the head end at "GET /index.html HTTP", in the middle of the request
    // line. Two of the six callers are to keep their places, which leaves four for the newcomers.
    const std::vector<Case> cases{
        {"a head not read yet", std::string(head), false, true},
        {"a form with its body, not read yet", std::string(form), false, true},
        {"half a head", std::string(head.substr(0, 20)), false, false},
        {"half a head that its thread has read", std::string(head.substr(0, 20)), true, false},
        {"all but the head's last line end", std::string(head.substr(0, head.size() - 2)), false, false},
        {"nothing", "", false, false},
    };
    // There are as many places as callers, so the setup loop fills them exactly. With one place
    // per address, each caller and each newcomer needs an address of its own, or it could be
    // refused for that reason instead.
    const AdmissionLimits limits{.places = cases.size(), .perAddress = 1, .deadline = 15s};
    HttpListener listener("127.0.0.1", 0);
    CallerAdmission admission;
    std::vector<FileDescriptor> clients;
    std::vector<std::unique_ptr<HttpServerConnection>> connections;
    std::vector<std::jthread> readers;
    std::vector<std::optional<Kind>> failed(cases.size());
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& test = cases[n];
        clients.emplace_back(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{AF_INET, htons(static_cast<std::uint16_t>(listener.Port())), {htonl(INADDR_LOOPBACK)}};
        ASSERT_EQ(connect(clients.back().Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        FileDescriptor accepted = listener.Accept(2s);
        ASSERT_TRUE(accepted) << test.what;
        // The number is noted before the descriptor is moved into the connection, because the
        // polls below still need it.
        const int socket = accepted.Get();
        // The reference is to the object on the heap, so it stays valid in the callback and the
        // reader thread when the vector grows.
        auto& connection =
            *connections.emplace_back(std::make_unique<HttpServerConnection>(std::move(accepted), nullptr));
        AdmissionTicket ticket = *admission.Admit(Format("192.0.2.%d", static_cast<int>(n) + 1), limits);
        ticket.OnEvictedUnlessArrived([&connection] { return connection.SendAway(); });
        connection.HoldAdmission(std::move(ticket));
        ASSERT_EQ(::send(clients.back().Get(), test.sent.data(), test.sent.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(test.sent.size()));
        // A finished `send` does not mean that the bytes are at the other end. Without this wait a
        // newcomer could come before a whole head did, and a caller that should be kept would look
        // incomplete. The caller that sends nothing is expected to show nothing.
        pollfd arrived{.fd = socket, .events = POLLIN, .revents = 0};
        ASSERT_EQ(::poll(&arrived, 1, test.sent.empty() ? 0 : 2000), test.sent.empty() ? 0 : 1) << test.what;
        if (test.readingAlready) {
            readers.emplace_back([&connection, &kind = failed[n]] {
                try {
                    connection.ReadHead();
                } catch (const EHttpServerError& error) {
                    kind = error.GetKind();
                }
            });
            // Waits until the reader has taken the half head off the socket, so that the newcomers
            // meet a caller whose bytes are in its thread's hands and no longer in the queue.
            ASSERT_TRUE(WaitUntil([socket] { return AllTaken(socket); })) << test.what;
        }
    }
    // Every place is taken; newcomers from other addresses, one after another, take those of the callers whose heads
    // have not come, and only those.
    std::vector<AdmissionTicket> newcomers;
    // The tickets are kept in `newcomers`, so a place once taken stays taken and cannot be counted
    // twice.
    for (std::size_t n = 0; n < cases.size(); ++n) {
        auto taken = admission.TryAdmit(Format("198.51.100.%d", static_cast<int>(n) + 1), limits);
        if (auto* ticket = std::get_if<AdmissionTicket>(&taken))
            newcomers.push_back(std::move(*ticket));
    }
    // Destroying the threads joins them, so `failed` is complete before it is read below.
    readers.clear();
    std::size_t kept = 0;
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& test = cases[n];
        kept += test.kept ? 1 : 0;
        // This connection's `ReadHead` has already run in its own thread, so its outcome is
        // checked there and not read a second time.
        if (test.readingAlready) {
            EXPECT_EQ(failed[n], Kind::Cancelled) << test.what;
            continue;
        }
        try {
            const std::optional<HttpRequestHead> got = connections[n]->ReadHead();
            ASSERT_TRUE(got) << test.what;
            EXPECT_TRUE(test.kept) << test.what << ": read, though it was sent away";
            EXPECT_TRUE(test.sent.starts_with(got->method + " " + got->target + " ")) << test.what;
            Collected body;
            connections[n]->ReadBody(body);
            // What follows the first blank line is the body: "user=u1" for the form, nothing for
            // the plain GET.
            EXPECT_EQ(body.bytes, test.sent.substr(test.sent.find("\r\n\r\n") + 4)) << test.what;
            connections[n]->Answer(HttpAnswer{.status = 200, .fields = {}, .body = "ok"});
            // One byte received shows that the kept connection can still write to its client.
            char byte = 0;
            EXPECT_EQ(::recv(clients[n].Get(), &byte, 1, 0), 1) << test.what << ": its answer";
        } catch (const EHttpServerError& error) {
            EXPECT_FALSE(test.kept) << test.what << ": " << error.what();
            EXPECT_EQ(error.GetKind(), Kind::Cancelled) << test.what;
        }
    }
    // Six callers less two kept makes four tickets; the other two newcomers must have been
    // refused.
    EXPECT_EQ(newcomers.size(), cases.size() - kept) << "a newcomer for each caller sent away";
}

} // namespace
} // namespace qx5::test
