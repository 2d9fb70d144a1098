#pragma once

#include "platform/clock.h"

#include <map>
#include <mutex>
#include <string>

namespace qx5 {

/// Failed logins per remote address, over every transport with a password (OFTP, SFTP): the refusal of each one
/// waits longer than that of the one before (1 s, 2 s, 4 s … up to 30 s), so that guessing passwords costs time. A
/// login that succeeds, or a quarter of an hour without failures, forgets an address. For any thread.
class LoginThrottle {
public:
    static constexpr Milliseconds kFirstDelay = std::chrono::seconds(1);
    static constexpr Milliseconds kLongestDelay = std::chrono::seconds(30);
    static constexpr Milliseconds kMemory = std::chrono::minutes(15);
    /// Addresses remembered at most; beyond, the one that failed longest ago is forgotten.
    static constexpr std::size_t kAddresses = 10000;

    /// Counts a failed login from `address` and gives how long its refusal waits.
    Milliseconds Failed(const std::string& address);
    void Succeeded(const std::string& address);

private:
    struct Record {
        int failures = 0;
        SteadyTime last{};
    };

    std::mutex mutex_;
    std::map<std::string, Record, std::less<>> records_;
};

/// The throttle of the running program, or null where none is registered (unit tests of a session).
LoginThrottle* FindLoginThrottle();

} // namespace qx5
