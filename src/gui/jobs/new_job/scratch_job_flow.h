/*
 * Declares a content step whose page takes no input, so `Forget` has nothing to clear and `Enter`
 * needs no heed of the time step.
 */
#pragma once

#include "gui/jobs/new_job/job_wizard_frame.h"

class QLabel;

namespace qx5 {

class JobStepSequence;

class ScratchJobFlow final : public JobContentFlow {
public:
    ScratchJobFlow(JobWizardFrame& frame, NewJobContext& context, JobStepSequence& sequence);

    void Enter(bool timeSetAfresh) override;
    void Forget() override {}
    void Next(NewJobStep shown) override;
    void Back(NewJobStep shown) override;

private:
    JobWizardFrame& frame_;
    JobStepSequence& sequence_;
    QLabel* page_;
};

} // namespace qx5
