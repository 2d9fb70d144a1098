/*
 * Checks that WriteBehind writes buffers in order while its caller goes on, limits how many wait,
 * hands used buffers back and reports failures. GatedWrites supplies the write call and holds it
 * at a gate, so a test can look at the state while a write is stuck, then open the gate and
 * compare the text gathered.
 */
#include "platform/write_behind.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace qx5 {
namespace {

/// Writes into `written`, each write once the gate has been opened.
class GatedWrites {
public:
    // The call keeps a pointer to this object, so the object must be declared before the
    // WriteBehind that uses it: that one's destructor still writes.
    WriteBehind::WriteCall Call() {
        return [this](BytesView data) {
            // A second set_value on the same promise would throw, and this runs for every write.
            std::call_once(begun_, [this] { began_.set_value(); });
            gate_.wait();
            // Locked only after the gate, or Written() would block while a write is held there.
            const std::lock_guard lock(mutex_);
            if (data == "fails")
                throw std::runtime_error("disk full");
            written_ += std::string(data) + "|";
        };
    }
    void Open() { opened_.set_value(); }
    /// Returns once the first write has begun.
    void WaitForBegun() { began_.get_future().wait(); }
    std::string Written() {
        const std::lock_guard lock(mutex_);
        return written_;
    }

private:
    std::once_flag begun_;
    // A promise takes one value and gives out one future, so WaitForBegun and Open may each be
    // called only once per object.
    std::promise<void> began_;
    std::promise<void> opened_;
    // Made from opened_, so it must stay declared after it.
    std::shared_future<void> gate_ = opened_.get_future().share();
    std::mutex mutex_;
    std::string written_;
};

TEST(WriteBehind, WritesInTheOrderHandedOverWhileTheHanderGoesOnAndReturnsBuffersEmpty) {
    GatedWrites writes;
    WriteBehind behind(writes.Call());
    // Those handed over while one is being written wait without holding up the hander.
    EXPECT_TRUE(behind.Write("block 0").empty());
    // Block 0 must have left the queue before the rest are counted: blocks 1 to 4 then fill all
    // places, and "last" finds none.
    writes.WaitForBegun();
    for (std::size_t i = 1; i <= WriteBehind::kMostWaiting; ++i)
        EXPECT_TRUE(behind.Write("block " + std::to_string(i)).empty());
    EXPECT_EQ(writes.Written(), "");
    // The next waits for room.
    auto more = std::async(std::launch::async, [&] { return behind.Write("last"); });
    writes.Open();
    EXPECT_TRUE(more.get().empty());
    behind.Drain();
    EXPECT_EQ(writes.Written(), "block 0|block 1|block 2|block 3|block 4|last|");
    EXPECT_FALSE(behind.Failed());
    // A buffer written before comes back, emptied, to gather the next.
    Bytes large(100'000, 'x');
    const char* room = large.data();
    behind.Write(std::move(large));
    // Without this, the buffer could still be with the writer when the next Write looks for one to
    // return.
    behind.Drain();
    const Bytes again = behind.Write("after");
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(again.data(), room);
}

TEST(WriteBehind, AFailedWriteDropsWhatFollowsAndEveryDrainReportsIt) {
    GatedWrites writes;
    WriteBehind behind(writes.Call());
    behind.Write("first");
    behind.Write("fails");
    behind.Write("dropped");
    writes.Open();
    EXPECT_THROW(behind.Drain(), std::runtime_error);
    EXPECT_TRUE(behind.Failed());
    behind.Write("after");
    EXPECT_THROW(behind.Drain(), std::runtime_error);
    EXPECT_EQ(writes.Written(), "first|");
}

TEST(WriteBehind, WhatWaitsIsWrittenBeforeItGoesAndNothingHandedOverDrainsAtOnce) {
    GatedWrites writes;
    writes.Open();
    {
        WriteBehind unused(writes.Call());
        unused.Drain();
    }
    {
        WriteBehind behind(writes.Call());
        behind.Write("one");
        behind.Write("two");
    }
    EXPECT_EQ(writes.Written(), "one|two|");
}

} // namespace
} // namespace qx5
