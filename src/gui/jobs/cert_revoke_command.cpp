/*
 * Guards the start of a certificate revoke with two checks, a setting left by an earlier one and
 * the operator's confirmation, then lets the wizard build the jobs and hands each to the job list.
 */
#include "gui/jobs/cert_revoke_command.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/settings.h"
#include "gui/jobs/new_job/new_job_wizard.h"
#include "jobs/list/job_list.h"
#include "jobs/list/replace_jobs.h"
#include "platform/format.h"

namespace qx5 {

bool RevokeAndReplaceCertificates(NewJobWizard& wizard) {
    if (!Settings().Get(kReplaceJobs).empty()) {
        MyWin().ShowError(Tr("Another vertificate revoke process is still unfinished."));
        return false;
    }
    const TModalResult answer = MyWin().MessageDialog(
        {.title = Tr("Initiate certficate revoke?"),
         .text = Tr("Revoking certificates is irreversible! After the revoke process is finished only the selected "
                    "replacement certificate will be used for all connections. Use this function only to revoke "
                    "compromised certificates! Are you sure you want to start the revoke process?"),
         .buttons = {TModalResult::mrYes, TModalResult::mrNo},
         .type = TMsgDlgType::mtWarning});
    if (answer != TModalResult::mrYes)
        return false;
    std::vector<JobPtr> jobs;
    if (!wizard.ExecuteCertRevoke(jobs))
        return false;
    // Nothing is inserted until the wizard has succeeded, so a cancelled one leaves the job list
    // untouched.
    for (JobPtr& job : jobs)
        JobList().InsertJob(std::move(job));
    return true;
}

// The wizard lives on the stack for this one call, and whether jobs were inserted is not passed
// on.
void RevokeAndReplaceCertificates(QWidget* owner) {
    NewJobWizard wizard(owner);
    RevokeAndReplaceCertificates(wizard);
}

} // namespace qx5
