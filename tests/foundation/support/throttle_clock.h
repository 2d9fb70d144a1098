#pragma once

#include "foundation/login_throttle.h"
#include "platform/clock.h"

#include <atomic>
#include <thread>

namespace qx5::test {

/// Moves the test clock on to each turn that a login waits for, so that logins held back by the throttle go on at
/// once in real time; `Moved` tells how much time their delays took by the clock.
class ThrottleClock {
public:
    ThrottleClock(TestClock& clock, LoginThrottle& throttle);
    ~ThrottleClock();
    ThrottleClock(const ThrottleClock&) = delete;
    ThrottleClock& operator=(const ThrottleClock&) = delete;

    Milliseconds Moved() const { return Milliseconds(moved_.load()); }

private:
    std::atomic<Milliseconds::rep> moved_ = 0;
    std::jthread thread_;
};

} // namespace qx5::test
