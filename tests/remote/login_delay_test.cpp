#include "common/support/core_fixture.h"
#include "foundation/support/throttle_clock.h"
#include "remote/screen_server.h"
#include "remote/support/raw_client.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using test::RawClient;
using test::Request;

constexpr int kPort = 10020;

class RemoteLoginDelay : public test::CoreTest {
protected:
    RemoteLoginDelay() {
        server.emplace(kPort, [](const std::string& user, const std::string& password, bool) {
            return user == "ann" && password == "pw" ? 0 : -3;
        });
    }
    ~RemoteLoginDelay() override { server->CloseServer(); }

    std::optional<TScreenServer> server;
};

TEST_F(RemoteLoginDelay, AThousandWrongPasswordsOnOneConnectionTakeHoursAndTheRightOneWaitsItsTurnToo) {
    TestClock clock(Now());
    const test::ThrottleClock driver(clock, *FindLoginThrottle());
    RawClient client(kPort);
    ASSERT_EQ(client.Line(), "OFTPInterface Password.\r\n");
    client.Receive(4);
    for (int i = 0; i < 1000; ++i) {
        client.Send(Request(0, 3, "ann,guess", {0}));
        ASSERT_EQ(client.Reply().Integer(0), -3) << "the answer stays that of the protocol";
    }
    EXPECT_GE(driver.Moved(), 1h);

    // A new connection gains nothing; the right password waits for its turn, and forgives.
    const Milliseconds guessed = driver.Moved();
    RawClient again(kPort);
    again.Line();
    again.Receive(4);
    again.Send(Request(0, 3, "ann,pw", {0}));
    EXPECT_EQ(again.Reply().Integer(0), 0);
    EXPECT_EQ(driver.Moved() - guessed, 30s);
    // The first connection sat out that turn past its time for a login; a third one guesses again.
    RawClient third(kPort);
    third.Line();
    third.Receive(4);
    third.Send(Request(0, 3, "ann,guess", {0}));
    EXPECT_EQ(third.Reply().Integer(0), -3);
    EXPECT_EQ(driver.Moved() - guessed, 30s) << "the first failure after a success is answered at once";
}

TEST_F(RemoteLoginDelay, AnotherClientsEventsCannotBeTakenByGuessingItsConnectionId) {
    TestClock clock(Now());
    const test::ThrottleClock driver(clock, *FindLoginThrottle());
    const auto connect = [](RawClient& client) {
        client.Line();
        MemoryStream id(client.Receive(4));
        return ReadFlags(id);
    };
    RawClient ann(kPort);
    const int annId = connect(ann);
    ann.Send(Request(0, 3, "ann,pw", {0}));
    ASSERT_EQ(ann.Reply().Integer(0), 0);
    RawClient next(kPort);
    const int nextId = connect(next);
    EXPECT_GT(std::abs(static_cast<std::int64_t>(nextId) - annId), 1) << "no id tells the next one";

    // Each wrong guess costs the guesser's address a turn, as a wrong password does.
    for (int guess = 1; guess <= 20; ++guess) {
        if (guess == annId || guess == nextId)
            continue;
        RawClient events(kPort + 1);
        events.Send(EncodeInt32(guess));
        ASSERT_TRUE(events.Closed());
    }
    EXPECT_GE(driver.Moved(), 5min);
    // The client whose id it is still pairs its event connection, once its address's turn has come.
    RawClient annEvents(kPort + 1);
    annEvents.Send(EncodeInt32(annId));
    EXPECT_EQ(annEvents.Line(), "Ready.\r\n");
}

TEST_F(RemoteLoginDelay, PairingItsOwnEventConnectionForgivesAGuesserNothing) {
    TestClock clock(Now());
    const test::ThrottleClock driver(clock, *FindLoginThrottle());
    const auto guess = [] {
        RawClient guesser(kPort);
        guesser.Line();
        guesser.Receive(4);
        guesser.Send(Request(0, 3, "ann,guess", {0}));
        return guesser.Reply().Integer(0);
    };
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(guess(), -3);
    // Every caller learns the id of its own request connection from the greeting, before any login.
    RawClient own(kPort);
    own.Line();
    MemoryStream id(own.Receive(4));
    RawClient events(kPort + 1);
    events.Send(EncodeInt32(ReadFlags(id)));
    ASSERT_EQ(events.Line(), "Ready.\r\n");

    const Milliseconds paired = driver.Moved();
    EXPECT_EQ(guess(), -3);
    EXPECT_GE(driver.Moved() - paired, 16s) << "the next guess waits as long as after five wrong passwords";
}

} // namespace
} // namespace qx5
