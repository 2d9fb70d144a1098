#pragma once

#include "platform/clock.h"
#include "platform/net/caller_admission.h"
#include "platform/net/failure_tally.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qx5 {

/// Why a login was sent away before its turn, unchecked.
enum class LoginRefusal {
    AddressBusy,  ///< its address holds all the places of its listener that one address may
    ListenerBusy, ///< every place of its listener is taken
    SentAway,     ///< a caller from an address that held fewer places took its place
    Closing,      ///< its listener stops
    CallerGone,   ///< its caller has closed the connection
};

/// Where a login waits for its turn on a path whose caller gave its listener's place up before the login came (the
/// web's, with its request): a place of the listener's `admission` again, within `limits` as they are then. While
/// `closing` or `callerGone` says so, the login waits no longer.
struct LoginRoom {
    CallerAdmission& admission;
    std::function<AdmissionLimits()> limits;
    std::function<bool()> closing;
    std::function<bool()> callerGone;
    /// The logins that the room sent away unchecked, which the operator hears of once a minute: guessers sent away by
    /// the hundred must not write a line each. Shared by the copies of a room.
    std::shared_ptr<FailureTally> refused = std::make_shared<FailureTally>();
};

/// Guessing passwords costs time, on every path that takes one (OFTP, SFTP, the web form, the monitoring API's
/// basic authentication, remote operation): once a login from a remote address has failed, each further login from
/// there waits its turn before anything is answered, a right password included. The turns of one address come one at
/// a time, each the longer after the one before failed (1 s, 2 s, 4 s … up to 30 s); a success, or a quarter of an
/// hour without failures, forgets the address. Dropping the connection forgets nothing. Logins from an address
/// without failures go at once and side by side, a few at a time: those beyond wait, as after a failure, for a check
/// to end, so that guesses sent all at once get no more checks before the first verdict than these.
///
/// A login that waits keeps its caller's place among those of its listener that have not logged in yet
/// (`CallerAdmission`), so that each listener bounds its waiting logins, per address and in all, and a caller from an
/// address that holds fewer places takes one from the busiest: guesses from other addresses never take an address's
/// turn. A path whose caller has given its place up by then takes one again (`LoginRoom`). For any thread.
class LoginThrottle {
public:
    static constexpr Milliseconds kFirstDelay = std::chrono::seconds(1);
    static constexpr Milliseconds kLongestDelay = std::chrono::seconds(30);
    static constexpr Milliseconds kMemory = std::chrono::minutes(15);
    /// Addresses remembered at most; beyond, one that failed longest ago and has nobody waiting is forgotten.
    static constexpr std::size_t kAddresses = 10000;
    /// Logins from one address that are checked at the same time, at most.
    static constexpr int kChecksAtOnce = 4;

    /// One login from an address, from its arrival to its verdict: it waits for its turn (`Due`, `Await`), is checked,
    /// and is told how it went (`Failed`, `Succeeded`). Its place in the line goes with it.
    class Attempt {
    public:
        Attempt(Attempt&& other) noexcept;
        Attempt& operator=(Attempt&& other) noexcept;
        Attempt(const Attempt&) = delete;
        Attempt& operator=(const Attempt&) = delete;
        ~Attempt();

        /// None once its turn has come (check the password now); before, when to ask again.
        std::optional<SteadyTime> Due();
        /// Waits for the turn in this thread, in a place of `room` when one is given; false when `giveUp` said so
        /// first (asked at least every quarter second), or when the room had no place for it or took it away
        /// (`Refusal` tells which). The place is free again once the turn has come.
        bool Await(const std::function<bool()>& giveUp = {}, const LoginRoom* room = nullptr);
        /// Why the room sent the login away, once `Await` has said false for it.
        std::optional<LoginRefusal> Refusal() const { return refusal_; }
        /// The password (or the name) was wrong.
        void Failed();
        void Succeeded();

    private:
        friend class LoginThrottle;
        friend Attempt ArriveForLogin(const std::string& address);
        enum class State { Waiting, Turn, Done };
        Attempt(LoginThrottle* throttle, std::string address) : throttle_(throttle), address_(std::move(address)) {}
        void Leave();

        LoginThrottle* throttle_; ///< null: nobody throttles (no throttle is registered)
        std::string address_;
        State state_ = State::Waiting;
        bool counted_ = false; ///< its turn counted it as failed already
        std::optional<LoginRefusal> refusal_;
    };

    /// A login arrives from `address`.
    Attempt Arrive(const std::string& address);

    /// Lets waiting threads look at the clock again: the test clock has moved.
    void Wake();
    /// The earliest turn that an attempt waits for, if one does: for tests that move the clock.
    std::optional<SteadyTime> NextTurn() const;
    /// The delay after the `failures`th failure in a row.
    static Milliseconds DelayAfter(int failures);

private:
    struct Record {
        int failures = 0;
        SteadyTime last{}; ///< of the last failure
        SteadyTime turn{}; ///< the next turn may begin then
        int waiting = 0;   ///< attempts before their turn
        int checking = 0;  ///< attempts in their turn, before their verdict
    };

    std::optional<SteadyTime> TakeTurn(Attempt& attempt);
    void CountFailure(Record& record, SteadyTime now);
    /// An attempt in its turn has its verdict, or has gone without one.
    void EndCheck(const std::string& address, std::optional<bool> succeeded);
    void Trim();

    /// Guards everything below; taken last, after any lock of a caller and after the lock of a room's admission. It is
    /// never held while a room's admission is asked.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Record, std::less<>> records_;
};

/// The throttle of the running program, or null where none is registered (unit tests of a path).
LoginThrottle* FindLoginThrottle();
/// A login from `address` under the program's throttle; without one an attempt whose turn is always now.
LoginThrottle::Attempt ArriveForLogin(const std::string& address);

/// The operator's line about a login that the room of its listener sent away unchecked.
std::string LoginRefusalText(LoginRefusal refusal);
/// The operator's line about a login that `room` sent away unchecked, with those sent away since the last one; none
/// while a line is not due.
std::optional<std::string> LoginRefusalReport(const LoginRoom* room, LoginRefusal refusal);

} // namespace qx5
