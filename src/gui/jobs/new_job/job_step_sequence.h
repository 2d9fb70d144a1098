#pragma once

#include "gui/jobs/new_job/job_wizard_frame.h"

#include <functional>

namespace qx5 {

class JobTimePage;
class TfrPartnerSelect;

/// The certificate jobs take the partner step into their own sequence: what follows it, and what comes before.
class PartnerStepNeighbours {
public:
    virtual ~PartnerStepNeighbours() = default;
    virtual std::string PartnerDescription() const = 0;
    virtual void PartnerChosen() = 0;
    virtual void BeforePartner() = 0;
};

/// The steps that every job begins with: the partner, then the time of the first connection attempt and an optional
/// repetition, then the steps of the job's kind, which `NextStep` and `BackStep` choose.
class JobStepSequence final : public JobFlow {
public:
    /// The flows that may follow the time step.
    struct Contents {
        JobContentFlow* files = nullptr;
        JobContentFlow* engdat = nullptr;
        JobContentFlow* engpart = nullptr;
    };

    JobStepSequence(JobWizardFrame& frame, NewJobContext& context);
    /// The flows that the sequence leads to, which are made after it.
    void Join(Contents contents, PartnerStepNeighbours& certificates);

    void ShowPartners();
    /// Skips the partner step for the named partner, which the picker must offer; false when it does not.
    bool StartAtTime(const std::string& keyCode);
    /// Readies the picker for certificate jobs: OFTP 2 partners that exchange certificates.
    void OfferCertificatePartners();

    void Next(NewJobStep shown) override;
    void Back(NewJobStep shown) override;

    NewJobRoute Route() const;
    JobTimeChoice TimeChoice() const;

    TfrPartnerSelect& PartnerSelect() { return *picker_; }
    JobTimePage& TimePage() { return *time_; }

private:
    void OfferAllPartners();
    void PartnerSelected();
    void PartnerNext();
    void TimeNext();
    void ShowTime(bool initValues);
    void UpdateNextCaption();
    void ShowContent(NewJobStep step);
    void Forget();

    JobWizardFrame& frame_;
    NewJobContext& context_;
    Contents contents_;
    PartnerStepNeighbours* certificates_ = nullptr;
    TfrPartnerSelect* picker_;
    JobTimePage* time_;
    bool pickerReady_ = false;
    bool initTime_ = true;
    bool timeWasInit_ = false;
};

} // namespace qx5
