#include "eps/timer_schedule.h"

#include <chrono>
#include <cstdlib>

namespace qx5 {
namespace {

using namespace std::chrono_literals;

int HourOf(DateTime time) {
    return time.Parts().hour;
}

DateTime AtHour(DateTime time, int hour) {
    return time.Date() + std::chrono::hours(hour);
}

} // namespace

void TTimerBatchItem::SetDays(int dayFrom, int dayTo) {
    firstDay_ = dayFrom;
    lastDay_ = dayTo;
    days_.fill(false);
    for (int day = 1; day <= 7; ++day)
        days_[day - 1] = dayTo < dayFrom ? day <= dayTo || day >= dayFrom : day >= dayFrom && day <= dayTo;
}

void TTimerBatchItem::SetOnceADay(int hour, int minute) {
    interval_ = 0;
    hourFrom_ = hourTo_ = 0;
    execHour_ = hour;
    execMinute_ = minute;
}

void TTimerBatchItem::SetInterval(int minutes, int hourFrom, int hourTo) {
    interval_ = minutes;
    hourFrom_ = hourFrom;
    hourTo_ = hourTo;
    execHour_ = execMinute_ = 0;
}

DateTime TTimerBatchItem::AdvanceToAllowedDay(DateTime time) const {
    for (int step = 0; step < 7; ++step) {
        time += std::chrono::days(1);
        if (DayAllowed(time.IsoWeekday()))
            break;
    }
    return time;
}

void TTimerBatchItem::NextAllowedDay() {
    nextExec_ = AdvanceToAllowedDay(nextExec_);
    const int hour = hourFrom_ < hourTo_ || nextExec_.IsoWeekday() == firstDay_ ? hourFrom_ : 0;
    nextExec_ = AtHour(nextExec_, hour);
}

void TTimerBatchItem::UpdateNextExec(TTimerBatchItemUpdateMode mode, DateTime now) {
    if (mode == TTimerBatchItemUpdateMode::umNextExec)
        lastExec_ = now;
    if (interval_ <= 0)
        UpdateOnceADay(mode, now);
    else
        UpdateInterval(mode, now);
}

void TTimerBatchItem::UpdateOnceADay(TTimerBatchItemUpdateMode mode, DateTime now) {
    nextExec_ = now.Date() + std::chrono::hours(execHour_) + std::chrono::minutes(execMinute_);
    if (now > nextExec_ || mode == TTimerBatchItemUpdateMode::umNextExec || !DayAllowed(nextExec_.IsoWeekday()))
        nextExec_ = AdvanceToAllowedDay(nextExec_);
}

void TTimerBatchItem::UpdateInterval(TTimerBatchItemUpdateMode mode, DateTime now) {
    using enum TTimerBatchItemUpdateMode;
    bool changed = mode != umRefresh;
    if (mode == umInit)
        nextExec_ = now;
    else if (mode == umNextExec)
        nextExec_ = now + std::chrono::minutes(interval_);

    const int hour = HourOf(nextExec_);
    if (!DayAllowed(nextExec_.IsoWeekday())) {
        NextAllowedDay();
        changed = true;
    } else if (hourFrom_ < hourTo_) {
        if (hour < hourFrom_) {
            nextExec_ = AtHour(nextExec_, hourFrom_);
            changed = true;
        } else if (hour >= hourTo_) {
            NextAllowedDay();
            changed = true;
        }
    } else if (hour >= hourTo_ && nextExec_.IsoWeekday() == lastDay_) {
        NextAllowedDay();
        changed = true;
    } else if (hour >= hourTo_ && hour < hourFrom_) {
        nextExec_ = AtHour(nextExec_, hourFrom_);
        changed = true;
    }

    // An item whose interval was shortened would otherwise wait out the old one.
    const auto distance = nextExec_ > now ? nextExec_ - now : now - nextExec_;
    if (!changed && mode == umRefresh && distance > std::chrono::minutes(interval_))
        UpdateInterval(umInit, now);
}

} // namespace qx5
