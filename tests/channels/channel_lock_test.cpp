/*
 * Checks that ChannelLock throws when its owner takes it again, and that a stop token ends the
 * wait of another thread. Waiting calls run through std::async, so the test's thread stays the
 * owner and reads each answer from a future.
 */
#include "channels/channel_lock.h"
#include "support/wait.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace qx5::test {
namespace {

TEST(ChannelLock, ATakingTwiceByOneThreadIsRefusedInsteadOfHanging) {
    ChannelLock lock;
    std::unique_lock held(lock);
    EXPECT_THROW(lock.lock(), std::logic_error);
    EXPECT_THROW(static_cast<void>(lock.LockUnlessStopped(std::stop_source().get_token())), std::logic_error);
    EXPECT_NO_THROW(ChannelLockHeld{held});
    held.unlock();
    EXPECT_THROW(ChannelLockHeld{held}, std::logic_error) << "a guard that no longer holds it shows nothing";
    // Another thread waits for it instead of being refused.
    held.lock();
    std::stop_source stop;
    auto other = std::async(std::launch::async, [&] { return lock.LockUnlessStopped(stop.get_token()); });
    // The lock is still held here, so the answer is false whether the stop comes before or during
    // the wait.
    stop.request_stop();
    EXPECT_FALSE(other.get());
}

TEST(ChannelLock, AWaiterGetsTheLockWhenItIsFreedAndGivesUpWhenAskedToStop) {
    ChannelLock lock;
    std::stop_source stopGiver;
    std::stop_source stopTaker;
    std::atomic<int> waiting = 0;
    std::unique_lock held(lock);
    // One listener is asked to stop while the lock is held; the other gets it once it is freed.
    auto giver = std::async(std::launch::async, [&] {
        ++waiting;
        return lock.LockUnlessStopped(stopGiver.get_token());
    });
    auto taker = std::async(std::launch::async, [&] {
        ++waiting;
        // The result is a plain bool, so a thread that gets true has to unlock by itself.
        const bool taken = lock.LockUnlessStopped(stopTaker.get_token());
        if (taken)
            lock.unlock();
        return taken;
    });
    // Both threads have started by now but need not be blocked yet. The results hold either way,
    // since the lock is not freed until giver has answered.
    ASSERT_TRUE(WaitUntil([&] { return waiting == 2; }));
    stopGiver.request_stop();
    EXPECT_FALSE(giver.get()) << "a stop ends the wait, the lock still held";
    held.unlock();
    EXPECT_TRUE(taker.get());
    // Had taker kept the lock, this call would wait without end, as nobody requests its stop.
    EXPECT_TRUE(std::async(std::launch::async,
                           [&] {
                               const bool taken = lock.LockUnlessStopped(std::stop_source().get_token());
                               if (taken)
                                   lock.unlock();
                               return taken;
                           })
                    .get())
        << "free again";
}

} // namespace
} // namespace qx5::test
