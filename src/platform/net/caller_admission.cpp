#include "platform/net/caller_admission.h"

#include "platform/format.h"

#include <algorithm>
#include <sys/resource.h>
#include <utility>

namespace qx5 {

struct AdmissionTicket::State {
    /// A caller holding a place, oldest first within its address.
    struct Waiter {
        std::uint64_t id = 0;
        /// Ends the caller's connection and is true, or is false when what the caller had to send has come; none
        /// for a caller who is never sent away.
        std::function<bool()> evict;
    };

    /// Whether a caller from `address` may take another's place: not while one of its callers was sent away for
    /// another within `kStrikeMemory`, so that callers from many addresses cannot keep taking each other's places.
    bool MayEvict(std::string_view address, SteadyTime now) {
        std::erase_if(struck, [&](const auto& item) { return now - item.second >= kStrikeMemory; });
        return !struck.contains(address);
    }

    /// Sends a caller away from an address that holds more places than `holding`, and of those the most: the one
    /// that has waited longest of those that can be sent away. One whose first command has come keeps its place and
    /// the next is asked. True when a place is free then.
    bool EvictFor(std::size_t holding, SteadyTime now) {
        while (true) {
            if (const std::optional<bool> evicted = TryEvictFor(holding, now))
                return *evicted;
        }
    }

    /// One try of `EvictFor`: none when the caller asked had sent its first command, and so cannot be sent away.
    std::optional<bool> TryEvictFor(std::size_t holding, SteadyTime now) {
        std::vector<Waiter>* from = nullptr;
        const std::string* fromAddress = nullptr;
        std::vector<Waiter>::iterator victim;
        for (auto& [address, waiters] : perAddress) {
            const auto oldest = std::ranges::find_if(waiters, [](const Waiter& w) { return bool(w.evict); });
            if (oldest == waiters.end() || waiters.size() <= holding)
                continue;
            if (!from || waiters.size() > from->size() || (waiters.size() == from->size() && oldest->id < victim->id)) {
                from = &waiters;
                fromAddress = &address;
                victim = oldest;
            }
        }
        if (!from)
            return false;
        if (!std::exchange(victim->evict, nullptr)())
            return std::nullopt;
        from->erase(victim);
        if (struck.size() < kStrikesKept)
            struck[*fromAddress] = now;
        std::erase_if(perAddress, [](const auto& item) { return item.second.empty(); });
        --waiting;
        ++turnedAway;
        Freed();
        return true;
    }

    void Freed() const {
        if (freed)
            freed();
    }

    static constexpr Milliseconds kStrikeMemory = std::chrono::minutes(5);
    static constexpr std::size_t kStrikesKept = 4096;

