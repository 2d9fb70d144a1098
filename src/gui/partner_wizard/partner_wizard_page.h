#pragma once

#include "gui/partner_wizard/partner_wizard_steps.h"

#include <QWidget>

class QLabel;

namespace qx5 {

/// What a page of the new-partner wizard may ask of the wizard around it.
class PartnerWizardHost {
public:
    /// The way through the wizard: the kind of partner, the setup document and its chosen stations.
    virtual const PartnerWizardSteps& Steps() const = 0;
    /// What all pages hold, as typed.
    virtual NewPartnerResult Typed() const = 0;
    /// As a button of the method page does.
    virtual void ChooseMethod(int button) = 0;
    /// The stations of the setup document that the operator ticked.
    virtual void ChooseStations(std::vector<TStationInfo> stations) = 0;

protected:
    ~PartnerWizardHost() = default;
};

/// A page of the new-partner wizard: it fills itself as it is shown and writes what it holds into the values that
/// the wizard hands to its `PartnerWizardSteps`.
class NewPartnerPage : public QWidget {
public:
    explicit NewPartnerPage(PartnerWizardHost& host) : host_(host) {}

    /// What the page takes on as it is shown.
    virtual void Enter() {}
    /// Writes what the page holds into `typed`.
    virtual void Take(NewPartnerResult& typed) const { (void)typed; }
    /// Next took what the page holds and goes on to another page.
    virtual void Leave() {}
    /// What the chosen stations of a setup document fill in.
    virtual void TakeDefaults(const StationDefaults& defaults) { (void)defaults; }
    /// The box on this page that a refusal names, or none.
    virtual QWidget* Box(PartnerWizardBox box) {
        (void)box;
        return nullptr;
    }
    /// The summary of what the earlier pages took, on the pages that show one.
    QLabel* Summary() const { return summary_; }

protected:
    PartnerWizardHost& Host() const { return host_; }
    const PartnerWizardSteps& Steps() const { return host_.Steps(); }
    /// Makes the page's summary label, for its layout to place.
    QLabel* AddSummary();

private:
    PartnerWizardHost& host_;
    QLabel* summary_ = nullptr;
};

} // namespace qx5
