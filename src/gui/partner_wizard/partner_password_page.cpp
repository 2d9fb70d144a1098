/*
 * Collects the two session passwords. PasswordBox builds both fields with the same limits and
 * raises typed letters to capitals. Enter prefills the own password from the settings and locks
 * the partner's when the document supplies it; Take converts both from the UTF-8 of the boxes to
 * ANSI.
 */
#include "gui/partner_wizard/partner_password_page.h"

#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace qx5 {
namespace {

// Small letters are listed because the validator judges a key before the handler below capitalises
// it.
constexpr auto kPasswordChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 /-.&()_";

QLineEdit* PasswordBox() {
    auto* box = new QLineEdit;
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(8);
    box->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString("[%1]*").arg(QRegularExpression::escape(kPasswordChars))), box));
    // Only what the operator types: a password from a setup document or the settings is used as it stands, since
    // the session compares passwords exactly.
    QObject::connect(box, &QLineEdit::textEdited, box, [box](const QString& text) {
        if (text == text.toUpper())
            return;
        // setText moves the cursor to the end, so its place is kept: b typed between the letters
        // of AC gives ABC with the cursor still after the B. It does not emit textEdited, so the
        // handler does not call itself.
        const int cursor = box->cursorPosition();
        box->setText(text.toUpper());
        box->setCursorPosition(cursor);
    });
    return box;
}

} // namespace

PartnerPasswordPage::PartnerPasswordPage(PartnerWizardHost& host)
    : NewPartnerPage(host), own_(PasswordBox()), partner_(PasswordBox()) {
    auto* layout = new QFormLayout(this);
    layout->addRow(AddSummary());
    layout->addRow(Q(Tr("Own password:")), own_);
    layout->addRow(Q(Tr("Partner password:")), partner_);
}

void PartnerPasswordPage::Enter() {
    const std::shared_ptr<TOFTPCommSetup>& setup = Steps().Setup();
    // A document, a session in it and a non-empty password are all needed; otherwise the box is
    // open for typing and keeps its text.
    const bool fromDocument = setup && setup->session && !setup->session->password.empty();
    partner_->setEnabled(!fromDocument);
    if (fromDocument)
        partner_->setText(Q(ToUtf8(setup->session->password)));
    own_->setText(Q(Settings().Get(kPDXDefaultPassword)));
}

void PartnerPasswordPage::Take(NewPartnerResult& typed) const {
    typed.ownPassword = ToAnsi(own_->text().toStdString());
    typed.partnerPassword = ToAnsi(partner_->text().toStdString());
}

void PartnerPasswordPage::TakeDefaults(const StationDefaults& defaults) {
    partner_->setText(Q(ToUtf8(defaults.partnerPassword)));
}

QWidget* PartnerPasswordPage::Box(PartnerWizardBox box) {
    switch (box) {
    case PartnerWizardBox::ownPassword: return own_;
    case PartnerWizardBox::partnerPassword: return partner_;
    default: return nullptr;
    }
}

} // namespace qx5
