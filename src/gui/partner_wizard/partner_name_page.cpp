/*
 * Asks for one name, which serves a single partner, or the group when several stations are
 * imported. Enter adapts the caption and proposes an unused name, Take passes the text on as it
 * stands, and Leave trims the box after an accepted step.
 */
#include "gui/partner_wizard/partner_name_page.h"

#include "common/partners/partners.h"
#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace qx5 {

PartnerNamePage::PartnerNamePage(PartnerWizardHost& host)
    : NewPartnerPage(host), caption_(new QLabel(Q(Tr("Name:")))), name_(new QLineEdit) {
    auto* layout = new QFormLayout(this);
    layout->addRow(caption_, name_);
}

void PartnerNamePage::Enter() {
    const bool group = Steps().Several();
    caption_->setText(Q(group ? Tr("Group name:") : Tr("Name:")));
    // A box of blanks counts as empty; other text is kept, also when the caption has changed.
    if (Trim(name_->text().toStdString()).empty())
        name_->setText(Q(Partners().GenerateUnusedPartnerName(group ? Tr("New partner group") : Tr("New partner"))));
    name_->setFocus();
}

void PartnerNamePage::Take(NewPartnerResult& typed) const {
    typed.name = name_->text().toStdString();
}

void PartnerNamePage::Leave() {
    name_->setText(name_->text().trimmed());
}

void PartnerNamePage::TakeDefaults(const StationDefaults& defaults) {
    name_->setText(Q(defaults.name));
}

QWidget* PartnerNamePage::Box(PartnerWizardBox box) {
    return box == PartnerWizardBox::name ? name_ : nullptr;
}

} // namespace qx5
