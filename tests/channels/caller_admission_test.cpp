/*
 * Checks the delays that LoginThrottle gives after failed logins, on a clock that the test moves
 * by hand. The steps run in order against one throttle, which counts per address.
 */
#include "channels/login_throttle.h"

#include <gtest/gtest.h>
#include <vector>

namespace qx5 {
namespace {

using namespace std::chrono_literals;

TEST(LoginThrottle, EachFailureFromAnAddressWaitsTwiceAsLongUpToALimitAndASuccessForgetsThem) {
    TestClock clock{DateTime::From({2026, 3, 1})};
    LoginThrottle throttle;
    struct Step {
        const char* address;
        bool failed;
        Milliseconds delay; ///< of a failure
    };
    const std::vector<Step> steps{
        {"192.0.2.1", true, 1s},  {"192.0.2.1", true, 2s},  {"192.0.2.2", true, 1s},  {"192.0.2.1", true, 4s},
        {"192.0.2.1", true, 8s},  {"192.0.2.1", true, 16s}, {"192.0.2.1", true, 30s}, {"192.0.2.1", true, 30s},
        {"192.0.2.1", false, 0s}, {"192.0.2.1", true, 1s},  {"192.0.2.2", true, 2s},
    };
    for (const Step& step : steps) {
        if (step.failed)
            EXPECT_EQ(throttle.Failed(step.address), step.delay) << step.address;
        else
            throttle.Succeeded(step.address);
    }
    clock.Advance(LoginThrottle::kMemory + 1s);
    EXPECT_EQ(throttle.Failed("192.0.2.2"), 1s) << "a quarter of an hour forgets";
}

} // namespace
} // namespace qx5