    mutable std::mutex mutex;
    std::size_t waiting = 0;
    std::map<std::string, std::vector<Waiter>, std::less<>> perAddress;
    std::uint64_t lastId = 0;
    std::map<std::string, SteadyTime, std::less<>> struck; ///< addresses whose caller was sent away for another
    std::size_t turnedAway = 0;
    std::optional<SteadyTime> lastReport;
    std::function<void()> freed;
};

AdmissionLimits AdmissionLimitsFor(int channels) {
    return {
        .places = static_cast<std::size_t>(std::max(2 * channels, 16)), .perAddress = 8, .deadline = kLoginDeadline};
}

ListenerBounds BoundsFor(int descriptorsEach, AdmissionLimits waiting) {
    constexpr std::size_t kFewest = 16;
    constexpr rlim_t kShareOf = 8;
    rlimit limit{};
    const rlim_t open =
        getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : rlim_t{1024};
    const std::size_t share =
        static_cast<std::size_t>(open / kShareOf / static_cast<rlim_t>(std::max(descriptorsEach, 1)));
    ListenerBounds bounds{.waiting = waiting, .connections = std::max(share, kFewest)};
    bounds.waiting.places = std::min(bounds.waiting.places, bounds.connections);
    return bounds;
}

AdmissionTicket::AdmissionTicket(std::shared_ptr<State> state, std::string address, SteadyTime deadline,
                                 std::uint64_t id)
    : state_(std::move(state)), address_(std::move(address)), deadline_(deadline), id_(id) {}

AdmissionTicket::AdmissionTicket(AdmissionTicket&& other) noexcept
    : state_(std::move(other.state_)), address_(std::move(other.address_)), deadline_(other.deadline_), id_(other.id_) {
}

AdmissionTicket& AdmissionTicket::operator=(AdmissionTicket&& other) noexcept {
    if (this != &other) {
        Release();
        state_ = std::move(other.state_);
        address_ = std::move(other.address_);
        deadline_ = other.deadline_;
        id_ = other.id_;
    }
    return *this;
}

AdmissionTicket::~AdmissionTicket() {
    Release();
}

void AdmissionTicket::Release() {
    const std::shared_ptr<State> state = std::move(state_);
    if (!state)
        return;
    const std::lock_guard lock(state->mutex);
    const auto found = state->perAddress.find(address_);
    if (found == state->perAddress.end())
        return; // sent away for another caller
    std::vector<State::Waiter>& waiters = found->second;
    const auto own = std::ranges::find(waiters, id_, &State::Waiter::id);
    if (own == waiters.end())
        return;
    waiters.erase(own);
    if (waiters.empty())
        state->perAddress.erase(found);
    --state->waiting;
    state->Freed();
}

void AdmissionTicket::OnEvicted(std::function<void()> evict) {
    if (!evict)
        return OnEvictedUnlessArrived(nullptr);
    OnEvictedUnlessArrived([evict = std::move(evict)] {
        evict();
        return true;
    });
}

void AdmissionTicket::OnEvictedUnlessArrived(std::function<bool()> evict) {
    if (!state_)
        return;
    const std::lock_guard lock(state_->mutex);
    if (const auto found = state_->perAddress.find(address_); found != state_->perAddress.end()) {
        if (const auto own = std::ranges::find(found->second, id_, &State::Waiter::id); own != found->second.end())
            own->evict = std::move(evict);
    }
}

CallerAdmission::CallerAdmission() : state_(std::make_shared<AdmissionTicket::State>()) {}

std::optional<AdmissionTicket> CallerAdmission::Admit(const std::string& address, const AdmissionLimits& limits) {
    std::variant<AdmissionTicket, Refusal> admitted = TryAdmit(address, limits);
    if (auto* ticket = std::get_if<AdmissionTicket>(&admitted))
        return std::move(*ticket);
    CountTurnedAway();
    return std::nullopt;
}

void CallerAdmission::CountTurnedAway() {
    const std::lock_guard lock(state_->mutex);
    ++state_->turnedAway;
}

void CallerAdmission::OnPlaceFreed(std::function<void()> freed) {
    const std::lock_guard lock(state_->mutex);
    state_->freed = std::move(freed);
}

std::variant<AdmissionTicket, CallerAdmission::Refusal> CallerAdmission::TryAdmit(const std::string& address,
                                                                                  const AdmissionLimits& limits) {
    const std::lock_guard lock(state_->mutex);
    const auto there = state_->perAddress.find(address);
    const std::size_t fromThere = there == state_->perAddress.end() ? 0 : there->second.size();
    const SteadyTime now = SteadyNow();
    if (fromThere >= limits.perAddress)
        return Refusal::AddressFull;
    if (state_->waiting >= limits.places && (!state_->MayEvict(address, now) || !state_->EvictFor(fromThere, now)))
        return Refusal::AllTaken;
    const std::uint64_t id = ++state_->lastId;
    state_->perAddress[address].push_back({.id = id});
    ++state_->waiting;
    return AdmissionTicket(state_, address, now + limits.deadline, id);
}

std::size_t CallerAdmission::Waiting() const {
    const std::lock_guard lock(state_->mutex);
    return state_->waiting;
}

std::optional<TurnedAway> CallerAdmission::DueForReport() {
    const SteadyTime now = SteadyNow();
    const std::lock_guard lock(state_->mutex);
    if (state_->turnedAway == 0 || (state_->lastReport && now - *state_->lastReport < kReportInterval))
        return std::nullopt;
    state_->lastReport = now;
    TurnedAway report{.callers = std::exchange(state_->turnedAway, 0), .waiting = state_->waiting};
    const auto busiest =
        std::ranges::max_element(state_->perAddress, {}, [](const auto& item) { return item.second.size(); });
    if (busiest != state_->perAddress.end())
        report.busiestAddress = busiest->first;
    return report;
}

std::optional<AdmissionLimits> WaitingLimits(const ListenerBounds& bounds, std::size_t connections,
                                             const CallerAdmission& admission) {
    const std::size_t waiting = std::min(admission.Waiting(), connections);
    const std::size_t served = connections - waiting;
    if (served >= bounds.connections)
        return std::nullopt;
    AdmissionLimits limits = bounds.waiting;
    limits.places = std::min(limits.places, bounds.connections - served);
    return limits;
}

/// The operator's line about callers turned away by the listener of `transport`.
std::string TurnedAwayText(const TurnedAway& report, const std::string& transport) {
    return Format(
        Tr("%s turns callers away: %d connections have not logged in yet, most of them from %s (%d turned away since "
           "the last report)"),
        transport, static_cast<int>(report.waiting),
        report.busiestAddress.empty() ? std::string("-") : report.busiestAddress, static_cast<int>(report.callers));
}

} // namespace qx5
