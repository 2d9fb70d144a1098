/*
 * Checks how a CallerCheck refuses a caller, makes it wait for its turn, and judges a called
 * partner's answer. The tests run over a fake line and a test clock, so no waiting takes real
 * time. Refusals are read back from callbacks registered with the Odette interface, and what goes
 * out on the wire from the line's list of sent blocks. The held logins go through Hold, then
 * AwaitTurn until the turn is ready, then TurnAway or LoggedIn, and their delays come from a login
 * throttle that outlives the single call.
 */
#include "oftp/session/caller_check.h"

#include "common/events/odette_interface.h"
#include "common/support/core_fixture.h"
#include "foundation/login_throttle.h"
#include "oftp/support/fake_line.h"
#include "oftp/support/machine_steps.h"
#include "platform/clock.h"
#include "platform/services.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using oftp::EsidReason;
using ::testing::HasSubstr;
using ::testing::Not;

// The callbacks write into told and screen through this. The registration is declared last, so it
// is destroyed before the vectors they fill.
class CallerCheckTest : public test::CoreTest {
protected:
    CallerCheckTest() {
        line.BeginConnection();
        TRegisterModule module;
        module.OnInternalError = [this](const InternalErrorInfo& e) { told.push_back(e); };
        module.OnWriteLn = [this](const std::string& text) { screen.push_back(text); };
        registration = OdetteInterface().RegisterModule(std::move(module));
    }

    test::FakeLine line{TL3Type::l3tTCPIP, true, {.ipAddress = "192.0.2.7"}};
    CallerCheck check{line};
    std::vector<InternalErrorInfo> told;
    std::vector<std::string> screen;
    ModuleRegistration registration;
};

TEST_F(CallerCheckTest, EachRefusalIsReportedWithItsReasonAndTheESIDCode) {
    struct Case {
        TFindASetResult result;
        int ssidMatches;
        InternalErrors code;
        std::string text;
        EsidReason reason;
        bool onScreen; ///< at the operation log's default message level
    };
    // The text is the message's parts joined by "|". A wrong password with one SSID match gives
    // just "Plant"; with two matches it gives "Plant|", an extra empty part, and also reaches the
    // screen. For the unknown ID, the 11 characters of O0013CALLER are followed by 14 two-byte
    // fillers, which shows the field at 25 characters.
    const std::vector<Case> cases{
        {TFindASetResult::fasWrongNumber, 1, InternalErrors::WrongNumber, "Plant|192.0.2.7",
         EsidReason::LocalEmergencyCloseDown, false},
        {TFindASetResult::fasSenderOnly, 1, InternalErrors::SenderOnlyError, "Plant", EsidReason::UserCodeNotKnown,
         false},
        {TFindASetResult::fasWrongPW, 1, InternalErrors::WrongPassword, "Plant", EsidReason::InvalidPassword, false},
        {TFindASetResult::fasWrongPW, 2, InternalErrors::WrongPassword, "Plant|", EsidReason::InvalidPassword, true},
        {TFindASetResult::fasPartnerDisabled, 1, InternalErrors::PartnerDisabled, "Plant", EsidReason::UserCodeNotKnown,
         false},
        {TFindASetResult::fasNotFound, 0, InternalErrors::WrongOdetteID,
         "\"O0013CALLER\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7"
         "\xC2\xB7\xC2\xB7\"||\"\"",
         EsidReason::UserCodeNotKnown, false},
    };
    for (const Case& c : cases) {
        CallerLookup found;
        found.result = c.result;
        found.partner = "Plant";
        found.ssidMatches = c.ssidMatches;
        check.Refuse(found, "O0013CALLER");
        // The reports are looked at only after the pending events have run. One CallerCheck serves
        // all the cases, so both lists are emptied at the end of the round to keep the counts per
        // case.
        ProcessEvents();
        ASSERT_EQ(told.size(), 1u) << int(c.result);
        EXPECT_EQ(told[0].code, c.code) << int(c.result);
        EXPECT_EQ(told[0].parts.Joined(), c.text) << int(c.result);
        EXPECT_EQ(check.Refusal(), c.reason) << int(c.result);
        EXPECT_EQ(screen.size(), c.onScreen ? 1u : 0u) << int(c.result);
        told.clear();
        screen.clear();
    }
}

