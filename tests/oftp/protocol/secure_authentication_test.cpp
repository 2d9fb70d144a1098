/*
 * Runs the mutual OFTP2 authentication handshake without a network, handing each side's reply to
 * the other side's Take as its next command. Begin settles whether a handshake runs at all and who
 * opens it; from then on Running and Authenticated show how far a side has come.
 */
#include "oftp/protocol/secure_authentication.h"

#include "oftp/protocol/command_codec.h"
#include "oftp/support/fake_security.h"

#include <gmock/gmock.h>

namespace qx5::oftp {
namespace {

using Kind = SecureAuthentication::Outcome::Kind;

Command Bytes(const std::string& command) {
    return {reinterpret_cast<const std::uint8_t*>(command.data()), command.size()};
}

TEST(SecureAuthentication, EachSideOpensTheOthersChallengeTheInitiatorFirst) {
    test::FakeSecurity callerSecurity, calledSecurity;
    SecureAuthentication caller, called;
    std::string command = caller.Begin(true, true, &callerSecurity);
    EXPECT_TRUE(called.Begin(true, false, &calledSecurity).empty()) << "the responder waits to be asked";

    // Each side answers the other's last command until both are done.
    std::string ids(1, command.front());
    // Begin has already produced the initiator's first command, so even turns belong to the
    // responder and odd turns to the initiator. Turns 0, 1 and 2 take J, A and S and prove the
    // initiator; turns 3, 4 and 5 take the same three in the other direction, and the last one
    // gives no reply.
    SecureAuthentication* sides[] = {&called, &caller};
    for (int turn = 0; caller.Running() || called.Running(); ++turn) {
        ASSERT_LT(turn, 6);
        SecureAuthentication::Outcome outcome = sides[turn % 2]->Take(Bytes(command));
        ASSERT_NE(outcome.kind, Kind::Failed) << outcome.text;
        ASSERT_NE(outcome.kind, Kind::Unexpected);
        if (outcome.kind == Kind::Done) {
            EXPECT_EQ(outcome.reply.empty(), sides[turn % 2] == &caller) << "the responder's answer ends it";
        }
        if (turn == 2) {
            EXPECT_TRUE(called.Authenticated() && !caller.Authenticated()) << "the initiator has proved itself";
        }
        command = outcome.reply;
        if (!command.empty())
            ids += command.front();
    }
    EXPECT_EQ(ids, "JASJAS");
    EXPECT_TRUE(caller.Authenticated());
    EXPECT_TRUE(called.Authenticated());
}

TEST(SecureAuthentication, WithoutAHandshakeThePartnerCountsAsProvedAndAnythingElseIsUnexpected) {
    test::FakeSecurity security;
    SecureAuthentication skipped;
    EXPECT_TRUE(skipped.Begin(false, true, &security).empty());
    EXPECT_FALSE(skipped.Running());
    EXPECT_TRUE(skipped.Authenticated());

    SecureAuthentication responder;
    responder.Begin(true, false, &security);
    EXPECT_EQ(responder.Take(Bytes("T")).kind, Kind::Unexpected) << "an RTR where SECD is due";
    // The unexpected T has not ended the handshake: the same responder still accepts the J it was
    // waiting for.
    EXPECT_EQ(responder.Take(Bytes("J")).kind, Kind::Waiting);
    SecureAuthentication caller;
    caller.Begin(true, true, &security);
    EXPECT_THROW(caller.Take(Bytes("A\x01")), EOftpCommandError) << "a challenge cut short";
    EXPECT_FALSE(responder.Authenticated());
}

} // namespace
} // namespace qx5::oftp
