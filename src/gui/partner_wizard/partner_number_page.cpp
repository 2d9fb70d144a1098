/*
 * Accepts digits as the number of a partner not reached over TCP and puts them into the wizard's
 * result.
 */
#include "gui/partner_wizard/partner_number_page.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace qx5 {

PartnerNumberPage::PartnerNumberPage(PartnerWizardHost& host) : NewPartnerPage(host), number_(new QLineEdit) {
    auto* layout = new QFormLayout(this);
    layout->addRow(AddSummary());
    // The pattern also matches an empty box, so this validator does not demand a number.
    number_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), number_));
    layout->addRow(Q(Tr("ISDN number:")), number_);
}

void PartnerNumberPage::Enter() {
    number_->setFocus();
}

void PartnerNumberPage::Take(NewPartnerResult& typed) const {
    // The host page writes the same field for the TCP types.
    if (!Steps().TcpType())
        typed.numberOrHost = number_->text().toStdString();
}

QWidget* PartnerNumberPage::Box(PartnerWizardBox box) {
    return box == PartnerWizardBox::number ? number_ : nullptr;
}

} // namespace qx5
