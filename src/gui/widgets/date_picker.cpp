/*
 * Rewrites the program's short date format in Qt's case-sensitive letters for a date box; "MM"
 * stays, since it already means months to Qt.
 */
#include "gui/widgets/date_picker.h"

#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "platform/format_settings.h"

#include <QDateEdit>

namespace qx5 {

void SetUpDatePicker(QDateEdit& picker) {
    // "DD.MM.YYYY" is "dd.MM.yyyy" to Qt.
    const std::string picture =
        ReplaceAll(ReplaceAll(std::string(Formats().shortDateFormat), "DD", "dd"), "YYYY", "yyyy");
    picker.setDisplayFormat(Q(picture));
    picker.setCalendarPopup(true);
}

} // namespace qx5