/// A caller from 192.0.2.7 whose SSID has come, and the login throttle of the program.
class HeldCaller : public CallerCheckTest {
protected:
    HeldCaller() {
        // Shorter than the 4 s delay that three failures bring, so a hold can outlast it. It must
        // be set before Call, which hands caps to the machine.
        caps.timeOut = 2;
        Call();
    }
    /// The caller's SSID arrives (again, on a line of its own).
    void Call() {
        // The line is replaced first, because the new machine and the new check are both bound to
        // it.
        caller.emplace(TL3Type::l3tTCPIP, true, NetWorkParams{.ipAddress = "192.0.2.7"});
        machine = OdetteObj::InitPassive(*caller, "O0013CALLED", caps);
        test::Ask(*machine, oftp::Poll{});
        // A level 5 SSID: the ID in 25 columns, the password PW in 8, buffer size 02048, both
        // directions, compression and restart on, special logic off, credit 010, no
        // authentication.
        caller->Receive("X5O0013CALLER              PW      02048BYYN010N            \r");
        ASSERT_TRUE(oftp::Is<oftp::ConnectIndication>(machine->Handle(oftp::Poll{})));
        // Drops what the opening of the session sent, so that sent holds only the answer to the
        // login.
        caller->sent.clear();
        check.emplace(*caller);
    }
    /// A wrong password from the caller's address, judged at once.
    void FailOnce() {
        LoginThrottle::Attempt attempt = throttle.Arrive("192.0.2.7");
        // Holds only when the address has no wait left, so a test must first advance the clock
        // past the delay of the previous failure.
        ASSERT_FALSE(attempt.Due());
        attempt.Failed();
    }

    TestClock clock{Now()};
    LoginThrottle& throttle = *FindLoginThrottle();
    TOdetCaps caps;
    std::optional<test::FakeLine> caller;
    std::unique_ptr<OdetteObj> machine;
    std::optional<CallerCheck> check;
    const CallerLookup wrongPassword{.result = TFindASetResult::fasWrongPW, .partner = "Plant", .ssidMatches = 1};
};

TEST_F(HeldCaller, ALoginFromAnAddressThatFailedWaitsOutlastingTheTimeOutAndIsJudgedWhenItsTurnComes) {
    for (const bool blocksFree : {true, false}) {
        SCOPED_TRACE(blocksFree ? "sent" : "no block");
        Call();
        // The delay doubles with the failures: 1 s after the first, 2 s after the second, 4 s
        // after the third. The clock advances by just these amounts so that FailOnce is judged at
        // once.
        FailOnce();
        clock.Advance(std::chrono::seconds(1));
        FailOnce();
        clock.Advance(std::chrono::seconds(2));
        FailOnce(); // the next turn comes 4 s later

        CallerCheck::Waited waited = check->Hold(*machine, caps.timeOut);
        EXPECT_FALSE(waited.ready || waited.sent || waited.callerGone || waited.unsent);
        EXPECT_EQ(check->Due(), SteadyNow() + std::chrono::seconds(4));
        // Three of the four seconds: past the time-out of 2, but still before the turn.
        clock.Advance(std::chrono::seconds(3));
        waited = check->AwaitTurn(*machine);
        EXPECT_FALSE(waited.callerGone) << "the time-out waits as long as the turn";
        EXPECT_FALSE(waited.ready);
        EXPECT_TRUE(caller->sent.empty()) << "nothing is answered before the turn";

        clock.Advance(std::chrono::seconds(1));
        waited = check->AwaitTurn(*machine);
        ASSERT_TRUE(waited.ready);
        std::vector<PooledBlock> held;
        // An empty block ends the loop, so with blocksFree nothing is taken. Otherwise the pool is
        // drained, and held keeps the blocks until the round ends, leaving TurnAway none to send
        // with.
        while (PooledBlock block = blocksFree ? PooledBlock() : caller->GetMem())
            held.push_back(std::move(block));
        waited = check->TurnAway(*machine, wrongPassword);
        EXPECT_EQ(waited.sent, blocksFree);
        if (blocksFree) {
            ASSERT_EQ(caller->sent.size(), 1u);
            // F is the ESID command and 04 its reason for an invalid password.
            EXPECT_EQ(caller->sent.back().substr(0, 3), "F04") << "the reason stays that of the RFC";
        } else {
            ASSERT_TRUE(waited.unsent);
            EXPECT_EQ(waited.unsent->reason, AbortReason::netError);
            EXPECT_TRUE(caller->sent.empty());
        }
        ProcessEvents();
        // Outlasts the throttle's memory, so the next round starts without failures; otherwise its
        // first FailOnce would find a wait.
        clock.Advance(LoginThrottle::kMemory + std::chrono::seconds(1));
    }
}

