#pragma once

#include "platform/date_time.h"

#include <QDateTime>

namespace qx5 {

/// Our dates and times as the date and time boxes of Qt take them, and back: every screen converts through these.
inline QDate ToQDate(DateTime time) {
    const DateTimeParts parts = time.Parts();
    return QDate(parts.year, parts.month, parts.day);
}

inline QTime ToQTime(DateTime time) {
    const DateTimeParts parts = time.Parts();
    return QTime(parts.hour, parts.minute, parts.second);
}

/// Midnight of `date` plus the time of day of `time`.
inline DateTime FromQt(QDate date, QTime time = {0, 0}) {
    return DateTime::From({date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), 0});
}

} // namespace qx5
