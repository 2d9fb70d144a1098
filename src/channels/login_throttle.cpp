/*
 * Turns the count of recent failures of an address into a delay. Nothing sleeps here: the caller
 * has to wait the returned time.
 */
#include "channels/login_throttle.h"

#include "platform/services.h"

#include <algorithm>

namespace qx5 {

Milliseconds LoginThrottle::Failed(const std::string& address) {
    const SteadyTime now = SteadyNow();
    const std::lock_guard lock(mutex_);
    Record& record = records_[address];
    // A new record has no failures, and its `last` means nothing yet.
    if (record.failures > 0 && now - record.last > kMemory)
        record.failures = 0;
    ++record.failures;
    record.last = now;
    if (records_.size() > kAddresses) {
        const auto oldest = std::ranges::min_element(
            records_, [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        records_.erase(oldest);
    }
    // The third failure gives 1, 2, 4 s. At the sixth the loop reaches 32 s, which the last line
    // cuts to 30 s.
    Milliseconds delay = kFirstDelay;
    for (int i = 1; i < record.failures && delay < kLongestDelay; ++i)
        delay *= 2;
    return std::min(delay, kLongestDelay);
}

void LoginThrottle::Succeeded(const std::string& address) {
    const std::lock_guard lock(mutex_);
    records_.erase(address);
}

LoginThrottle* FindLoginThrottle() {
    return FindService<LoginThrottle>();
}

} // namespace qx5
