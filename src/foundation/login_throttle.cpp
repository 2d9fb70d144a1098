#include "foundation/login_throttle.h"

#include "platform/format.h"
#include "platform/services.h"

#include <algorithm>
#include <memory>
#include <variant>

namespace qx5 {
namespace {

/// The longest that a waiting thread sleeps before it looks at the clock and at `giveUp` again.
constexpr std::chrono::milliseconds kLongestSleep{250};

} // namespace

LoginThrottle::Attempt::Attempt(Attempt&& other) noexcept
    : throttle_(std::exchange(other.throttle_, nullptr)), address_(std::move(other.address_)), state_(other.state_),
      counted_(other.counted_), refusal_(other.refusal_) {}

LoginThrottle::Attempt& LoginThrottle::Attempt::operator=(Attempt&& other) noexcept {
    if (this != &other) {
        Leave();
        throttle_ = std::exchange(other.throttle_, nullptr);
        address_ = std::move(other.address_);
        state_ = other.state_;
        counted_ = other.counted_;
        refusal_ = other.refusal_;
    }
    return *this;
}

LoginThrottle::Attempt::~Attempt() {
    Leave();
}

void LoginThrottle::Attempt::Leave() {
    if (!throttle_ || state_ == State::Done)
        return;
    if (std::exchange(state_, State::Done) == State::Turn) {
        // Gone without a verdict: a turn that counted as failed stays counted.
        throttle_->EndCheck(address_, std::nullopt);
        return;
    }
    const std::lock_guard lock(throttle_->mutex_);
    if (const auto found = throttle_->records_.find(address_); found != throttle_->records_.end()) {
        --found->second.waiting;
        if (found->second.failures == 0 && found->second.waiting == 0 && found->second.checking == 0)
            throttle_->records_.erase(found);
    }
}

std::optional<SteadyTime> LoginThrottle::Attempt::Due() {
    if (state_ != State::Waiting)
        return std::nullopt;
    if (!throttle_) {
        state_ = State::Turn;
        return std::nullopt;
    }
    return throttle_->TakeTurn(*this);
}

bool LoginThrottle::Attempt::Await(const std::function<bool()>& giveUp, const LoginRoom* room) {
    // Declared before any lock of the throttle, so that the place is given up after them: the admission's lock comes
    // first.
    std::optional<AdmissionTicket> place;
    const auto sentAway = std::make_shared<bool>(false); // guarded by the throttle's mutex
    const auto refuse = [this](LoginRefusal why) {
        refusal_ = why;
        Leave();
        return false;
    };
    for (;;) {
        const std::optional<SteadyTime> due = Due();
        if (!due)
            return true;
        if (room && !place) {
            std::variant<AdmissionTicket, CallerAdmission::Refusal> taken =
                room->admission.TryAdmit(address_, room->limits());
            if (const auto* refused = std::get_if<CallerAdmission::Refusal>(&taken)) {
                room->admission.CountTurnedAway();
                return refuse(*refused == CallerAdmission::Refusal::AddressFull ? LoginRefusal::AddressBusy
                                                                                : LoginRefusal::ListenerBusy);
            }
            place = std::move(std::get<AdmissionTicket>(taken));
            place->OnEvicted([throttle = throttle_, sentAway] {
                const std::lock_guard lock(throttle->mutex_);
                *sentAway = true;
                throttle->changed_.notify_all();
            });
        }
        if (giveUp && giveUp())
            return false;
        if (room && room->closing && room->closing())
            return refuse(LoginRefusal::Closing);
        if (room && room->callerGone && room->callerGone())
            return refuse(LoginRefusal::CallerGone);
        std::unique_lock lock(throttle_->mutex_);
        if (*sentAway) {
            lock.unlock();
            return refuse(LoginRefusal::SentAway);
        }
        // Any change wakes it, its place taken away too, which it looks for before it sleeps again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - SteadyNow());
        throttle_->changed_.wait_for(lock, std::clamp(left, std::chrono::milliseconds(1), kLongestSleep));
    }
}

void LoginThrottle::Attempt::Failed() {
    if (state_ != State::Turn)
        return;
    state_ = State::Done;
    if (throttle_)
        throttle_->EndCheck(address_, counted_ ? std::nullopt : std::optional(false));
}

void LoginThrottle::Attempt::Succeeded() {
    if (state_ != State::Turn)
        return;
    state_ = State::Done;
    if (throttle_)
        throttle_->EndCheck(address_, true);
}

void LoginThrottle::EndCheck(const std::string& address, std::optional<bool> succeeded) {
    {
        const SteadyTime now = SteadyNow();
        const std::lock_guard lock(mutex_);
        const auto found = records_.find(address);
        if (found == records_.end())
            return;
        Record& record = found->second;
        --record.checking;
        if (succeeded == false) {
            CountFailure(record, now);
        } else if (succeeded == true) {
            record.failures = 0;
            record.turn = now;
        }
        if (record.failures == 0 && record.waiting == 0 && record.checking == 0)
            records_.erase(found);
        else if (succeeded == false)
            Trim();
    }
    changed_.notify_all();
}

LoginThrottle::Attempt LoginThrottle::Arrive(const std::string& address) {
    const SteadyTime now = SteadyNow();
    const std::lock_guard lock(mutex_);
    const auto found = records_.find(address);
    if (found != records_.end() && found->second.failures > 0 && now - found->second.last > kMemory)
        found->second.failures = 0;
    // An address without failures takes no place, unless it has several logins checked at once already: those who
    // wait cannot keep it out, and guesses that come all at once are not all checked before the first fails.
    if (found == records_.end() || (found->second.failures == 0 && found->second.checking < kChecksAtOnce)) {
        ++records_[address].checking;
        Attempt attempt(this, address);
        attempt.state_ = Attempt::State::Turn;
        return attempt;
    }
    // Its caller's place among those of its listener bounds how many wait, from this address and from all.
    ++found->second.waiting;
    return Attempt(this, address);
}

std::optional<SteadyTime> LoginThrottle::TakeTurn(Attempt& attempt) {
    const SteadyTime now = SteadyNow();
    const std::lock_guard lock(mutex_);
    Record& record = records_[attempt.address_];
    if (record.failures > 0 && now - record.last > kMemory)
        record.failures = 0;
    if (record.failures > 0 && now < record.turn)
        return record.turn;
    // A check that ends wakes those who wait for it; the time is only when to look again.
    if (record.failures == 0 && record.checking >= kChecksAtOnce)
        return now + kLongestSleep;
    // While the address has failed, each turn counts as failed until it succeeds, so that the next one waits for it
    // even while this one is being checked. An address without failures goes at once, side by side.
    if (record.failures > 0) {
        CountFailure(record, now);
        attempt.counted_ = true;
    }
    --record.waiting;
    ++record.checking;
    attempt.state_ = Attempt::State::Turn;
    return std::nullopt;
}

void LoginThrottle::CountFailure(Record& record, SteadyTime now) {
    ++record.failures;
    record.last = now;
    record.turn = now + DelayAfter(record.failures);
}

void LoginThrottle::Trim() {
    if (records_.size() <= kAddresses)
        return;
    auto oldest = records_.end();
    for (auto at = records_.begin(); at != records_.end(); ++at) {
        if (at->second.waiting == 0 && at->second.checking == 0 &&
            (oldest == records_.end() || at->second.last < oldest->second.last))
            oldest = at;
    }
    if (oldest != records_.end())
        records_.erase(oldest);
}

Milliseconds LoginThrottle::DelayAfter(int failures) {
    Milliseconds delay = kFirstDelay;
    for (int i = 1; i < failures && delay < kLongestDelay; ++i)
        delay *= 2;
    return std::min(delay, kLongestDelay);
}

void LoginThrottle::Wake() {
    changed_.notify_all();
}

std::optional<SteadyTime> LoginThrottle::NextTurn() const {
    const std::lock_guard lock(mutex_);
    std::optional<SteadyTime> next;
    for (const auto& [address, record] : records_) {
        if (record.waiting > 0 && record.failures > 0 && (!next || record.turn < *next))
            next = record.turn;
    }
    return next;
}

LoginThrottle* FindLoginThrottle() {
    return FindService<LoginThrottle>();
}

LoginThrottle::Attempt ArriveForLogin(const std::string& address) {
    if (LoginThrottle* throttle = FindLoginThrottle())
        return throttle->Arrive(address);
    return {nullptr, address};
}

std::string LoginRefusalText(LoginRefusal refusal) {
    switch (refusal) {
    case LoginRefusal::AddressBusy:
        return Tr("Too many callers from this address wait to log in; the caller is sent away unchecked.");
    case LoginRefusal::ListenerBusy:
        return Tr("Every place for callers who wait to log in is taken; the caller is sent away unchecked.");
    case LoginRefusal::SentAway:
        return Tr("A caller from an address with fewer callers waiting took this login's place; the caller is sent "
                  "away unchecked.");
    case LoginRefusal::Closing: return Tr("The listener stops; the caller is sent away unchecked.");
    case LoginRefusal::CallerGone: return Tr("The caller has gone before its login's turn; the login is not checked.");
    }
    return {};
}

std::optional<std::string> LoginRefusalReport(const LoginRoom* room, LoginRefusal refusal) {
    if (!room || !room->refused)
        return LoginRefusalText(refusal);
    const std::optional<std::size_t> count = room->refused->Count();
    if (!count)
        return std::nullopt;
    return *count > 1 ? LoginRefusalText(refusal) + " " + FailureTally::CountText(*count) : LoginRefusalText(refusal);
}

} // namespace qx5
