#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qx5 {

/// A thread of its own that runs tasks one after another, in the order they were queued, while its owner goes on
/// with other work: for the waits on the disk that need not stand in the owner's way, but must be over before the
/// owner relies on them. A task reports its own failures; what it throws is dropped. The thread starts with the first
/// task.
class TaskLane {
public:
    using Task = std::function<void()>;
    /// A task's place in the lane; each is greater than the one before.
    using Ticket = std::uint64_t;

    TaskLane() = default;
    /// Runs what was queued to its end.
    ~TaskLane();
    TaskLane(const TaskLane&) = delete;
    TaskLane& operator=(const TaskLane&) = delete;

    Ticket Queue(Task task);
    /// Whether the task with `ticket`, and so every one before it, has run.
    bool Done(Ticket ticket) const;
    /// Waits until it has.
    void Wait(Ticket ticket) const;
    /// Waits until every task queued has run.
    void WaitAll() const;

private:
    void Run(const std::stop_token& stop);

    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::deque<Task> tasks_;
    Ticket queued_ = 0;
    Ticket done_ = 0;
    std::jthread thread_; ///< last: it stops and joins before the rest goes
};

} // namespace qx5
