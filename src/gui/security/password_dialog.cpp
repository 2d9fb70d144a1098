/*
 * Asks for a new password twice and hands it back only if both entries are filled in and equal.
 * Each edit of either text runs UpdateOk, which governs the OK button, and accept makes the final
 * comparison. Execute wraps the whole exchange and returns no value on cancel, so an empty string
 * never comes back as a password.
 */
#include "gui/security/password_dialog.h"

#include "common/dialogs/my_windows.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

// Tests only that both texts are present, so "a" and "b" pass here and are refused later in
// accept.
bool PasswordMayBeConfirmed(const std::string& password, const std::string& confirmation) {
    return !password.empty() && !confirmation.empty();
}

PasswordAndConfirmationDialog::PasswordAndConfirmationDialog(QWidget* owner)
    : QDialog(owner), hints_(new QLabel), password_(new QLineEdit), confirmation_(new QLineEdit) {
    setWindowTitle(Q(Tr("Save a backup of this certifikate")));
    hints_->setText(Q(Tr("For security reason it is mandatory to save a backup of the certificate.") + "\n" +
                      Tr("Please choose a secure password and a secure location where only authorized persons have "
                         "access.")));
    hints_->setWordWrap(true);
    for (QLineEdit* edit : {password_, confirmation_}) {
        edit->setEchoMode(QLineEdit::Password);
        // The handler dereferences ok_, so the texts must stay untouched until the button box has
        // supplied it.
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    }
    auto* form = new QFormLayout;
    form->addRow(Q(Tr("Password")), password_);
    form->addRow(Q(Tr("Confirmation")), confirmation_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(Q(Tr("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Q(Tr("Cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hints_);
    layout->addSpacing(8);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);
    UpdateOk();
}

void PasswordAndConfirmationDialog::UpdateOk() {
    ok_->setEnabled(PasswordMayBeConfirmed(password_->text().toStdString(), confirmation_->text().toStdString()));
}

// Returning without calling QDialog::accept is what keeps the dialog open after a refusal; exec
// goes on running and the operator can correct either text.
void PasswordAndConfirmationDialog::accept() {
    if (!ok_->isEnabled())
        return;
    if (password_->text() != confirmation_->text()) {
        MyWin().ShowError(Tr("Password and confirmation are not equal."));
        return;
    }
    QDialog::accept();
}

std::optional<std::string> PasswordAndConfirmationDialog::Execute(QWidget* owner) {
    PasswordAndConfirmationDialog dialog(owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Reading the edit after exec works because closing only hides the dialog; its widgets live
    // until this function returns.
    return dialog.password_->text().toStdString();
}

} // namespace qx5
