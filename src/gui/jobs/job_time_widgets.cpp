#include "gui/jobs/job_time_widgets.h"

#include "foundation/text.h"
#include "platform/format_settings.h"

#include <QStyle>

namespace qx5 {

void SetUpDatePicker(QDateEdit& picker) {
    // "DD.MM.YYYY" is "dd.MM.yyyy" to Qt.
    const std::string picture =
        ReplaceAll(ReplaceAll(std::string(Formats().shortDateFormat), "DD", "dd"), "YYYY", "yyyy");
    picker.setDisplayFormat(QString::fromStdString(picture));
    picker.setCalendarPopup(true);
}

void SetUpTimePicker(QTimeEdit& picker) {
    picker.setDisplayFormat("HH:mm:ss");
}

void ShadeFollowingPicker(QWidget& picker, bool shaded) {
    QPalette palette = picker.palette();
    palette.setColor(QPalette::Base,
                     picker.style()->standardPalette().color(shaded ? QPalette::Button : QPalette::Base));
    picker.setPalette(palette);
}

QTime SpanToQTime(Milliseconds span) {
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(span.count()));
}

Milliseconds QTimeToSpan(const QTime& time) {
    return Milliseconds(time.msecsSinceStartOfDay());
}

} // namespace qx5
