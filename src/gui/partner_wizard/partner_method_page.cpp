/*
 * Shows a column of buttons, one per method, and reports the position of the clicked one to the
 * wizard, which decides what follows.
 */
#include "gui/partner_wizard/partner_method_page.h"

#include "common/partners/partners.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

PartnerMethodPage::PartnerMethodPage(PartnerWizardHost& host) : NewPartnerPage(host) {
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < PartnerWizardSteps::kMethodCount; ++i) {
        auto* button = new QPushButton(Q(Tr(PartnerWizardSteps::MethodCaption(i))));
        button->setMinimumHeight(30);
        // The index is captured by value; it has to match the positions that MethodCaption and
        // ChooseMethod count by.
        connect(button, &QPushButton::clicked, this, [this, i] { Host().ChooseMethod(i); });
        buttons_.push_back(button);
        layout->addWidget(button);
    }
    // Only while the partner scripts run is there a table that takes EPS partners.
    buttons_[PartnerWizardSteps::kEpsMethod]->setVisible(Partners().GetNewPartner(TPartnerType::ptEPS) != nullptr);
    layout->addStretch();
}

} // namespace qx5
