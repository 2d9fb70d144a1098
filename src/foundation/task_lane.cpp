/*
 * Callers and one worker thread share a queue and two counters under a single mutex. A ticket is
 * the count of tasks queued so far, so a task has run once the count of finished ones reaches its
 * ticket.
 */
#include "foundation/task_lane.h"

namespace qx5 {

TaskLane::~TaskLane() {
    WaitAll();
}

TaskLane::Ticket TaskLane::Queue(Task task) {
    const std::lock_guard lock(mutex_);
    if (!thread_.joinable())
        thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
    tasks_.push_back(std::move(task));
    changed_.notify_all();
    return ++queued_;
}

bool TaskLane::Done(Ticket ticket) const {
    const std::lock_guard lock(mutex_);
    return done_ >= ticket;
}

void TaskLane::Wait(Ticket ticket) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= ticket; });
}

void TaskLane::WaitAll() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ >= queued_; });
}

void TaskLane::Run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [&] { return !tasks_.empty(); })) {
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        // The lock is released for the call, so others can queue tasks or ask for progress
        // meanwhile.
        lock.unlock();
        try {
            task();
        } catch (...) {
            // The task reports its own failures; the lane goes on with the next.
        }
        lock.lock();
        // Counted after a throw too, or waiters would hang.
        ++done_;
        changed_.notify_all();
    }
}

} // namespace qx5
