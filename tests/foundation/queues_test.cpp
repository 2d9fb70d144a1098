/*
 * Tests the queues, the task lane, the timers and the gate that pass work between threads, and the
 * queue that keeps its items in a file. Time comes from a test clock where timers are concerned,
 * while WaitUntil bridges the real delay until another thread has acted. Results are read once the
 * writing thread has been joined or are held in atomics. For the file queue the tests compare the
 * exact bytes left on disk, also after damage and failed writes.
 */
#include "foundation/item_queue.h"
#include "foundation/message_queue.h"
#include "foundation/notify_queue.h"
#include "foundation/numbers.h"
#include "foundation/register.h"
#include "foundation/task_lane.h"
#include "foundation/timer.h"
#include "foundation/turn_gate.h"
#include "platform/error.h"
#include "support/files.h"
#include "support/full_disk.h"
#include "support/wait.h"

#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <thread>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;

struct Entry {
    int number;

    AnsiString ToFileLine() const { return IntToAnsi(number); }
    // A line that is not a number gives nothing, which is how the queue learns that the line is
    // damaged.
    static std::optional<Entry> FromFileLine(AnsiView line) {
        return IsValidIntStr(line) ? std::optional(Entry{StrToInt(line)}) : std::nullopt;
    }
};

class Queues : public testing::Test {
protected:
    Queues() { RegisterFoundation(services); }

    TempDir dir;
    // The folder State is not made by the fixture.
    const Path file = dir / "State/a.queue";
    // Stands before services, so that what is registered there runs on test time from the start.
    TestClock clock{DateTime::From({2025, 1, 1})};
    Services services;
};

TEST_F(Queues, AWaitEndsWithAMessageAWakeOrAStop) {
    TMessageQueue queue;
    EXPECT_FALSE(queue.WaitMessage(1ms));
    // A wake that comes before the wait is not lost: the next wait, which has no time limit,
    // returns at once and without a message.
    queue.Wake();
    EXPECT_FALSE(queue.WaitMessage());
    std::atomic<int> next = 0;
    // Declared last, so at the end of the test it is stopped and joined before the queue and the
    // counter go.
    const std::jthread reader([&](std::stop_token stop) {
        while (const auto message = queue.WaitMessage(kWaitForever, stop))
            EXPECT_EQ(message->param, next++);
    });
    for (int i = 0; i < 1000; ++i)
        queue.PutMessage({.param = i});
    // Needed before the test ends, as the stop could otherwise end the reader with messages still
    // waiting.
    EXPECT_TRUE(WaitUntil([&] { return next == 1000; }));
}

TEST_F(Queues, NotificationsComeInBatchesUntilClosed) {
    std::vector<int> seen;
    // At most two items are handed over in one pass. The function runs in ProcessPending on this
    // thread, so `seen` needs no lock.
    const auto queue = std::make_shared<TSyncNotifyQueue<int>>([&](int number) { seen.push_back(number); }, 2);
    std::thread([&] {
        for (int i = 1; i <= 5; ++i)
            queue->PutMessage(i);
    }).join();
    MainThread().ProcessPending();
    EXPECT_EQ(seen.size(), 2u);
    MainThread().ProcessPending();
    // Two passes have delivered 1 to 4; closing drops the 5 that still waits.
    queue->Close();
    MainThread().ProcessPending();
    EXPECT_THAT(seen, testing::ElementsAre(1, 2, 3, 4));
}

TEST_F(Queues, WaitingItemsSurviveARestartAndHeldOnesDoNot) {
    {
        TPersistentQueue<Entry> queue(file);
        queue.Put({1});
        for (const int number : {20, 31, 40, 60})
            queue.PutOnHold({number});
        queue.DeleteFromHold([](const Entry& entry) { return entry.number == 40; });
        // Of 20, 31 and 60 the even ones move to the queue, where they come after 1 with the last
        // held first. So 60 and 20 reach the file, and 31, still on hold, is lost with the
        // restart.
        queue.PushGroupFromHold([](const Entry& entry) { return entry.number % 2 == 0; });
        EXPECT_EQ(queue.Get()->number, 1);
    }
    EXPECT_EQ(Slurp(file), "60\r\n20\r\n");
    TPersistentQueue<Entry> queue(file);
    EXPECT_EQ(queue.Get()->number, 60);
    EXPECT_EQ(queue.Get()->number, 20);
    // Taking the last item also removes the file.
    EXPECT_FALSE(queue.Get() || queue.DamagedFile() || std::filesystem::exists(file));
}

