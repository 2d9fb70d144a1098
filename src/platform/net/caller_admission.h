#pragma once

#include "platform/clock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qx5 {

/// How many callers of one listener may wait to log in at once, how many of them from one remote address, and how
/// long each may take for it.
struct AdmissionLimits {
    std::size_t places = 64;
    std::size_t perAddress = 8;
    Milliseconds deadline = std::chrono::seconds(15);
};

/// The first command of a caller (its SSID, its HTTP request head, its SSH login) must come within this time.
inline constexpr Milliseconds kLoginDeadline = std::chrono::seconds(15);

/// The limits of a listener whose transport has `channels` channels: twice as many places, at least 16.
AdmissionLimits AdmissionLimitsFor(int channels);

/// The bounds of a listener that serves callers without channels (web, remote operation): its callers waiting for
/// their first request or login, and all the connections it holds at once, those waiting included.
struct ListenerBounds {
    AdmissionLimits waiting;
    std::size_t connections = 0;
};

/// The bounds of a listener whose connections take `descriptorsEach` descriptors each. Its connections take at most
/// an eighth of the descriptors that the process may open, so that its listeners at their bounds still leave a
/// quarter of them to the main thread and to partners' lines, and descriptors that run out in one listener never
/// keep another from its callers.
ListenerBounds BoundsFor(int descriptorsEach, AdmissionLimits waiting = {});

class CallerAdmission;

/// Callers that a listener turned away since it last said so: for the operator, who must learn that callers who
/// never log in are keeping partners out, and from where.
struct TurnedAway {
    std::size_t callers = 0;
    std::size_t waiting = 0;    ///< callers holding a place when the report fell due
    std::string busiestAddress; ///< the address holding the most places then
};

/// One caller's place among those that have not logged in yet; the place is free again when the ticket is released
/// or ends.
class AdmissionTicket {
public:
    AdmissionTicket() = default;
    AdmissionTicket(AdmissionTicket&& other) noexcept;
    AdmissionTicket& operator=(AdmissionTicket&& other) noexcept;
    ~AdmissionTicket();

    bool Held() const { return static_cast<bool>(state_); }
    SteadyTime Deadline() const { return deadline_; }
    void Release();
    /// How the caller is sent away when a caller from an address that holds fewer places needs its place: it must
    /// end the connection without waiting, and is called under the admission's lock. The place's holder must release
    /// the ticket before the connection that `evict` ends is gone. A place without it is never taken away.
    void OnEvicted(std::function<void()> evict);
    /// As `OnEvicted`, for a caller that may have sent all it had to send before anyone read it: `sendAway` ends the
    /// connection and is true, or leaves it, when that has come, and is false. Such a caller keeps its place until it
    /// gives it up, and is not asked again; the next in line is asked instead.
    void OnEvictedUnlessArrived(std::function<bool()> sendAway);

private:
    friend class CallerAdmission;

    struct State;
    AdmissionTicket(std::shared_ptr<State> state, std::string address, SteadyTime deadline, std::uint64_t id);

    std::shared_ptr<State> state_;
    std::string address_;
    SteadyTime deadline_{};
    std::uint64_t id_ = 0;
};

/// The places of the callers of one listener that are connected but have not logged in: bounded in number and per
/// remote address, so that callers who never log in cannot take the places of partners who do. When every place is
/// taken, a caller from an address that holds fewer places than the busiest ones takes the place that has waited
/// longest among theirs (of those that can be sent away, and whose first command has not come yet), so that many
/// addresses together cannot keep a new caller out either. An address whose caller was sent away so takes no other's
/// place for some minutes: callers from many addresses cannot keep taking each other's places, and a new caller's
/// place lasts. A caller who finds no place is turned away before it costs a thread. Tickets may outlive this object.
/// For any thread.
class CallerAdmission {
public:
    /// Why a caller found no place.
    enum class Refusal {
        AddressFull, ///< its address holds all the places that one address may
        AllTaken,    ///< every place is taken, and none could be taken from a busier address
    };

    CallerAdmission();

    /// A place for a caller from `address`, or none when the listener must turn it away; counted as turned away then.
    std::optional<AdmissionTicket> Admit(const std::string& address, const AdmissionLimits& limits);
    /// As `Admit`, and why not; a caller refused here is not counted, so that a listener may hold it for a while and
    /// count it only once it turns it away (`CountTurnedAway`).
    std::variant<AdmissionTicket, Refusal> TryAdmit(const std::string& address, const AdmissionLimits& limits);
    void CountTurnedAway();
    /// Called, under the admission's lock and so without waiting, whenever a place is given up or taken away: for a
    /// listener that holds callers until their address has a place again.
    void OnPlaceFreed(std::function<void()> freed);
    /// Callers holding a place.
    std::size_t Waiting() const;
    /// After callers were turned away: their count, at most once in `kReportInterval`; none when nothing is due.
    std::optional<TurnedAway> DueForReport();

    static constexpr Milliseconds kReportInterval = std::chrono::minutes(1);

private:
    std::shared_ptr<AdmissionTicket::State> state_;
};

/// The limits for a caller of a listener with `bounds` that holds `connections` now, those of `admission` that wait
/// included: the places that the connections being served leave; none when they leave no room at all.
std::optional<AdmissionLimits> WaitingLimits(const ListenerBounds& bounds, std::size_t connections,
                                             const CallerAdmission& admission);

std::string TurnedAwayText(const TurnedAway& report, const std::string& transport);

} // namespace qx5
