#pragma once

#include "platform/date_time.h"

#include <array>
#include <string>

namespace qx5 {

enum class TTimerBatchItemUpdateMode {
    umInit,     ///< a new item
    umRefresh,  ///< its script record changed
    umNextExec, ///< it has just been queued
};

/// When one active timer script is due: on some weekdays, either once a day at a given time, or every so many minutes
/// within a daily window. A window whose end lies before its start runs over midnight.
class TTimerBatchItem {
public:
    explicit TTimerBatchItem(std::string keyCode) : keyCode_(std::move(keyCode)) {}

    const std::string& KeyCode() const { return keyCode_; }
    DateTime NextExec() const { return nextExec_; }
    DateTime LastExec() const { return lastExec_; }

    /// ISO weekdays, 1 Monday .. 7 Sunday. A range whose end lies before its start wraps over the week's end.
    void SetDays(int dayFrom, int dayTo);
    bool DayAllowed(int isoWeekday) const { return days_[(isoWeekday - 1) % 7]; }
    void SetOnceADay(int hour, int minute);
    void SetInterval(int minutes, int hourFrom, int hourTo);

    void UpdateNextExec(TTimerBatchItemUpdateMode mode, DateTime now);

    bool tag = false; ///< seen while the list is refreshed

private:
    /// Whole days ahead until an allowed weekday, at least one.
    DateTime AdvanceToAllowedDay(DateTime time) const;
    /// The same, at the start of that day's window.
    void NextAllowedDay();
    void UpdateOnceADay(TTimerBatchItemUpdateMode mode, DateTime now);
    void UpdateInterval(TTimerBatchItemUpdateMode mode, DateTime now);

    std::string keyCode_;
    std::array<bool, 7> days_{true, true, true, true, true, true, true};
    int firstDay_ = 1, lastDay_ = 7;
    int execHour_ = 0, execMinute_ = 0;
    int hourFrom_ = 0, hourTo_ = 24;
    int interval_ = 0; ///< minutes; 0: once a day
    DateTime nextExec_, lastExec_;
};

} // namespace qx5
