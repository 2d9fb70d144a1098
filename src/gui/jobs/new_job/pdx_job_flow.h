#pragma once

#include "gui/jobs/new_job/job_wizard_frame.h"
#include "gui/jobs/new_job/pdx_job_rules.h"

#include <QCheckBox>
#include <QRadioButton>

namespace qx5 {

class JobStepSequence;
class TfrPartnerSelect;

/// The contact-data job: which set of own certificates the data carry, and optionally another receiver.
class PdxJobFlow final : public JobFlow {
public:
    PdxJobFlow(JobWizardFrame& frame, NewJobContext& context, JobStepSequence& sequence);

    /// Shows the certificate sets of the context's partner.
    void Start();
    void Next(NewJobStep shown) override;
    void Back(NewJobStep shown) override;
    /// The job as the pages are left; null when none was made, which has been reported.
    JobPtr CreateJob();

    /// The certificate sets: now, then each future moment.
    std::vector<QRadioButton*> ValidFromChoices() const { return validFrom_; }
    QCheckBox& AlternativeReceiver() { return *alternativeReceiver_; }
    TfrPartnerSelect& ReceiverSelect() { return *receiverSelect_; }

private:
    PdxJobValues Values() const;
    void ShowValidFrom();
    void ShowReceiver();
    void AddChoice(const std::string& caption, DateTime moment);

    JobWizardFrame& frame_;
    NewJobContext& context_;
    JobStepSequence& sequence_;
    QWidget* validFromBox_;
    std::vector<QRadioButton*> validFrom_;
    std::vector<DateTime> useFromDates_;
    QCheckBox* fullStationInfo_;
    QCheckBox* alternativeReceiver_;
    TfrPartnerSelect* receiverSelect_;
    bool receiverReady_ = false;
};

} // namespace qx5
