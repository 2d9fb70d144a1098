/*
 * Checks how two sides settle the terms of an OFTP session from their SSID commands. The
 * responder's path is TakeProposal, Answer with its own terms, then Respond, which yields either
 * an SSID or the reasons for a refusal. The initiator's path is Demand, Propose, then Judge on the
 * partner's answer. An Agreement passed by reference carries the state from step to step.
 */
#include "oftp/protocol/start_negotiation.h"

#include <gmock/gmock.h>

namespace qx5::oftp {
namespace {

// The limits of this side: a buffer of 2048 and a credit of 15. The proposals and answers in the
// tables are chosen to lie just inside or outside them.
TOdetCaps Caps(bool compression) {
    TOdetCaps caps;
    caps.bufSize = 2048;
    caps.window = 15;
    caps.compression = compression;
    return caps;
}

// Compression and restart are always offered here, so a test that needs them off has to clear them
// itself. The blank default for authentication is used with level '4'; the level '5' rows pass 'Y'
// or 'N'.
StartSession Ssid(char level, std::int64_t bufferSize, std::int64_t credit, char authentication = ' ') {
    StartSession ssid;
    ssid.level = level;
    ssid.id = "O0013PARTNER";
    ssid.password = "PARTNER";
    ssid.bufferSize = bufferSize;
    ssid.credit = credit;
    ssid.compression = true;
    ssid.restart = true;
    ssid.authentication = authentication;
    return ssid;
}

TEST(StartNegotiation, TheResponderNarrowsTheProposalToItsOwnAndTakesFilesOnlyAfterItsAnswer) {
    StartNegotiation start("O0013OWN", Caps(false));
    Agreement agreed = start.TakeProposal(Ssid('5', 65000, 999, 'N'));
    EXPECT_EQ(agreed.partnerId, "O0013PARTNER");
    // TakeProposal reports the credit as the partner sent it. It is cut down only in Respond,
    // after this side's own terms are known through Answer.
    EXPECT_EQ(agreed.credit, 999);
    start.Answer({.ownPassword = "OWNPW", .terms = {.level = '5'}, .receiveOnly = true});

    const StartNegotiation::Response response = start.Respond(agreed);
    ASSERT_TRUE(response.ssid);
    // Each value becomes the smaller of the two offers: 65000 against 2048 gives 2048, and a
    // credit of 999 against 15 gives 15. Compression needs both sides, so the partner's offer
    // alone does not switch it on.
    EXPECT_EQ(response.ssid->bufferSize, 2048);
    EXPECT_EQ(response.ssid->credit, 15);
    EXPECT_FALSE(response.ssid->compression) << "this side cannot compress";
    EXPECT_TRUE(response.ssid->restart);
    EXPECT_EQ(response.ssid->password, "OWNPW");
    EXPECT_EQ(response.ssid->sendReceive, 'B') << "the answer still says what the partner may do";
    // Respond also writes the result back into the agreement. The receive-only restriction shows
    // up here as 'R', while the SSID that goes to the partner still carries 'B'.
    EXPECT_EQ(agreed.mode, 'R');
    EXPECT_EQ(agreed.bufferSize, 2048);
    EXPECT_FALSE(agreed.compression);
}

struct RefusedProposal {
    // Becomes the last part of the test's name, so it must be unique within the table and consist
    // of letters, digits and underscores only.
    const char* name;
    StartSession proposal;
    OwnTerms terms;
    AbortReason reason;
    EsidReason esid;
    // The level whose format the ESID is written in. It need not equal the negotiated level: the
    // row with level '4' on both sides expects '2'.
    char esidLevel;
};

class StartNegotiationRefuses : public testing::TestWithParam<RefusedProposal> {};

TEST_P(StartNegotiationRefuses, WithTheReasonAndTheFormatOfTheLowerLevel) {
    const RefusedProposal& refused = GetParam();
    StartNegotiation start("O0013OWN", Caps(true));
    Agreement agreed = start.TakeProposal(refused.proposal);
    start.Answer({.terms = refused.terms});
    const StartNegotiation::Response response = start.Respond(agreed);
    // A refusal is recognised by the missing SSID; the reason and ESID fields then say why.
    EXPECT_FALSE(response.ssid);
    EXPECT_EQ(response.reason, refused.reason);
    EXPECT_EQ(response.esid, refused.esid);
    EXPECT_EQ(response.esidLevel, refused.esidLevel);
}

// Each row breaks one rule. The same 'Y' gives different reasons: at level '5' the partner asks
// for authentication that this side did not set, while terms of level '1' bring the session below
// the level that can authenticate, so the parameters as a whole are incompatible. A credit of 0
// would never let the sender start, and 127 is one below the smallest buffer of 128 that OFTP
// allows.
INSTANTIATE_TEST_SUITE_P(Table, StartNegotiationRefuses,
                         testing::Values(RefusedProposal{"UnaskedAuthentication",
                                                         Ssid('5', 2048, 15, 'Y'),
                                                         {.level = '5'},
                                                         AbortReason::authentNotExpected,
                                                         EsidReason::AuthenticationIncompatible,
                                                         '5'},
                                         RefusedProposal{"AuthenticationAtALowerLevel",
                                                         Ssid('5', 2048, 15, 'Y'),
                                                         {.level = '1', .negotiable = true},
                                                         AbortReason::falseSSIDParams,
                                                         EsidReason::Incompatible,
                                                         '1'},
                                         RefusedProposal{"NoCredit",
                                                         Ssid('4', 2048, 0),
                                                         {.level = '4'},
                                                         AbortReason::falseSSIDParams,
                                                         EsidReason::Incompatible,
                                                         '2'},
                                         RefusedProposal{"TooSmallABuffer",
                                                         Ssid('5', 127, 15, 'N'),
                                                         {.level = '5'},
                                                         AbortReason::falseSSIDParams,
                                                         EsidReason::Incompatible,
                                                         '5'}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Answer {
    const char* name;
    StartSession answer;
    bool authentication; ///< this side demands it
    // Left empty, no check is installed and the terms alone decide; otherwise the installed check
    // returns this verdict.
    std::optional<SsidVerdict> check;
    bool accepted;
    EsidReason esid;
    AbortReason reason;
};

class StartNegotiationJudges : public testing::TestWithParam<Answer> {};

TEST_P(StartNegotiationJudges, TheRespondersAnswerAgainstTheProposalAndTheCheck) {
    const Answer& answer = GetParam();
    StartNegotiation start("O0013OWN", Caps(false));
    SsidCheck check;
    // Judge has to put the partner's password into the agreement before it calls the check, which
    // is what the expectation inside the lambda verifies. The lambda refers to locals of this
    // test, so the negotiation must not outlive them.
    if (answer.check)
        check = [&](const Agreement& agreed) {
            EXPECT_EQ(agreed.partnerPassword, "PARTNER");
            return *answer.check;
        };
    start.Demand("OWNPW", {.level = '5', .negotiable = true, .authentication = answer.authentication},
                 std::move(check));
    Agreement agreed;
    const StartSession own = start.Propose(agreed);
    EXPECT_EQ(own.authentication, answer.authentication ? 'Y' : 'N');
    EXPECT_FALSE(own.compression);

    StartSession theirs = answer.answer;
    // The helper switches compression on, but the proposal was made without it. Clearing it leaves
    // each row to be judged by its own difference.
    theirs.compression = false;
    const StartNegotiation::Verdict verdict = start.Judge(theirs, agreed, AbortReason::noAbort);
    EXPECT_EQ(verdict.accepted, answer.accepted);
    EXPECT_EQ(verdict.esid, answer.esid);
    EXPECT_EQ(verdict.reason, answer.reason);
    if (answer.check) {
        EXPECT_EQ(verdict.errorText, answer.check->errorText);
    }
    if (answer.accepted) {
        EXPECT_EQ(agreed.level, theirs.level);
    }
}

// The proposal stands at level '5', buffer 2048 and credit 15. An answer may go lower, so '4',
// 1024 and 7 are accepted, unless this side demands authentication, which level '4' cannot give.
// It may not go higher: a credit of 16 is refused. The password row has acceptable terms and fails
// only through the check, whose reasons and text must come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, StartNegotiationJudges,
    testing::Values(
        Answer{"ALowerLevel", Ssid('4', 1024, 7), false, {}, true, EsidReason::Normal, AbortReason::noAbort},
        Answer{"ALowerLevelThatCannotAuthenticate",
               Ssid('4', 1024, 7),
               true,
               {},
               false,
               EsidReason::Incompatible,
               AbortReason::authentExpected},
        Answer{"AWrongPassword", Ssid('5', 2048, 15, 'N'), false,
               SsidVerdict{EsidReason::InvalidPassword, AbortReason::falseSSIDParams_WrongPsw, "password"}, false,
               EsidReason::InvalidPassword, AbortReason::falseSSIDParams_WrongPsw},
        Answer{"AHigherCredit",
               Ssid('5', 2048, 16, 'N'),
               false,
               {},
               false,
               EsidReason::Incompatible,
               AbortReason::falseSSIDParams}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qx5::oftp
