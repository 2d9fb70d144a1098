/*
 * Checks that the status monitor follows what is posted on the bus, and that it can tell how long
 * the main thread has been silent.
 */
#include "channels/status_monitor.h"
#include "common/support/core_fixture.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using StatusMonitorTest = test::CoreTest;

TEST_F(StatusMonitorTest, KeepsTheLastStateAndTheLastReason) {
    RegisterStatusMonitor(GetServices(), true);
    // The second report brings an empty reason, which replaces state and port but must not wipe
    // the earlier text.
    OdetteInterface().ListenStateChanged(TL3Type::l3tTLS, TListenState::lsError, "no certificate", 1, 0);
    OdetteInterface().ListenStateChanged(TL3Type::l3tTLS, TListenState::lsListening, "", 0, 6619);
    ProcessEvents();
    const TL3HandlerStatus tls = QX5Monitor().GetL3HandlerStatus(TL3Type::l3tTLS);
    EXPECT_EQ(tls.listenState, TListenState::lsListening);
    EXPECT_EQ(tls.listenPort, 6619);
    EXPECT_EQ(tls.listenError, "no certificate");
    EXPECT_EQ(QX5Monitor().GetL3HandlerStatus(TL3Type::l3tAS2).listenState, TListenState::lsUnknown);
}

TEST_F(StatusMonitorTest, ShowsABlockedMainThreadAndTheUptime) {
    const DateTime start = DateTime::From({2025, 1, 10});
    TestClock clock(start);
    RegisterStatusMonitor(GetServices(), true);
    clock.Advance(59s);
    EXPECT_EQ(QX5Monitor().GetLastMainPing(), 59s);
    EXPECT_EQ(TUptime(start).ToString(), "00:00:59");
    // Takes effect without ProcessEvents, so the silence ends at once.
    OdetteInterface().TimerEvent();
    EXPECT_EQ(QX5Monitor().GetLastMainPing(), 0s);
    clock.Advance(26h + 2min + 5s);
    // 59 s and 26:02:05 add up to 26:03:04, shown as 1 day and 2:03:04.
    EXPECT_EQ(TUptime(start).ToString(), "1:02:03:04");
}

} // namespace
} // namespace qx5
