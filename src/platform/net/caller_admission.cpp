#include "platform/net/caller_admission.h"

#include "platform/format.h"

#include <algorithm>
#include <sys/resource.h>
#include <utility>

namespace qx5 {

struct AdmissionTicket::State {
    mutable std::mutex mutex;
    std::size_t waiting = 0;
    std::map<std::string, std::size_t, std::less<>> perAddress;
    std::size_t turnedAway = 0;
    std::optional<SteadyTime> lastReport;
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

AdmissionTicket::AdmissionTicket(std::shared_ptr<State> state, std::string address, SteadyTime deadline)
    : state_(std::move(state)), address_(std::move(address)), deadline_(deadline) {}

AdmissionTicket::AdmissionTicket(AdmissionTicket&& other) noexcept
    : state_(std::move(other.state_)), address_(std::move(other.address_)), deadline_(other.deadline_) {}

AdmissionTicket& AdmissionTicket::operator=(AdmissionTicket&& other) noexcept {
    if (this != &other) {
        Release();
        state_ = std::move(other.state_);
        address_ = std::move(other.address_);
        deadline_ = other.deadline_;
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
    --state->waiting;
    if (const auto found = state->perAddress.find(address_); found != state->perAddress.end() && --found->second == 0)
        state->perAddress.erase(found);
}

CallerAdmission::CallerAdmission() : state_(std::make_shared<AdmissionTicket::State>()) {}

std::optional<AdmissionTicket> CallerAdmission::Admit(const std::string& address, const AdmissionLimits& limits) {
    const std::lock_guard lock(state_->mutex);
    std::size_t& fromThere = state_->perAddress[address];
    if (state_->waiting >= limits.places || fromThere >= limits.perAddress) {
        if (fromThere == 0)
            state_->perAddress.erase(address);
        ++state_->turnedAway;
        return std::nullopt;
    }
    ++fromThere;
    ++state_->waiting;
    return AdmissionTicket(state_, address, SteadyNow() + limits.deadline);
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
    const auto busiest = std::ranges::max_element(state_->perAddress, {}, [](const auto& item) { return item.second; });
    if (busiest != state_->perAddress.end())
        report.busiestAddress = busiest->first;
    return report;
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
