/*
 * Gives the system, steady and coarse steady time, or, while a TestClock lives, the two shared
 * test times that only its methods move, so that code in every thread sees the same halted clock.
 */
#include "platform/clock.h"

#include <atomic>

#include <time.h>

namespace qx5 {
namespace {

std::atomic<bool> replaced = false;
std::atomic<SystemTime> testSystemTime;
std::atomic<SteadyTime> testSteadyTime;

} // namespace

DateTime Now() {
    return DateTime::FromSystem(SystemNow());
}

SystemTime SystemNow() {
    return replaced ? testSystemTime.load() : std::chrono::system_clock::now();
}

SteadyTime SteadyNow() {
    return replaced ? testSteadyTime.load() : std::chrono::steady_clock::now();
}

SteadyTime CoarseSteadyNow() {
    if (replaced)
        return testSteadyTime.load();
    // The same clock as steady_clock's, to the kernel's last tick.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return SteadyTime(std::chrono::duration_cast<SteadyTime::duration>(std::chrono::seconds(now.tv_sec) +
                                                                       std::chrono::nanoseconds(now.tv_nsec)));
}

TestClock::TestClock(DateTime start) {
    Set(start);
    testSteadyTime = std::chrono::steady_clock::now();
    // Switched on last, so that a thread which sees the switch finds both test times filled in and
    // not their initial values.
    replaced = true;
}

TestClock::~TestClock() {
    replaced = false;
}

void TestClock::Advance(Milliseconds span) {
    testSystemTime = testSystemTime.load() + span;
    testSteadyTime = testSteadyTime.load() + span;
}

void TestClock::Set(DateTime time) {
    testSystemTime = time.ToSystem();
}

} // namespace qx5
