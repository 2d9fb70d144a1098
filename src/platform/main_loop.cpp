#include "platform/main_loop.h"

#include "platform/clock.h"
#include "platform/scope_exit.h"
#include "platform/services.h"

#include <algorithm>
#include <vector>

namespace qx5 {

using namespace std::chrono_literals;

MainLoop::~MainLoop() {
    Close();
}

void MainLoop::Enqueue(Task task) {
    const std::lock_guard lock(mutex_);
    if (closed_)
        return;
    tasks_.push_back(std::move(task));
    Wake();
}

void MainLoop::Wake() {
    workAdded_.notify_all();
    if (wakeUp_)
        wakeUp_();
}

bool MainLoop::Invoke(const Task& task, std::stop_token stop) {
    if (IsMainThread()) {
        task();
        return true;
    }
    enum class Phase { Queued, Running, Done, Withdrawn };
    struct Call {
        Phase phase = Phase::Queued;
        std::exception_ptr error;
    };
    const auto call = std::make_shared<Call>();
    Enqueue([this, call, &task] {
        std::unique_lock lock(mutex_);
        if (call->phase == Phase::Withdrawn)
            return;
        call->phase = Phase::Running;
        lock.unlock();
        try {
            task();
        } catch (...) {
            call->error = std::current_exception();
        }
        lock.lock();
        call->phase = Phase::Done;
        callEnded_.notify_all();
    });

    std::unique_lock lock(mutex_);
    callEnded_.wait(lock, stop, [&] { return closed_ || call->phase == Phase::Done; });
    if (call->phase == Phase::Queued) {
        call->phase = Phase::Withdrawn;
        return false;
    }
    // A running call uses the caller's stack, so it cannot be left behind.
    callEnded_.wait(lock, [&] { return call->phase == Phase::Done; });
    if (call->error)
        std::rethrow_exception(std::exchange(call->error, nullptr));
    return true;
}

MainLoop::TimerId MainLoop::PostDelayed(Milliseconds delay, Task task) {
    return AddTimer({SteadyNow() + delay, std::nullopt, std::move(task)});
}

MainLoop::TimerId MainLoop::StartTimer(Milliseconds interval, Task task) {
    return AddTimer({SteadyNow() + interval, interval, std::move(task)});
}

MainLoop::TimerId MainLoop::AddTimer(Timer timer) {
    const std::lock_guard lock(mutex_);
    ++lastTimer_;
    if (!closed_) {
        timers_.emplace(lastTimer_, std::make_shared<Timer>(std::move(timer)));
        Wake();
    }
    return lastTimer_;
}

void MainLoop::StopTimer(TimerId id) {
    std::unique_lock lock(mutex_);
    const auto removed = timers_.extract(id);
    lock.unlock(); // what the task owns may use the loop as it ends
}

void MainLoop::ProcessPending() {
    std::unique_lock lock(mutex_);
    for (auto count = tasks_.size(); count > 0 && !tasks_.empty(); --count) {
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        RunGuarded(task);
        task = nullptr;
        lock.lock();
    }
    std::vector<std::pair<SteadyTime, TimerId>> due;
    const SteadyTime now = SteadyNow();
    for (const auto& [id, timer] : timers_) {
        if (timer->due <= now)
            due.emplace_back(timer->due, id);
    }
    lock.unlock();
    std::ranges::sort(due);
    for (const auto& entry : due)
        RunTimer(entry.second);
}

void MainLoop::RunTimer(TimerId id) {
    std::shared_ptr<Timer> timer;
    {
        const std::lock_guard lock(mutex_);
        const auto found = timers_.find(id);
        if (found == timers_.end() || found->second->running || found->second->due > SteadyNow())
            return;
        timer = found->second;
        timer->running = true;
        if (timer->interval)
            timer->due = SteadyNow() + *timer->interval;
        else
            timers_.erase(found);
    }
    const ScopeExit finished([&] {
        const std::lock_guard lock(mutex_);
        timer->running = false;
    });
    RunGuarded(timer->task);
}

void MainLoop::RunGuarded(const Task& task) {
    try {
        task();
    } catch (const std::exception& error) {
        if (!exceptionHandler_)
            throw;
        exceptionHandler_(error);
    }
}

std::optional<Milliseconds> MainLoop::TimeToNextWork() const {
    const std::lock_guard lock(mutex_);
    return TimeToNextWorkLocked();
}

std::optional<Milliseconds> MainLoop::TimeToNextWorkLocked() const {
    if (!tasks_.empty())
        return 0ms;
    std::optional<Milliseconds> shortest;
    const SteadyTime now = SteadyNow();
    for (const auto& [id, timer] : timers_) {
        const auto left = std::max(std::chrono::ceil<Milliseconds>(timer->due - now), 0ms);
        if (!timer->running && (!shortest || left < *shortest))
            shortest = left;
    }
    return shortest;
}

void MainLoop::SetWakeUp(Task wakeUp) {
    const std::lock_guard lock(mutex_);
    wakeUp_ = std::move(wakeUp);
}

void MainLoop::WaitForWork(Milliseconds longest) {
    std::unique_lock lock(mutex_);
    workAdded_.wait_for(lock, std::min(TimeToNextWorkLocked().value_or(longest), longest));
}

int MainLoop::Run() {
    while (!QuitRequested()) {
        WaitForWork(250ms);
        ProcessPending();
    }
    return *QuitRequested();
}

bool MainLoop::RunUntil(const std::function<bool()>& condition, Milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (ProcessPending(); !condition(); ProcessPending()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        WaitForWork(5ms); // another thread may fulfil the condition without posting
    }
    return true;
}

void MainLoop::Quit(int exitCode) {
    {
        const std::lock_guard lock(mutex_);
        exitCode_ = exitCode;
    }
    quitting_.request_stop();
    Enqueue([] {});
}

std::optional<int> MainLoop::QuitRequested() const {
    const std::lock_guard lock(mutex_);
    return exitCode_;
}

void MainLoop::Close() {
    quitting_.request_stop();
    std::unique_lock lock(mutex_);
    closed_ = true;
    const auto tasks = std::exchange(tasks_, {});
    const auto timers = std::exchange(timers_, {});
    callEnded_.notify_all();
    lock.unlock();
}

void MainLoop::SetExceptionHandler(std::function<void(const std::exception&)> handler) {
    exceptionHandler_ = std::move(handler);
}

MainLoop& MainThread() {
    return Service<MainLoop>();
}

} // namespace qx5
