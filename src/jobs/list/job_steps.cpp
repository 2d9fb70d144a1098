#include "jobs/list/job_steps.h"

#include "common/errors/fault_report.h"
#include "platform/format.h"

namespace qx5 {

/// Logs a failed step of a job's bookkeeping by its grade, with what became of the job.
void LogStepFault(const std::exception& error, const std::string& outcome) {
    LogFault(error,
             Format("%s %s", Format(Tr("Fatal error during job processing: [%s] %s"), GradeTag(error), error.what()),
                    outcome));
}

/// Runs a step of a job's bookkeeping; `outcome` tells what became of the job once the step has failed.
void Guarded(const std::function<void()>& work, const std::function<std::string()>& outcome) {
    try {
        work();
    } catch (const std::exception& error) {
        LogStepFault(error, outcome());
    }
}

std::string JobOutcomeText(TGPID id, bool inList) {
    return inList ? Format(Tr("The job %s stays in the job list."), GPIDToString(id))
                  : Format(Tr("The job %s is not in the job list."), GPIDToString(id));
}

} // namespace qx5
