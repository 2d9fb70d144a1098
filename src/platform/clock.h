#pragma once

#include "platform/date_time.h"

#include <chrono>

namespace qx5 {

/// A moment of the clock that is never put back: for deadlines and intervals.
using SteadyTime = std::chrono::steady_clock::time_point;

/// All time comes from these, so that a test can replace it.
DateTime Now();
SystemTime SystemNow();
SteadyTime SteadyNow();
/// The steady clock as of its last tick (a few milliseconds behind at most), read without asking the hardware: for
/// deadlines of seconds that are restarted and checked on every step of a busy loop.
SteadyTime CoarseSteadyNow();

/// While it lives, time stands still for the whole process, and only the test moves it.
/// Threads that wait for a deadline notice a move when their longest wait ends.
class TestClock {
public:
    explicit TestClock(DateTime start);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    /// Lets time pass.
    void Advance(Milliseconds span);
    /// Sets the wall clock, as an administrator would; steady time stays.
    void Set(DateTime time);
};

} // namespace qx5
