#include "common/support/core_fixture.h"
#include "remote/screen_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qx5 {
namespace {

using std::chrono_literals::operator""s;

constexpr int kPort = 10000;

/// A client that speaks the framing byte by byte, as the tests write it.
class RawClient {
public:
    explicit RawClient(int port) : socket_(ConnectTcp(test::LoopbackAddress(), port, 10s)) {}
    /// From another address of the loopback net than the one the other clients come from.
    static RawClient FromElsewhere(int port) {
        FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const auto address = [](const std::string& text, int number) {
            sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(static_cast<std::uint16_t>(number))};
            ::inet_pton(AF_INET, text.c_str(), &address.sin_addr);
            return address;
        };
        // The addresses that tests listen on end in odd numbers; the next even one is nobody's.
        const std::string own = test::LoopbackAddress();
        const std::size_t dot = own.rfind('.');
        const std::string other = own.substr(0, dot + 1) + std::to_string(std::stoi(own.substr(dot + 1)) + 1);
        const sockaddr_in from = address(other, 0);
        const sockaddr_in to = address(test::LoopbackAddress(), port);
        EXPECT_EQ(::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&from), sizeof from), 0) << other;
        EXPECT_EQ(::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        return RawClient(std::move(socket));
    }

    void Send(BytesView bytes) {
        ASSERT_EQ(::send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    /// Exactly `count` bytes, or fewer when the server closed the connection.
    Bytes Receive(std::size_t count) {
        Bytes bytes(count, '\0');
        std::size_t got = 0;
        while (got < count) {
            const ssize_t now = ::recv(socket_.Get(), bytes.data() + got, count - got, 0);
            if (now <= 0)
                break;
            got += static_cast<std::size_t>(now);
        }
        bytes.resize(got);
        return bytes;
    }
    std::string Line() {
        std::string line;
        while (!line.ends_with("\r\n")) {
            const Bytes byte = Receive(1);
            if (byte.empty())
                break;
            line += byte;
        }
        return line;
    }
    bool Closed() { return Receive(1).empty(); }
    /// The reply to a request, framing and all.
    WireMessage Reply() {
        MemoryStream stream(Receive(4));
        const std::int32_t flags = ReadFlags(stream);
        if (flags == 0)
            return {.module = -1};
        // The rest of a small reply: module and function, then each part's length and bytes.
        Bytes all = Receive(8);
        for (const WireFlag flag : {WireFlag::Param, WireFlag::Text, WireFlag::Integers, WireFlag::Data}) {
            if ((flags & static_cast<std::int32_t>(flag)) == 0)
                continue;
            const Bytes length = Receive(4);
            MemoryStream lengthStream(length);
            all += length + Receive(static_cast<std::size_t>(ReadFlags(lengthStream)));
        }
        MemoryStream body(all);
        return ReadMessage(body, flags, WireLimits::Serving());
    }
    int Fd() const { return socket_.Get(); }

private:
    explicit RawClient(FileDescriptor socket) : socket_(std::move(socket)) {}

    FileDescriptor socket_;
};

/// Counts its calls and echoes the text, so that a test sees which requests arrived.
class EchoModule final : public TRemoteModule {
public:
    bool DoFunction(RemoteCall& call) override {
        ++calls;
        if (call.message.function == 9)
            return false; // leaves a stream unread
        call.message.integers = {call.connection.ConnectionID()};
        return true;
    }
    std::atomic<int> calls = 0;
};

Bytes Request(std::int32_t module, std::int32_t function, std::string text = {}, std::vector<std::int64_t> ints = {}) {
    return EncodeMessage(
        {.module = module, .function = function, .text = std::move(text), .integers = std::move(ints)});
}

class ScreenServerTest : public test::CoreTest {
protected:
    ScreenServerTest() {
        server.emplace(kPort, [this](const std::string& user, const std::string& password, bool force) {
            lastForce = force;
            return user == "ann" && password == "pw" ? 0 : -3;
        });
        echo = server->AddModule("Echo", module);
        server->SetConnectionEvent([this](int id, const std::string& user) {
            const std::scoped_lock lock(mutex);
            connects.push_back(std::to_string(id) + ":" + user);
        });
    }
    ~ScreenServerTest() override { server->CloseServer(); }

    /// Greeting read, logged in as "ann"; gives the connection id.
    int LogIn(RawClient& client) {
        EXPECT_EQ(client.Line(), "OFTPInterface Password.\r\n");
        MemoryStream id(client.Receive(4));
        const int connection = ReadFlags(id);
        client.Send(Request(0, 3, "ann,pw", {0x80}));
        const WireMessage reply = client.Reply();
        EXPECT_EQ(reply.Integer(0), 0);
        EXPECT_EQ(reply.text, "ann");
        return connection;
    }
    RawClient Events(int connection) {
        RawClient events(kPort + 1);
        events.Send(EncodeInt32(connection));
        return events;
    }

    EchoModule module;
    std::optional<TScreenServer> server;
    int echo = 0;
    std::mutex mutex;
    std::vector<std::string> connects;
    bool lastForce = true;
};

TEST_F(ScreenServerTest, NothingIsAnsweredBeforeTheLoginAndAWrongPasswordMayTryAgain) {
    RawClient client(kPort);
    ASSERT_EQ(client.Line(), "OFTPInterface Password.\r\n");
    client.Receive(4);
    client.Send(Request(0, 0, "Echo")); // before the login: no answer
    client.Send(Request(0, 3, "ann,wrong", {0}));
    EXPECT_EQ(client.Reply().Integer(0), -3);
    client.Send(Request(0, 3, "ann,pw", {0x80})); // only the low 7 bits count
    EXPECT_EQ(client.Reply().Integer(0), 0);
    EXPECT_FALSE(lastForce);
    client.Send(Request(0, 0, "echo"));
    EXPECT_EQ(client.Reply().Integer(0), echo);
    client.Send(Request(0, 0, "nothing"));
    EXPECT_EQ(client.Reply().Integer(0), -1);
    EXPECT_EQ(module.calls, 0);
    const std::scoped_lock lock(mutex);
    EXPECT_THAT(connects, testing::ElementsAre("1:ann"));
}

TEST_F(ScreenServerTest, ALoginWithoutIntegersIsRefusedAndClosed) {
    RawClient client(kPort);
    client.Line();
    client.Receive(4);
    client.Send(Request(0, 3, "ann,pw"));
    EXPECT_EQ(client.Receive(4), EncodeInt32(0));
    EXPECT_TRUE(client.Closed());
}

TEST_F(ScreenServerTest, BadFramingEndsTheConnection) {
    const auto endsWith = [&](const Bytes& body) {
        RawClient client(kPort);
        LogIn(client);
        client.Send(body);
        return client.Closed();
    };
    const Bytes header = EncodeInt32(1 | 8) + EncodeInt32(echo) + EncodeInt32(1);
    EXPECT_TRUE(endsWith(header + EncodeInt32(-8)));                  // negative length
    EXPECT_TRUE(endsWith(header + EncodeInt32(12) + Bytes(12, 'x'))); // not a multiple of 8
    EXPECT_TRUE(endsWith(EncodeInt32(1 | 2) + EncodeInt32(echo) + EncodeInt32(1) + EncodeInt32(0x7FFFFFFF)));
    EXPECT_TRUE(endsWith(Request(55, 0))); // unknown module
    EXPECT_EQ(module.calls, 0);
}

TEST_F(ScreenServerTest, AStreamThatTheFunctionLeavesIsDrainedAndTheConnectionGoesOn) {
    RawClient client(kPort);
    LogIn(client);
    client.Send(EncodeMessage({.module = echo, .function = 9}, 100000) + Bytes(100000, 'z'));
    EXPECT_EQ(client.Receive(4), EncodeInt32(0));
    client.Send(Request(echo, 1));
    EXPECT_EQ(client.Reply().Integer(0), 1);
}

TEST_F(ScreenServerTest, EventsReachOnlyLoggedInSubscribersOfTheirOwnConnection) {
    RawClient ann(kPort);
    const int annId = LogIn(ann);
    RawClient stranger = RawClient::FromElsewhere(kPort + 1); // ann's connection id, from another address
    stranger.Send(EncodeInt32(annId));
    EXPECT_TRUE(stranger.Closed());
    RawClient annEvents = Events(annId);
    ASSERT_EQ(annEvents.Line(), "Ready.\r\n");
    RawClient second = Events(annId); // a second attach is refused
    EXPECT_TRUE(second.Closed());
    RawClient unknown = Events(999);
    EXPECT_TRUE(unknown.Closed());

    RawClient bob(kPort); // never logs in
    bob.Line();
    MemoryStream bobIdBytes(bob.Receive(4));
    const int bobId = ReadFlags(bobIdBytes);
    RawClient bobEvents = Events(bobId);
    ASSERT_EQ(bobEvents.Line(), "Ready.\r\n");
    bob.Send(Request(0, 1, {}, {bobId, echo}));

    ann.Send(Request(0, 1, {}, {bobId, echo})); // another connection's subscription: refused
    EXPECT_EQ(ann.Receive(4), EncodeInt32(0));
    ann.Send(Request(0, 1, {}, {annId, echo}));
    EXPECT_EQ(ann.Receive(4), EncodeInt32(0));
    ann.Send(Request(echo, 1)); // a round trip, so that the subscription stands
    ann.Reply();

    server->DoEvent({.module = echo, .function = 10, .text = "hello", .integers = {7}}, -1);
    const WireMessage event = annEvents.Reply();
    EXPECT_EQ(event.function, 10);
    EXPECT_EQ(event.text, "hello");
    EXPECT_EQ(event.Integer(0), 7);
    server->CloseServer();
    EXPECT_TRUE(bobEvents.Closed());
}

} // namespace
} // namespace qx5
