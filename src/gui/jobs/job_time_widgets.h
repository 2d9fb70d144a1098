#pragma once

#include "platform/date_time.h"

#include <QDateEdit>
#include <QTimeEdit>

namespace qx5 {

/// The pickers of a job's start and repetition, shared by the new-job wizard and the job edit form. Dates are shown
/// in the operator's language format, as every other date of the job screens, not in the desktop's.

void SetUpDatePicker(QDateEdit& picker);
void SetUpTimePicker(QTimeEdit& picker);

/// The second picker of a standing job is shaded while it only follows the start time.
void ShadeFollowingPicker(QWidget& picker, bool shaded);

QTime ToQTime(Milliseconds span);
Milliseconds FromQTime(const QTime& time);
QDate ToQDate(DateTime date);
DateTime FromQDate(const QDate& date);

} // namespace qx5
