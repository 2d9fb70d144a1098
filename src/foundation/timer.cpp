/*
 * Enabled timers stand by address in a list that one worker thread searches for the earliest due
 * time. SetEnabled updates the list through Reschedule and wakes the worker; Run sleeps until a
 * timer is due and passes it to Fire. The mutex of TimerThread guards the list, the timers' flags
 * and due times, and the mark of the running call, on which a timer's destructor waits.
 */
#include "foundation/timer.h"

#include "platform/error.h"
#include "platform/services.h"
#include "platform/system_info.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace qx5 {
namespace {

constexpr Milliseconds kLongestWait(100);

} // namespace

void TimerThread::SetExceptionHandler(std::function<void(const std::exception&)> handler) {
    const std::lock_guard lock(mutex_);
    exceptionHandler_ = std::move(handler);
}

// The caller must hold the mutex. Erasing first keeps a timer in the list at most once.
void TimerThread::Reschedule(TThreadedTimer& timer) {
    std::erase(active_, &timer);
    if (!timer.enabled_ || timer.interval_.count() <= 0)
        return;
    timer.due_ = SteadyNow() + timer.interval_;
    active_.push_back(&timer);
    if (!thread_.joinable())
        thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
    changed_.notify_all();
}

void TimerThread::Run(const std::stop_token& stop) {
    SetThreadName("timer");
    std::unique_lock lock(mutex_);
    const auto earliest = [this] { return *std::ranges::min_element(active_, {}, &TThreadedTimer::due_); };
    // The wait also returns true after a stop request while timers are active, so the stop is
    // tested separately.
    while (changed_.wait(lock, stop, [this] { return !active_.empty(); }) && !stop.stop_requested()) {
        const SteadyTime due = earliest()->due_;
        // Rounded up, because 0.3 ms rounded down would be 0 and fire the timer early.
        const auto left = std::chrono::ceil<Milliseconds>(due - SteadyNow());
        if (left.count() <= 0)
            Fire(*earliest(), lock);
        else
            changed_.wait_for(lock, stop, std::min(left, kLongestWait),
                              [&] { return active_.empty() || earliest()->due_ < due; });
    }
}

void TimerThread::Fire(TThreadedTimer& timer, std::unique_lock<std::mutex>& lock) {
    // Set before the call, so the interval counts from its start.
    timer.due_ = SteadyNow() + timer.interval_;
    running_ = &timer;
    {
        // Copies, because the call may change or end its timer.
        const auto procedure = timer.procedure_;
        const auto handler = exceptionHandler_;
        // From here on the timer itself is not touched, since its procedure may destroy it.
        lock.unlock();
        try {
            if (procedure)
                procedure();
        } catch (const std::exception& error) {
            if (handler)
                handler(error);
            else
                std::cerr << Describe(error) << '\n';
        }
    }
    lock.lock();
    running_ = nullptr;
    changed_.notify_all();
}

TThreadedTimer::TThreadedTimer(Milliseconds interval, std::function<void()> procedure)
    : owner_(Service<TimerThread>()), interval_(interval), procedure_(std::move(procedure)) {}

TThreadedTimer::~TThreadedTimer() {
    std::unique_lock lock(owner_.mutex_);
    std::erase(owner_.active_, this);
    // On the timer thread itself this wait would never end, as only that thread can clear
    // `running_`.
    if (std::this_thread::get_id() != owner_.thread_.get_id()) {
        owner_.changed_.wait(lock, [this] {
            std::erase(owner_.active_, this); // the call may have enabled its timer again
            return owner_.running_ != this;
        });
    }
}

void TThreadedTimer::SetEnabled(bool enabled) {
    const std::lock_guard lock(owner_.mutex_);
    // Setting the same state again does nothing, so a running interval is not restarted.
    if (std::exchange(enabled_, enabled) != enabled)
        owner_.Reschedule(*this);
}

bool TThreadedTimer::Enabled() const {
    const std::lock_guard lock(owner_.mutex_);
    return enabled_;
}

} // namespace qx5
