/*
 * Runs a real server on the loopback address and talks to it with raw sockets, so that framing,
 * login and events are tested as bytes on the wire. A client reads the greeting and its connection
 * id, logs in, and may then call modules by number. Events travel over a second connection to the
 * next higher port, which is tied to the first by sending its id. The server works on threads of
 * its own, so what its callbacks share with the test is atomic, guarded by the mutex, or read only
 * after a reply. A second fixture makes the listeners fail on purpose.
 */
#include "common/support/core_fixture.h"
#include "foundation/support/throttle_clock.h"
#include "remote/screen_server.h"
#include "remote/support/raw_client.h"
#include "support/wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace qx5 {
namespace {

using std::chrono_literals::operator""s;

constexpr int kPort = 10000;

using test::RawClient;

/// Counts its calls and echoes the text, so that a test sees which requests arrived.
class EchoModule final : public TRemoteModule {
public:
    // The call's message is both request and reply: replacing its integers puts the connection id
    // into the answer, while the text goes back unchanged.
    bool DoFunction(RemoteCall& call) override {
        ++calls;
        if (call.message.function == 9)
            return false; // leaves a stream unread
        call.message.integers = {call.connection.ConnectionID()};
        return true;
    }
    // Atomic because the server's threads count while the test's thread reads.
    std::atomic<int> calls = 0;
};

using test::Request;

class ScreenServerTest : public test::CoreTest {
protected:
    ScreenServerTest() {
        // The result is the first integer of the login reply: 0 lets the caller in, -3 is what a
        // wrong name or password gets.
        server.emplace(kPort, [this](const std::string& user, const std::string& password, bool force) {
            lastForce = force;
            return user == "ann" && password == "pw" ? 0 : -3;
        });
        // The number given here is the one that requests must name as their module to reach the
        // echo.
        echo = server->AddModule("Echo", module);
        server->SetConnectionEvent([this](int id, const std::string& user) {
            const std::scoped_lock lock(mutex);
            connects.push_back(std::to_string(id) + ":" + user);
        });
    }
    // The server has to stop here, in the destructor's body. The members declared after it, among
    // them the mutex and the list of connects, are destroyed before it, and its threads could
    // still be using them.
    ~ScreenServerTest() override { server->CloseServer(); }

    /// Greeting read, logged in as "ann"; gives the connection id.
    int LogIn(RawClient& client) {
        EXPECT_EQ(client.Line(), "OFTPInterface Password.\r\n");
        MemoryStream id(client.Receive(4));
        const int connection = ReadFlags(id);
        // Module 0 is the server itself, and its function 3 is the login, with name and password
        // in one text.
        client.Send(Request(0, 3, "ann,pw", {0x80}));
        const WireMessage reply = client.Reply();
        EXPECT_EQ(reply.Integer(0), 0);
        EXPECT_EQ(reply.text, "ann");
        return connection;
    }
    RawClient Events(int connection) {
        RawClient events(kPort + 1);
        // The id is all that an event connection sends. The "Ready." line is left for the caller
        // to read, because a refused connection never gets it.
        events.Send(EncodeInt32(connection));
        return events;
    }

