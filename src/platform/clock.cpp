#include "platform/clock.h"

#include <atomic>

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

TestClock::TestClock(DateTime start) {
    Set(start);
    testSteadyTime = std::chrono::steady_clock::now();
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
