#include "oftp/session/caller_check.h"

#include "channels/login_throttle.h"
#include "common/events/odette_interface.h"
#include "common/support/core_fixture.h"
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
        // Without a login throttle the refusal goes at once.
        EXPECT_EQ(check.Refuse(found, "O0013CALLER"), Milliseconds(0));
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

TEST_F(CallerCheckTest, ADelayedRefusalOutlastsTheTimeOutAndItsEsidGoesWhenDueOrEndsTheSessionWhenItCannot) {
    for (const bool blocksFree : {true, false}) {
        SCOPED_TRACE(blocksFree ? "sent" : "no block");
        TestClock clock(Now());
        Services services;
        LoginThrottle& throttle = services.Add<LoginThrottle>();
        throttle.Failed("192.0.2.7");
        throttle.Failed("192.0.2.7"); // the third refusal waits 4 s
        test::FakeLine caller{TL3Type::l3tTCPIP, true, {.ipAddress = "192.0.2.7"}};
        CallerCheck refusing{caller};
        TOdetCaps caps;
        caps.timeOut = 2;
        auto machine = OdetteObj::InitPassive(caller, "O0013CALLED", caps);
        test::Ask(*machine, oftp::Poll{});
        caller.Receive("X5O0013CALLER              PW      02048BYYN010N            \r");
        ASSERT_TRUE(oftp::Is<oftp::ConnectIndication>(machine->Handle(oftp::Poll{})));
        caller.sent.clear();

        CallerCheck::Waited waited = refusing.TurnAway(*machine, CallerLookup{}, caps.timeOut);
        EXPECT_FALSE(waited.sent || waited.callerGone || waited.unsent);
        clock.Advance(std::chrono::seconds(3));
        waited = refusing.AwaitRefusal(*machine);
        EXPECT_FALSE(waited.callerGone) << "the time-out waits as long as the refusal";
        EXPECT_FALSE(waited.sent);
        EXPECT_TRUE(caller.sent.empty());

        std::vector<PooledBlock> held;
        while (PooledBlock block = blocksFree ? PooledBlock() : caller.GetMem())
            held.push_back(std::move(block));
        clock.Advance(std::chrono::seconds(2));
        waited = refusing.AwaitRefusal(*machine);
        EXPECT_EQ(waited.sent, blocksFree);
        if (blocksFree) {
            ASSERT_EQ(caller.sent.size(), 1u);
            EXPECT_EQ(caller.sent.back().substr(0, 3), "F03");
        } else {
            ASSERT_TRUE(waited.unsent);
            EXPECT_EQ(waited.unsent->reason, AbortReason::netError);
            EXPECT_TRUE(caller.sent.empty());
        }
        ProcessEvents();
    }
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
    EXPECT_EQ(otherId.errorText.Joined(), "O0013REMOTE   |O0013OTHER");

    const oftp::SsidVerdict otherPassword = CallerCheck::CheckAnswer(answer, "O0013REMOTE", "WRONGPW");
    EXPECT_EQ(otherPassword.esid, EsidReason::InvalidPassword);
    EXPECT_EQ(otherPassword.reason, AbortReason::falseSSIDParams_WrongPsw);
    EXPECT_THAT(otherPassword.errorText.Joined(), Not(HasSubstr("SECRET")));
    EXPECT_THAT(otherPassword.errorText.Joined(), Not(HasSubstr("WRONGPW")));
}

} // namespace
} // namespace qx5
