#pragma once

#include "common/oplog/gpid.h"

#include <exception>
#include <functional>
#include <string>

namespace qx5 {

/// Logs a failed step of a job's bookkeeping by its grade, with what became of the job.
void LogStepFault(const std::exception& error, const std::string& outcome);
/// Runs a step of a job's bookkeeping; `outcome` tells what became of the job once the step has failed.
void Guarded(const std::function<void()>& work, const std::function<std::string()>& outcome);
/// What became of a job after a failed step: it stays in the job list, or it is not in it.
std::string JobOutcomeText(TGPID id, bool inList);

} // namespace qx5
