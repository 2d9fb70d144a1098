/*
 * Checks how a session's end and a transfer's progress become events for whoever registered with
 * the engine. The fixture's handlers store what arrives in `told` and `progress`; a test calls the
 * report, runs ProcessEvents so that waiting events are delivered, and then compares. The text and
 * number of an end depend on the reason given, on the error that the fake line holds and on
 * whether the listener was idle.
 */
#include "oftp/session/session_report.h"

#include "common/events/odette_interface.h"
#include "common/support/core_fixture.h"
#include "jobs/files/file_list.h"
#include "oftp/session/error_specifiers.h"
#include "oftp/support/fake_line.h"
#include "platform/clock.h"

#include <gmock/gmock.h>

#include <cerrno>

namespace qx5 {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

/// A report on a fake line, with what reached the engine's events.
class SessionReportTest : public test::CoreTest {
protected:
    SessionReportTest() {
        line.BeginConnection();
        TRegisterModule module;
        module.OnExternalError = [this](const ExternalErrorInfo& e) { told.push_back(e); };
        module.OnTransmission = [this](std::int64_t bytes) { progress.push_back(bytes); };
        registration = OdetteInterface().RegisterModule(std::move(module));
    }

    // Hands back the events of this one end and leaves `told` empty for the next. It goes through
    // the fixture's `report`, so what that report remembers carries over from call to call.
    std::vector<ExternalErrorInfo> Tell(const oftp::SessionEnd& end, bool idleListener = false) {
        report.Ended(end, {*machine, nullptr, outgoing, idleListener});
        ProcessEvents();
        return std::exchange(told, {});
    }

    test::FakeLine line;
    std::unique_ptr<OdetteObj> machine = OdetteObj::InitPassive(line, "O0013HOME", {});
    TFileList outgoing;
    SessionReport report{line};
    std::vector<ExternalErrorInfo> told;
    std::vector<std::int64_t> progress;
    // Declared last and so destroyed first, before the vectors that its handlers write to.
    ModuleRegistration registration;
};

TEST_F(SessionReportTest, EachWayOfEndingIsToldWithItsKindAndNumber) {
    struct Case {
        const char* name;
        AbortReason reason;
        std::int32_t lineError;
        bool idleListener;
        const char* startsWith;
        const char* status;
        int number;
    };
    // The two drops while listening differ in the line's error alone: with 0 the text speaks of
    // the protocol and the number is -1, with ECONNRESET the line's error decides both.
    const std::vector<Case> cases{
        {"a broken connection", AbortReason::netError, ECONNRESET, false, "TCP/IP error: ", oftp::kConnectionBroke,
         ECONNRESET},
        {"no connection", AbortReason::noConnection, 0, false, "Canceled: ", oftp::kLocalError, 0},
        {"a drop while listening, nothing owed", AbortReason::disconnectedData, 0, true,
         "Possible protocol violation: ", oftp::kConnectionBroke, -1},
        {"a drop with an error while listening", AbortReason::disconnectedData, ECONNRESET, true,
         "TCP/IP error: ", oftp::kConnectionBroke, ECONNRESET},
        {"a signing failure without security", AbortReason::xERPSigningError, 0, false,
         "An unkown error occurred while signing EERP/NERP", oftp::kLocalError, 0},
    };
    for (const Case& c : cases) {
        // A report remembers what it told, as the time-out test shows, so each case gets its own.
        SessionReport fresh{line};
        line.FailWith(c.lineError);
        fresh.Ended({.reason = c.reason}, {*machine, nullptr, outgoing, c.idleListener});
        ProcessEvents();
        ASSERT_EQ(told.size(), 1u) << c.name;
        EXPECT_THAT(told[0].text, StartsWith(c.startsWith)) << c.name;
        EXPECT_EQ(told[0].specifier, c.status) << c.name;
        EXPECT_EQ(told[0].number, c.number) << c.name;
        EXPECT_EQ(told[0].reason, c.reason) << c.name;
        told.clear();
    }
    line.FailWith(0);
    EXPECT_THAT(Tell({.reason = AbortReason::disconnectedData}, true).at(0).text,
                HasSubstr("All outgoing files have been processed."));
}

TEST_F(SessionReportTest, ATimeOutIsToldOnceAndAnEndWithoutAFaultNotAtAll) {
    const oftp::SessionEnd timeout{.reason = AbortReason::timeout,
                                   .reasonCode = oftp::EsidReason::CommandNotRecognised};
    // Both calls use the same report, so the silence of the second comes from its memory of the
    // first.
    EXPECT_EQ(Tell(timeout).size(), 1u);
    EXPECT_TRUE(Tell(timeout).empty());
    EXPECT_TRUE(Tell({.reason = AbortReason::noAbort}).empty());
}

TEST_F(SessionReportTest, ProgressIsToldAtMostEveryIntervalButTheLastAlways) {
    // 10 goes as the first figure, 20 falls within the interval and is dropped, 30 is the last and
    // goes regardless, and 40 goes since a whole interval has passed.
    TestClock clock(Now());
    // The screens see only the newest figure of those waiting: each is taken before the next.
    const auto progressOf = [&](std::int64_t bytes, bool final = false) {
        report.Progress(bytes, final);
        ProcessEvents();
    };
    progressOf(10);
    progressOf(20);
    progressOf(30, true);
    clock.Advance(SessionReport::kProgressInterval);
    progressOf(40);
    EXPECT_EQ(progress, (std::vector<std::int64_t>{10, 30, 40}));
}

} // namespace
} // namespace qx5
