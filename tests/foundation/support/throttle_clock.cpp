/*
 * Runs a thread that moves the test clock on to the throttle's next turn and then wakes the
 * throttle.
 */
#include "foundation/support/throttle_clock.h"

namespace qx5::test {

ThrottleClock::ThrottleClock(TestClock& clock, LoginThrottle& throttle)
    : thread_([this, &clock, &throttle](std::stop_token stop) {
          while (!stop.stop_requested()) {
              const std::optional<SteadyTime> turn = throttle.NextTurn();
              const SteadyTime now = SteadyNow();
              if (!turn || *turn <= now) {
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
                  continue;
              }
              // Rounded up, since a turn 0.4 ms away would otherwise give a step of 0 and the
              // clock would never reach it.
              const auto step = std::chrono::ceil<Milliseconds>(*turn - now);
              clock.Advance(step);
              moved_ += step.count();
              throttle.Wake();
          }
      }) {}

ThrottleClock::~ThrottleClock() {
    thread_.request_stop();
}

} // namespace qx5::test
