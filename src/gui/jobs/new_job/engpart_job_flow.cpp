/*
 * Runs the ENGPART step, in which the operator chooses contacts and file details before the job is
 * made. The first entry loads the partner's files and starts the selection page; later entries
 * keep its state until `Forget` asks for fresh values. Next finishes as a normal job when there
 * are no files, and otherwise gives the package build a callback that completes the selection.
 */
#include "gui/jobs/new_job/engpart_job_flow.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "gui/engdat/select_engpart_frame.h"
#include "gui/jobs/new_job/job_step_sequence.h"
#include "gui/jobs/new_job/package_build_flow.h"
#include "partners/oftp_partner_read.h"
#include "platform/error.h"
#include "platform/format.h"

namespace qx5 {
namespace {

using enum NewJobStep;

} // namespace

EngpartJobFlow::EngpartJobFlow(JobWizardFrame& frame, NewJobContext& context, JobStepSequence& sequence,
                               PackageBuildFlow& build)
    : frame_(frame), context_(context), sequence_(sequence), build_(build), select_(new TFrSelectEngpart) {
    // The selection can change while another step is shown. Next then belongs to that step, so the
    // change is passed on only while this page is up.
    select_->onOkayChanged = [this] {
        if (frame_.Shown() == engpartInput)
            frame_.EnableNext(select_->IsAbsEmpfOkay());
    };
    frame_.AddPage(engpartInput, *select_, *this);
    sequence_.AddContent(engpartInput, *this);
}

void EngpartJobFlow::Enter(bool) {
    if (std::exchange(initValues_, false)) {
        context_.files.LoadForPackage(*context_.partner);
        std::vector<Path> files;
        for (const auto& line : *context_.files.List())
            files.push_back(line->FullFileName());
        try {
            select_->Start(DirMan().Decode("$DATA$\\Engpart\\Engpart_own.dat"),
                           DirMan().Decode("$DATA$\\Engpart\\" + context_.partner->GetKeyCode() + ".dat"), files);
        } catch (const std::exception& error) {
            // A failed start is reported and the step is still shown, with Next set by what
            // `IsAbsEmpfOkay` then returns.
            MyWin().ShowError(error.what());
        }
    }
    frame_.ShowStep({.step = engpartInput,
                     .title = Tr("ENGPART"),
                     .description = Tr(
                         "Please select the contacts in both companies and the additional information for the files."),
                     .next = Tr("Create job"),
                     .nextEnabled = select_->IsAbsEmpfOkay()});
}

void EngpartJobFlow::Next(NewJobStep) {
    if (!select_->IsAbsEmpfOkay())
        return;
    if (select_->FileCount() == 0) {
        context_.jobType = TJobType::jtNormal;
        return frame_.Finish();
    }
    const JobTimeChoice time = sequence_.TimeChoice();
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(context_.partner.get());
    // Date and time come from separate boxes: 3 May and 14:30 give 3 May 14:30. The partner's type
    // is tested when the build calls back, so that exception is raised there.
    build_.Start(time.startDate.Date() + time.startTime, [this, oftp](EngdatJobOptions options) {
        if (!oftp)
            throw Exception(Tr("ENGDAT packages are sent over OFTP only."));
        return select_->Finish(*oftp, true, std::move(options));
    });
}

void EngpartJobFlow::Back(NewJobStep shown) {
    sequence_.Back(shown);
}

} // namespace qx5
