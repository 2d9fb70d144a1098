/*
 * Runs EngineHost inside the test process and checks how it reacts to a failing start step and to
 * partners' receipts. ProcessEvents comes before the checks, since the host's reactions may still
 * be waiting as events.
 */
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "programs/qx5/engine_host.h"
#include "programs/qx5/instance_manager.h"

namespace qx5 {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

class EngineHostTest : public test::CoreTest {
protected:
    EngineHostTest() { GetServices().Add<TInstanceManager>(CommandLine{"-WinSrvc"}); }
};

TEST_F(EngineHostTest, AFailureAfterTheSettingsAreLoadedEndsTheProgramAndStopsWhatRuns) {
    using enum TZazadiZAInitState;
    bool stopped = false;
    OdetteInit().RegisterInitProc("Early", oisBeforeRegLoaded, StartAndStop({}, [&] { stopped = true; }));
    // The last argument marks the step as vital: its exception leads to a quit request with
    // EXIT_FAILURE, while Start itself still returns true.
    OdetteInit().RegisterInitProc("Vital", oisRegLoaded, StartAndStop([] { throw Exception("no luck"); }), {}, oisNone,
                                  true);
    EngineHost host;
    ASSERT_TRUE(host.Start());
    ProcessEvents();
    EXPECT_EQ(MainThread().QuitRequested(), EXIT_FAILURE);
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("no luck")));
    host.Stop();
    EXPECT_TRUE(stopped);
}

TEST_F(EngineHostTest, AReplacedCertificateGoesOnlyWithTheLastPartnersReceipt) {
    int acknowledged = 0;
    EngineHost host({.onReplacementsAcknowledged = [&] { ++acknowledged; }});
    ASSERT_TRUE(host.Start());
    Settings().Set(kReplaceJobs, "5,7");
    TOdetteInterface& bus = OdetteInterface();
    const ConnectionId line = bus.BeginConnection({});

    bus.ReceivingEERP(line, {.fileId = 5});
    // File 6 is not in the list "5,7", so its receipt changes nothing; only 5 is struck off.
    bus.ReceivingEERP(line, {.fileId = 6});
    ProcessEvents();
    EXPECT_EQ(Settings().Get(kReplaceJobs), "7");
    EXPECT_EQ(acknowledged, 0);

    bus.ReceivingNERP(line, {.fileId = 7});
    bus.ReceivingEERP(line, {.fileId = 7});
    ProcessEvents();
    // After both answers for 7 the list is empty, and the callback has run once, not once per
    // answer.
    EXPECT_EQ(Settings().Get(kReplaceJobs), "");
    EXPECT_EQ(acknowledged, 1);
    host.Stop();
}

} // namespace
} // namespace qx5