TEST_F(Queues, DamageAndAFullDiskLoseNoSoundItem) {
    // The final 3 has no line end, so it may be the start of a longer number and is not taken. The
    // sound items are 11 and 22, and the damaged file is kept whole under another name.
    const std::string damaged = "11\r\ngarbage\r\n\r\n22\r\n3";
    TPersistentQueue<Entry> queue(Spit(file, damaged));
    EXPECT_EQ(Slurp(queue.DamagedFile().value()), damaged);
    {
        // The file holds 8 bytes and the new line needs 7 more, which is over the limit of 10.
        const FileSizeLimit fullDisk(10);
        EXPECT_THROW(queue.Put({33333}), EOSError);
    }
    {
        const FileSizeLimit fullDisk(1);
        // Taking an item means writing the file without it. When that fails the item must stay in
        // the queue, or memory and disk would differ.
        EXPECT_THROW(queue.Get(), EOSError);
    }
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_EQ(Slurp(file), "11\r\n22\r\n");
}

TEST_F(Queues, ALaneRunsItsTasksInOrderBesideItsOwnerAndPastAFailure) {
    std::vector<int> ran;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // An optional, so that the test can end the lane before it looks at the results.
    std::optional<TaskLane> lane(std::in_place);
    const TaskLane::Ticket held = lane->Queue([&] {
        released.wait();
        ran.push_back(1);
    });
    const TaskLane::Ticket failing = lane->Queue([] { throw std::runtime_error("reported by the task"); });
    const TaskLane::Ticket last = lane->Queue([&] { ran.push_back(3); });
    EXPECT_FALSE(lane->Done(held)) << "the owner goes on meanwhile";
    release.set_value();
    // Waiting for a failed task returns normally. As tasks run in order, the one before it is then
    // done too.
    lane->Wait(failing);
    EXPECT_TRUE(lane->Done(held));
    lane->Queue([&] { ran.push_back(4); });
    lane.reset(); // runs what was queued to its end
    // No lock is needed: ending the lane has ended the thread that wrote here. The failed task
    // left no 2 and did not stop 3 and 4.
    EXPECT_EQ(ran, (std::vector{1, 3, 4}));
    EXPECT_GT(last, failing);
}

TEST_F(Queues, TimersOutliveFailuresAndMayEndThemselves) {
    std::atomic<int> failures = 0;
    Service<TimerThread>().SetExceptionHandler([&](const std::exception&) { ++failures; });
    TThreadedTimer failing(1min, [] { throw Exception("again"); });
    // Timers start disabled, and this one is never enabled, so its function must not run.
    const TThreadedTimer disabled(1min, [] { ADD_FAILURE(); });
    std::atomic<bool> ended = false;
    std::optional<TThreadedTimer> once;
    once.emplace(150s, [&] {
        // The timer is destroyed from within its own function, so its end must not wait for that
        // function to return.
        once.reset();
        ended = true;
    });
    failing.SetEnabled(true);
    once->SetEnabled(true);
    for (int minute = 1; minute <= 3; ++minute) {
        EXPECT_FALSE(ended);
        clock.Advance(1min);
        // Lets the timer thread catch up before the clock moves again; otherwise several minutes
        // could fall into one run.
        EXPECT_TRUE(WaitUntil([&] { return failures == minute; }));
    }
    // Due at 150 s, so it comes between the second and third failure and must have run when the
    // third is seen.
    EXPECT_TRUE(ended);
}

TEST(TurnGate, LetsNoMoreThroughThanItsPlacesAndEveryWaiterInWhenPlacesFree) {
    TurnGate gate(2);
    std::atomic<int> inside = 0;
    std::atomic<int> most = 0;
    std::atomic<int> done = 0;
    std::atomic<bool> go = false;
    std::vector<std::jthread> threads;
    for (int n = 0; n < 6; ++n) {
        threads.emplace_back([&] {
            const TurnGate::Turn turn(gate);
            const int now = ++inside;
            int seen = most.load();
            // Raises `most` to `now` unless another thread has already stored more; a failed
            // exchange reloads `seen`, and the comparison is made again.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            while (!go)
                std::this_thread::yield();
            // Counted down before the turn ends with the scope, so `inside` does not exceed the
            // number of turns really held.
            --inside;
            ++done;
        });
    }
    // Both places are taken, and the four others wait however long those are held. The holders are let go also when
    // the gate let fewer through, so that the test then fails rather than waits for ever.
    EXPECT_TRUE(WaitUntil([&] { return inside == 2; }));
    go = true;
    ASSERT_TRUE(WaitUntil([&] { return done == 6; }));
    EXPECT_EQ(most, 2);
}

} // namespace
} // namespace qx5::test
