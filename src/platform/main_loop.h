#pragma once

#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>

namespace qx5 {

/// The queue of calls and the timers of the main thread, which is the thread that created the loop.
/// The service and tests run it with Run or RunUntil; a toolkit's event loop uses SetWakeUp and ProcessPending.
class MainLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    MainLoop() = default;
    ~MainLoop();

    bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

    /// Queues a call, from any thread. The callable may be move-only.
    template <class Callable>
    void Post(Callable callable) {
        if constexpr (std::is_copy_constructible_v<Callable>)
            Enqueue(std::move(callable));
        else
            Enqueue([owned = std::make_shared<Callable>(std::move(callable))] { (*owned)(); });
    }

    /// Runs `task` on the main thread and waits for it; its exception passes to the caller. False, and not run, when
    /// `stop` is requested or the loop is closed before its turn.
    bool Invoke(const Task& task, std::stop_token stop = {});

    /// Calls `task` on the main thread once after `delay`.
    TimerId PostDelayed(Milliseconds delay, Task task);
    /// Calls `task` on the main thread every `interval`, never inside itself.
    TimerId StartTimer(Milliseconds interval, Task task);
    void StopTimer(TimerId id);

    /// Runs the calls queued so far and the timers that are due. May be called from within a call.
    void ProcessPending();
    /// How long until there is work; none without calls and timers.
    std::optional<Milliseconds> TimeToNextWork() const;
    /// `wakeUp` is called, on any thread, when work was added. It must not call the loop.
    void SetWakeUp(Task wakeUp);

    /// Processes work until Quit, and returns its exit code.
    int Run();
    /// Processes work until `condition` holds; false when `timeout` (real time) passes first.
    bool RunUntil(const std::function<bool()>& condition, Milliseconds timeout = std::chrono::seconds(10));
    void Quit(int exitCode = 0);
    /// The exit code, once Quit was called.
    std::optional<int> QuitRequested() const;

    /// Triggered by Quit and Close: for long work that has to notice the end while the main thread is busy.
    std::stop_token QuitToken() const { return quitting_.get_token(); }

    /// Drops what is queued, refuses further calls and releases every thread waiting in Invoke.
    void Close();

    /// Receives what a call or timer throws. Without a handler the exception leaves ProcessPending.
    void SetExceptionHandler(std::function<void(const std::exception&)> handler);

private:
    struct Timer {
        SteadyTime due;
        std::optional<Milliseconds> interval;
        Task task;
        bool running = false;
    };

    void Enqueue(Task task);
    TimerId AddTimer(Timer timer);
    void Wake();
    void WaitForWork(Milliseconds longest);
    std::optional<Milliseconds> TimeToNextWorkLocked() const;
    void RunTimer(TimerId id);
    void RunGuarded(const Task& task);

    const std::thread::id mainThread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::condition_variable workAdded_;
    std::condition_variable_any callEnded_;
    std::deque<Task> tasks_;
    std::map<TimerId, std::shared_ptr<Timer>> timers_;
    TimerId lastTimer_ = 0;
    Task wakeUp_;
    std::function<void(const std::exception&)> exceptionHandler_;
    std::optional<int> exitCode_;
    std::stop_source quitting_;
    bool closed_ = false;
};

/// The loop that `RegisterFoundation` made.
MainLoop& MainThread();

} // namespace qx5
