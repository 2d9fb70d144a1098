#pragma once

#include "gui/jobs/new_job/job_wizard_frame.h"

namespace qx5 {

class JobStepSequence;
class PackageBuildFlow;
class TFrSelectEngpart;

/// The ENGPART job: the contacts of both companies and what is told of each file, from the ENGPART partner data;
/// then the build of the package, which makes the job.
class EngpartJobFlow final : public JobContentFlow {
public:
    EngpartJobFlow(JobWizardFrame& frame, NewJobContext& context, JobStepSequence& sequence, PackageBuildFlow& build);

    void Enter(bool timeSetAfresh) override;
    void Forget() override { initValues_ = true; }
    void Next(NewJobStep shown) override;
    void Back(NewJobStep shown) override;

    TFrSelectEngpart& SelectEngpart() { return *select_; }

private:
    JobWizardFrame& frame_;
    NewJobContext& context_;
    JobStepSequence& sequence_;
    PackageBuildFlow& build_;
    TFrSelectEngpart* select_;
    bool initValues_ = true;
};

} // namespace qx5