    EchoModule module;
    std::optional<TScreenServer> server;
    int echo = 0;
    std::mutex mutex;
    std::vector<std::string> connects;
    // Starts as true, so that finding false after a login proves that the check was given false.
    bool lastForce = true;
};

TEST_F(ScreenServerTest, NothingIsAnsweredBeforeTheLoginAndAWrongPasswordMayTryAgain) {
    RawClient client(kPort);
    ASSERT_EQ(client.Line(), "OFTPInterface Password.\r\n");
    MemoryStream idBytes(client.Receive(4));
    const int id = ReadFlags(idBytes);
    client.Send(Request(0, 0, "Echo")); // before the login: no answer
    client.Send(Request(0, 3, "ann,wrong", {0}));
    // This is the first reply to arrive, which shows that the earlier request was passed over and
    // not merely answered late.
    EXPECT_EQ(client.Reply().Integer(0), -3);
    client.Send(Request(0, 3, "ann,pw", {0x80})); // only the low 7 bits count
    EXPECT_EQ(client.Reply().Integer(0), 0);
    EXPECT_FALSE(lastForce);
    // Function 0 of the server looks up a module's number by name, regardless of case, and gives
    // -1 for a name it does not know.
    client.Send(Request(0, 0, "echo"));
    EXPECT_EQ(client.Reply().Integer(0), echo);
    client.Send(Request(0, 0, "nothing"));
    EXPECT_EQ(client.Reply().Integer(0), -1);
    EXPECT_EQ(module.calls, 0);
    const std::scoped_lock lock(mutex);
    // Two logins were tried but only the successful one is announced.
    EXPECT_THAT(connects, testing::ElementsAre(std::to_string(id) + ":ann"));
}

TEST_F(ScreenServerTest, ALoginWithoutIntegersIsRefusedAndClosed) {
    RawClient client(kPort);
    client.Line();
    client.Receive(4);
    client.Send(Request(0, 3, "ann,pw"));
    // Four zero bytes are a reply with no flags and therefore no parts.
    EXPECT_EQ(client.Receive(4), EncodeInt32(0));
    EXPECT_TRUE(client.Closed());
}

TEST_F(ScreenServerTest, BadFramingEndsTheConnection) {
    const auto endsWith = [&](const Bytes& body) {
        RawClient client(kPort);
        // Each body goes out on a fresh connection that is already logged in, so that only the
        // framing can be the reason for closing.
        LogIn(client);
        client.Send(body);
        return client.Closed();
    };
    const Bytes header = EncodeInt32(1 | 8) + EncodeInt32(echo) + EncodeInt32(1);
    EXPECT_TRUE(endsWith(header + EncodeInt32(-8)));                  // negative length
    EXPECT_TRUE(endsWith(header + EncodeInt32(12) + Bytes(12, 'x'))); // not a multiple of 8
    // The part claims 2147483647 bytes and none follow. The server has to refuse the length
    // itself, since waiting for the bytes would keep the connection open.
    EXPECT_TRUE(endsWith(EncodeInt32(1 | 2) + EncodeInt32(echo) + EncodeInt32(1) + EncodeInt32(0x7FFFFFFF)));
    EXPECT_TRUE(endsWith(Request(55, 0))); // unknown module
    EXPECT_EQ(module.calls, 0);
}

TEST_F(ScreenServerTest, AStreamThatTheFunctionLeavesIsDrainedAndTheConnectionGoesOn) {
    RawClient client(kPort);
    const int id = LogIn(client);
    // The message announces a stream of 100000 bytes, which function 9 does not read.
    client.Send(EncodeMessage({.module = echo, .function = 9}, 100000) + Bytes(100000, 'z'));
    EXPECT_EQ(client.Receive(4), EncodeInt32(0));
    client.Send(Request(echo, 1));
    // A right answer here means that no byte of the stream was taken for the start of this
    // request.
    EXPECT_EQ(client.Reply().Integer(0), id);
}

TEST_F(ScreenServerTest, EventsReachOnlyLoggedInSubscribersOfTheirOwnConnection) {
    TestClock clock(Now());
    const test::ThrottleClock driver(clock, *FindLoginThrottle()); // a wrong id waits as a wrong password does
    RawClient ann(kPort);
    const int annId = LogIn(ann);
    RawClient stranger = RawClient::FromElsewhere(kPort + 1); // ann's connection id, from another address
    // The stranger comes first, while ann's event place is still free, so that only its address
    // can be the reason for the refusal.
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
    // Bob may attach an event connection without a login, but his request to subscribe is passed
    // over.
    bob.Send(Request(0, 1, {}, {bobId, echo}));

    // Function 1 takes the connection that is to receive and the module to hear. The refusal and
    // the success below give the same empty reply, so only the event itself shows the difference.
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
    // Closed() tries to read a byte, so it is true only if no event was waiting for bob. Closing
    // the server first ends the stream, which keeps that read from blocking.
    EXPECT_TRUE(bobEvents.Closed());
}

TEST_F(ScreenServerTest, CallersWhoDoNotLogInHoldFewPlacesPerAddressAndOnlyUntilTheirTimeIsUp) {
    TestClock clock{DateTime::From({2026, 3, 1})};
    std::vector<RawClient> idle;
    // Eight callers fill the places of one address. Reading the greeting of each makes sure that
    // the server has taken it in before the ninth comes.
    for (int i = 0; i < 8; ++i) {
        idle.emplace_back(kPort);
        ASSERT_EQ(idle.back().Line(), "OFTPInterface Password.\r\n");
        idle.back().Receive(4);
    }
    RawClient ninth(kPort);
    EXPECT_TRUE(ninth.Closed()) << "a ninth from one address is closed at once";
    RawClient other = RawClient::FromElsewhere(kPort);
    // The login comes before the clock moves, so this connection has to outlive the deadline that
    // ends the idle ones.
    LogIn(other);
    clock.Advance(kLoginDeadline);
    for (RawClient& caller : idle)
        EXPECT_TRUE(caller.Closed()) << "its time for the login is up";
    // The places of the eight are free again once their connections have been closed.
    RawClient again(kPort);
    LogIn(again);
    other.Send(Request(echo, 1));
    other.Reply();
    EXPECT_EQ(module.calls, 1) << "who logged in has no deadline";
}

/// A server whose listeners meet the failures that the system can make them meet.
class ScreenServerFaultTest : public test::CoreTest {
protected:
    ~ScreenServerFaultTest() override { server->CloseServer(); }

    // Shared with the server, so that a test can order new failures while the listeners run.
    std::shared_ptr<ListenerFaults> faults = std::make_shared<ListenerFaults>();
    std::optional<TScreenServer> server;
};

TEST_F(ScreenServerFaultTest, NoFailureToWaitToAcceptOrToStartAThreadEndsTheServer) {
    // Neither listener can make the event of its wait at first.
    faults->Fail(ListenerStep::StopEvent, EMFILE, 2);
    server.emplace(
        kPort, [](const std::string&, const std::string& password, bool) { return password == "pw" ? 0 : -3; }, faults);
    // Makes a new connection each time. A caller who is turned away reads an empty line and gives
    // false.
    const auto greeted = [] {
        RawClient client(kPort);
        return client.Line() == "OFTPInterface Password.\r\n";
    };
    ASSERT_TRUE(test::WaitUntil(greeted)) << "the listener backed off and listens again";
    faults->Fail(ListenerStep::Accept, EMFILE);
    EXPECT_FALSE(greeted()) << "descriptors ran out: the caller is turned away";
    faults->Fail(ListenerStep::StartThread, EAGAIN);
    ASSERT_TRUE(test::WaitUntil(greeted)) << "the next callers after the pause, the first of them without a thread";
    // A full login at the end shows that the server still serves requests and does not just send
    // greetings.
    RawClient client(kPort);
    ASSERT_EQ(client.Line(), "OFTPInterface Password.\r\n");
    client.Receive(4);
    client.Send(Request(0, 3, "ann,pw", {0}));
    EXPECT_EQ(client.Reply().Integer(0), 0);
}

} // namespace
} // namespace qx5
