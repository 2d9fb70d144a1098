/*
 * Lays out and formats the start and repetition pickers of a job, and converts between their times
 * of day and millisecond spans.
 */
#include "gui/jobs/job_time_widgets.h"

#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "platform/format_settings.h"

#include <QStyle>

namespace qx5 {

void SetUpTimePicker(QTimeEdit& picker) {
    picker.setDisplayFormat("HH:mm:ss");
}

void PlaceJobTimeRows(QGridLayout& grid, const JobTimeRows& rows) {
    // The labels are created without a parent; the widget that carries the grid becomes their
    // owner.
    auto* startLabel = new QLabel(Q(Tr("Next connection attempt at:")));
    auto* onLabel = new QLabel(Q(Tr("on")));
    startLabel->setBuddy(&rows.startTime);
    onLabel->setBuddy(&rows.startDate);
    rows.frequencyLabel.setBuddy(&rows.frequency);
    rows.intervalLabel.setBuddy(&rows.interval);
    grid.addWidget(startLabel, 0, 0);
    grid.addWidget(&rows.startTime, 0, 1);
    grid.addWidget(onLabel, 0, 2);
    grid.addWidget(&rows.startDate, 0, 3);
    grid.addWidget(&rows.standing, 1, 0, 1, 4);
    grid.addWidget(&rows.frequencyLabel, 2, 0);
    grid.addWidget(&rows.frequency, 2, 1, 1, 3);
    grid.addWidget(&rows.intervalLabel, 3, 0);
    grid.addWidget(&rows.interval, 3, 1);
}

// Both colours come from the style's standard palette, not from the picker's own, so removing the
// shade works however often it was set.
void ShadeFollowingPicker(QWidget& picker, bool shaded) {
    QPalette palette = picker.palette();
    palette.setColor(QPalette::Base,
                     picker.style()->standardPalette().color(shaded ? QPalette::Button : QPalette::Base));
    picker.setPalette(palette);
}

// 5,400,000 ms becomes 01:30:00. A negative span or one of 24 hours or more gives an invalid
// QTime, which QTimeToSpan() would turn into 0.
QTime SpanToQTime(Milliseconds span) {
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(span.count()));
}

Milliseconds QTimeToSpan(const QTime& time) {
    return Milliseconds(time.msecsSinceStartOfDay());
}

} // namespace qx5
