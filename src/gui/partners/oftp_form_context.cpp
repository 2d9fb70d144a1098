#include "gui/partners/oftp_form_context.h"

#include "common/dialogs/my_windows.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>

namespace qx5 {

OftpFormContext::OftpFormContext(QDialog& form, std::function<void(const std::string& page)> selectPage)
    : form_(form), selectPage_(std::move(selectPage)) {}

void OftpFormContext::CheckOnLeaving(QLineEdit& box, std::string page,
                                     std::function<std::optional<std::string>()> check) {
    QObject::connect(&box, &QLineEdit::editingFinished, &form_,
                     [this, &box, page = std::move(page), check = std::move(check)] {
                         // Enter goes on to OK, which runs every check; OK and Cancel themselves are exempt, so that
                         // Cancel always works; and a box is only judged when the focus moves on within the form.
                         QWidget* next = QApplication::focusWidget();
                         if (opening_ || confirming_ || box.hasFocus() || !next || next->window() != &form_ ||
                             std::ranges::find(closeButtons_, next) != closeButtons_.end())
                             return;
                         confirming_ = true;
                         const std::optional<std::string> fault = check();
                         if (fault && !fault->empty()) // empty: the operator has just declined a question
                             MyWin().ShowError(*fault);
                         confirming_ = false;
                         if (!fault)
                             return;
                         // After the click that moved the focus away has done its work, the operator is back at
                         // the box.
                         QTimer::singleShot(0, &form_, [this, &box, page] {
                             SelectPage(page);
                             box.setFocus();
                             box.selectAll();
                         });
                     });
}

} // namespace qx5
