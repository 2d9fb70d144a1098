/*
 * Polls a condition every two milliseconds until it holds or the time is up.
 */
#include "support/wait.h"

#include <thread>

namespace qx5::test {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition comes before the clock, so it is asked at least once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace qx5::test
