#pragma once

#include "gui/jobs/new_job/job_wizard_frame.h"

#include <functional>
#include <map>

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
    JobStepSequence(JobWizardFrame& frame, NewJobContext& context);
    /// A kind of job whose own steps begin with `firstStep`, which `ContentStep` names for it; each such flow adds
    /// itself as it is made.
    void AddContent(NewJobStep firstStep, JobContentFlow& flow);
    /// The certificate jobs, which take the partner step into their own sequence.
    void HandPartnerStepTo(PartnerStepNeighbours& certificates);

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
    std::map<NewJobStep, JobContentFlow*> contents_;
    PartnerStepNeighbours* certificates_ = nullptr;
    TfrPartnerSelect* picker_;
    JobTimePage* time_;
    bool pickerReady_ = false;
    bool initTime_ = true;
    bool timeWasInit_ = false;
};

} // namespace qx5
