#pragma once

#include "gui/widgets/date_picker.h"
#include "gui/widgets/qt_dates.h"
#include "platform/date_time.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QTimeEdit>

namespace qx5 {

/// The pickers of a job's start and repetition, shared by the new-job wizard and the job edit form. Dates are shown
/// in the operator's language format, as every other date of the job screens, not in the desktop's.

void SetUpTimePicker(QTimeEdit& picker);

/// The start and repetition controls that the wizard and the edit form lay out alike.
struct JobTimeRows {
    QTimeEdit& startTime;
    QDateEdit& startDate;
    QCheckBox& standing;
    QLabel& frequencyLabel;
    QComboBox& frequency;
    QLabel& intervalLabel;
    QTimeEdit& interval;
};

/// Puts the controls into the first four rows of `grid`, under the captions that name them.
void PlaceJobTimeRows(QGridLayout& grid, const JobTimeRows& rows);

/// The second picker of a standing job is shaded while it only follows the start time.
void ShadeFollowingPicker(QWidget& picker, bool shaded);

/// A time of day, or an interval under a day, as spans since midnight; dates go through gui/widgets/qt_dates.h.
QTime SpanToQTime(Milliseconds span);
Milliseconds QTimeToSpan(const QTime& time);

} // namespace qx5