TEST_F(HeldCaller, TheRightPasswordWaitsItsTurnTooAndForgivesTheAddress) {
    FailOnce();
    EXPECT_FALSE(check->Hold(*machine, caps.timeOut).ready);
    clock.Advance(std::chrono::seconds(1));
    ASSERT_TRUE(check->AwaitTurn(*machine).ready);
    check->LoggedIn();
    // A new call straight after the success, with the clock unmoved: a remembered failure would
    // still make it wait.
    Call();
    EXPECT_TRUE(check->Hold(*machine, caps.timeOut).ready) << "a success forgets the failures";
}

TEST_F(HeldCaller, AThousandWrongPasswordsFromOneAddressTakeHoursByTheClock) {
    const SteadyTime begin = SteadyNow();
    for (int i = 0; i < 1000; ++i) {
        Call();
        CallerCheck::Waited waited = check->Hold(*machine, caps.timeOut);
        while (!waited.ready) {
            ASSERT_FALSE(waited.sent || waited.callerGone || waited.unsent);
            // Rounded up, since rounding down could stop the clock just short of the turn.
            clock.Advance(std::chrono::ceil<Milliseconds>(check->Due() - SteadyNow()));
            waited = check->AwaitTurn(*machine);
        }
        // Nothing else reports a failure here, so the growing delays rest on TurnAway counting the
        // wrong password.
        ASSERT_TRUE(check->TurnAway(*machine, wrongPassword).sent);
        ProcessEvents();
    }
    // One hour over 1000 attempts is 3.6 s on average, so the delay must not stay at its first
    // steps.
    EXPECT_GE(SteadyNow() - begin, std::chrono::hours(1));
}

TEST_F(CallerCheckTest, TheCalledPartnersAnswerMustNameItsIdAndPasswordAndNoPasswordIsTold) {
    oftp::Agreement answer;
    answer.partnerId = "O0013REMOTE   ";
    answer.partnerPassword = "SECRET  ";
    EXPECT_EQ(CallerCheck::CheckAnswer(answer, "O0013REMOTE", "SECRET").esid, EsidReason::Normal);
    // The first character (the ID's kind) and trailing blanks do not count.
    EXPECT_EQ(CallerCheck::CheckAnswer(answer, "X0013REMOTE ", "SECRET").esid, EsidReason::Normal);

    const oftp::SsidVerdict otherId = CallerCheck::CheckAnswer(answer, "O0013OTHER", "SECRET");
    EXPECT_EQ(otherId.esid, EsidReason::UserCodeNotKnown);
    EXPECT_EQ(otherId.reason, AbortReason::falseSSIDParams_WrongSSID);
    // The ID received comes first, with its trailing blanks kept, then the one expected.
    EXPECT_EQ(otherId.errorText.Joined(), "O0013REMOTE   |O0013OTHER");

    const oftp::SsidVerdict otherPassword = CallerCheck::CheckAnswer(answer, "O0013REMOTE", "WRONGPW");
    EXPECT_EQ(otherPassword.esid, EsidReason::InvalidPassword);
    EXPECT_EQ(otherPassword.reason, AbortReason::falseSSIDParams_WrongPsw);
    // Neither the password received nor the one expected may show up in the text.
    EXPECT_THAT(otherPassword.errorText.Joined(), Not(HasSubstr("SECRET")));
    EXPECT_THAT(otherPassword.errorText.Joined(), Not(HasSubstr("WRONGPW")));
}

} // namespace
} // namespace qx5
