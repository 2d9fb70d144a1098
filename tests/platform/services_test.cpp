/*
 * Shows that services end in the reverse of the order they were added: a later service's
 * destructor writes through an earlier one into a string that outlives both.
 */
#include "platform/services.h"

#include <gtest/gtest.h>

namespace qx5 {
namespace {

struct Log {
    std::string& text;
};

struct Worker {
    ~Worker() { Service<Log>().text += "worker ended"; }
};

TEST(Services, LaterOnesEndFirstAndMayUseEarlierOnes) {
    std::string text;
    {
        Services services;
        services.Add<Log>(text);
        services.Add<Worker>();
        EXPECT_THROW(services.Add<Log>(text), std::logic_error);
    }
    EXPECT_EQ(text, "worker ended");
    EXPECT_EQ(FindService<Log>(), nullptr);
    EXPECT_THROW(Service<Log>(), std::logic_error);
}

} // namespace
} // namespace qx5
