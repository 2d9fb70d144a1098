/*
 * Wraps the code editor for the wizard: defaults from a station go in through TakeDefaults, and
 * Take reads the codes back. The editor holds the values; the page keeps no copy.
 */
#include "gui/partner_wizard/partner_odette_page.h"

#include "gui/partner_widgets/odette_codes.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {

PartnerOdettePage::PartnerOdettePage(PartnerWizardHost& host) : NewPartnerPage(host), codes_(new TfrOdetteCodes) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddSummary());
    layout->addWidget(codes_);
    layout->addStretch();
}

void PartnerOdettePage::Enter() {
    // Runs on each showing, so also after TakeDefaults may have filled the codes.
    codes_->Init(false);
    codes_->SetFirstColWidth(150);
    codes_->SetBoldCaptions();
}

void PartnerOdettePage::Take(NewPartnerResult& typed) const {
    typed.ssid = codes_->GetSSID();
    typed.sfid = codes_->GetSFID();
    typed.differentSfid = codes_->DifferentSFID();
    typed.sfidOdetChar = codes_->GetSFID_OdetChar();
}

void PartnerOdettePage::TakeDefaults(const StationDefaults& defaults) {
    codes_->Init(false);
    // The defaults go into the simple boxes, the same ones Box offers for the focus, so that view
    // is switched on first.
    codes_->SwitchToSimpleView();
    codes_->SSIDSimple().SetText(defaults.ssid);
    codes_->SetDifferentSFID(defaults.differentSfid);
    if (defaults.differentSfid)
        codes_->SFIDSimple().SetText(defaults.sfid);
}

QWidget* PartnerOdettePage::Box(PartnerWizardBox box) {
    switch (box) {
    case PartnerWizardBox::ssid: return &codes_->SSIDSimple();
    case PartnerWizardBox::sfid: return &codes_->SFIDSimple();
    default: return nullptr;
    }
}

} // namespace qx5
