#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qx5 {

/// Lets calls through to one callback until it is closed.
class CallGate {
public:
    /// Runs `call`, unless the gate is closed. Several threads may be inside at once.
    void Pass(const std::function<void()>& call);
    /// Closes the gate and waits for the calls that run on other threads.
    void Close();
    bool IsClosed() const;

private:
    void Leave();

    mutable std::mutex mutex_;
    std::condition_variable left_;
    std::vector<std::thread::id> inside_;
    bool closed_ = false;
};

/// Keeps a callback registered. Once it has ended, the callback is not running and is never called again, so it
/// belongs behind the members that the callback uses. A callback may end its own subscription.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<CallGate> gate) : gate_(std::move(gate)) {}
    ~Subscription() { Cancel(); }
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;

    void Cancel();
    explicit operator bool() const { return gate_ != nullptr; }

private:
    std::shared_ptr<CallGate> gate_;
};

/// The hooks of one service, for any thread. No lock is held while a hook runs.
template <typename Hook>
class HookList {
public:
    Subscription Add(Hook hook, std::shared_ptr<CallGate> gate = std::make_shared<CallGate>()) {
        const std::lock_guard lock(mutex_);
        auto entries = std::make_shared<Entries>(*entries_);
        std::erase_if(*entries, [](const Entry& entry) { return entry.gate->IsClosed(); });
        entries->push_back({gate, std::make_shared<const Hook>(std::move(hook))});
        entries_ = std::move(entries);
        return Subscription(std::move(gate));
    }

    /// Calls `call` with each hook for which `wanted` holds, oldest first.
    template <typename Wanted, typename Call>
    void ForEach(Wanted wanted, Call call) const {
        const auto entries = Snapshot();
        for (const Entry& entry : *entries)
            if (wanted(*entry.hook))
                entry.gate->Pass([&] { call(*entry.hook); });
    }

private:
    struct Entry {
        std::shared_ptr<CallGate> gate;
        std::shared_ptr<const Hook> hook;
    };
    using Entries = std::vector<Entry>;

    std::shared_ptr<const Entries> Snapshot() const {
        const std::lock_guard lock(mutex_);
        return entries_;
    }

    mutable std::mutex mutex_;
    std::shared_ptr<const Entries> entries_ = std::make_shared<Entries>();
};

} // namespace qx5
