/*
 * Runs three modal dialogs around certificates: one takes a backup password twice, one takes a
 * date and time, and one shows a certificate and can ask for its acceptance. The static functions
 * build a dialog on the stack, run it and turn its result into a value, so a caller never handles
 * the widgets. The preview dialog starts with its accept button hidden, and only OfferAccept turns
 * it from a plain viewer into a question. A certificate has to be displayed before the dialog is
 * run.
 */
#include "gui/security/cert_dialogs.h"

#include "common/dialogs/my_windows.h"
#include "gui/certificates/cert_preview.h"
#include "gui/certificates/cert_usages.h"
#include "gui/options/page_helpers.h"
#include "platform/clock.h"
#include "platform/format.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace qx5 {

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
    // UpdateOk uses ok_, which is set further down, so no text may be put into the edits before
    // that.
    for (QLineEdit* edit : {password_, confirmation_}) {
        edit->setEchoMode(QLineEdit::Password);
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    }
    auto* form = new QFormLayout;
    form->addRow(Q(Tr("Password")), password_);
    form->addRow(Q(Tr("Confirmation")), confirmation_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(Q(Tr("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Q(Tr("Cancel")));
    // accept is virtual, so the call through this pointer reaches the override below, which
    // compares the texts before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hints_);
    layout->addSpacing(8);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);
    // Both edits start empty, and no textChanged has fired yet; without this call OK would start
    // enabled.
    UpdateOk();
}

void PasswordAndConfirmationDialog::UpdateOk() {
    ok_->setEnabled(PasswordMayBeConfirmed(password_->text().toStdString(), confirmation_->text().toStdString()));
}

// Unequal texts are found only here, not while typing: "abc" and "abd" enable OK, but pressing it
// shows the error and leaves the dialog open with both texts in place.
void PasswordAndConfirmationDialog::accept() {
    // accept is public and can be called without the button, so the button's state is checked
    // again.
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
    return dialog.password_->text().toStdString();
}

UseFromDialog::UseFromDialog(QWidget* owner) : QDialog(owner), usages_(new TfrUsages) {
    setWindowTitle(Q(Tr("Choose date and time")));
    auto* buttons = new QDialogButtonBox;
    QPushButton* save = buttons->addButton(Q(Tr("Save")), QDialogButtonBox::AcceptRole);
    save->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(usages_);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

// Call this before showing the dialog: the constructor neither hides the usages group nor sets a
// time.
void UseFromDialog::InitDlg() {
    usages_->UsagesGroup().hide();
    usages_->SetDateTime(Now());
}

// Reads the pickers down to the minute. Seconds are not passed on, so 14:35:50 gives 14:35.
DateTime UseFromDialog::GetDateAndTime() const {
    const QDate date = usages_->DatePicker().date();
    const QTime time = usages_->TimePicker().time();
    return DateTime::From(
        {.year = date.year(), .month = date.month(), .day = date.day(), .hour = time.hour(), .minute = time.minute()});
}

int AcceptButtonWidth(const QFontMetrics& metrics, const std::string& text) {
    // A text 40 pixels wide would need 60 and gets the minimum of 75; one of 100 pixels gets 120.
    // The minimum stops mattering above 55 pixels of text.
    return std::max(75, metrics.horizontalAdvance(Q(text)) + 20);
}

CertificatePreviewDialog::CertificatePreviewDialog(bool ownCertificate, QWidget* owner)
    : QDialog(owner), preview_(new TfrCertificatePreview), accept_(new QPushButton), close_(new QPushButton) {
    setWindowTitle(Q(Tr("Certificate preview")));
    preview_->SetIsOwnCert(ownCertificate);
    close_->setText(Q(Tr("Close")));
    // Stays hidden unless OfferAccept is called, so a plain preview can only be closed, which
    // counts as a rejection.
    accept_->hide();
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept_);
    buttons->addSpacing(6);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview_, 1);
    layout->addLayout(buttons);
    resize(640, 560);
}

bool CertificatePreviewDialog::Display(const Certificate& certificate) {
    return preview_->DisplayCert(certificate);
}

// Also makes the accept button the default, so Enter accepts. The width is computed from the same
// text, because it is fixed and would not follow a later change of the caption.
void CertificatePreviewDialog::OfferAccept(const std::string& text) {
    accept_->setText(Q(text));
    accept_->setFixedWidth(AcceptButtonWidth(accept_->fontMetrics(), text));
    accept_->show();
    accept_->setDefault(true);
    close_->setText(Q(Tr("Cancel")));
}

void CertificatePreviewDialog::Execute(const Certificate& certificate, bool isIssuer, QWidget* owner) {
    CertificatePreviewDialog dialog(!isIssuer, owner);
    dialog.Display(certificate);
    dialog.exec();
}

// Keeps two negative outcomes apart: no value means that the certificate could not be displayed
// and the operator was never asked, while mrCancel means that the question was shown and not
// accepted, whether by the button, Escape or closing the window.
std::optional<TModalResult> CertificatePreviewDialog::QueryCertificate(const Certificate& certificate,
                                                                       const std::string& acceptText, QWidget* owner) {
    CertificatePreviewDialog dialog(false, owner);
    if (!dialog.Display(certificate))
        return std::nullopt;
    dialog.OfferAccept(acceptText);
    return dialog.exec() == QDialog::Accepted ? TModalResult::mrYes : TModalResult::mrCancel;
}

} // namespace qx5
