#include "common/subscription.h"

#include <algorithm>

namespace qx5 {

void CallGate::Pass(const std::function<void()>& call) {
    {
        const std::lock_guard lock(mutex_);
        if (closed_)
            return;
        inside_.push_back(std::this_thread::get_id());
    }
    try {
        call();
    } catch (...) {
        Leave();
        throw;
    }
    Leave();
}

void CallGate::Leave() {
    const std::lock_guard lock(mutex_);
    inside_.erase(std::ranges::find(inside_, std::this_thread::get_id()));
    left_.notify_all();
}

void CallGate::Close() {
    const auto isCaller = [](std::thread::id id) { return id == std::this_thread::get_id(); };
    std::unique_lock lock(mutex_);
    closed_ = true;
    left_.wait(lock, [&] { return std::ranges::all_of(inside_, isCaller); });
}

bool CallGate::IsClosed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        Cancel();
        gate_ = std::move(other.gate_);
    }
    return *this;
}

void Subscription::Cancel() {
    if (const auto gate = std::move(gate_))
        gate->Close();
}

} // namespace qx5
