/*
 * Adds a page with a fixed label as a content step. The constructor registers the flow twice, with
 * the frame for its page and with the sequence for its place; Next finishes, and Back is left to
 * the sequence.
 */
#include "gui/jobs/new_job/scratch_job_flow.h"

#include "gui/jobs/new_job/job_step_sequence.h"

#include <QLabel>

namespace qx5 {

ScratchJobFlow::ScratchJobFlow(JobWizardFrame& frame, NewJobContext&, JobStepSequence& sequence)
    : frame_(frame), sequence_(sequence), page_(new QLabel("scratch")) {
    frame_.AddPage(NewJobStep::scratchInput, *page_, *this);
    sequence_.AddContent(NewJobStep::scratchInput, *this);
}

void ScratchJobFlow::Enter(bool) {
    frame_.ShowStep({.step = NewJobStep::scratchInput, .title = "scratch", .description = "", .next = "Finish"});
}

void ScratchJobFlow::Next(NewJobStep) {
    frame_.Finish();
}

void ScratchJobFlow::Back(NewJobStep shown) {
    sequence_.Back(shown);
}

} // namespace qx5
