#pragma once

#include "common/settings/setting.h"
#include "jobs/list/odet_job.h"

namespace qx5 {

/// Keeps a copy of every signed file in "Signed" below the outgoing folder.
inline constexpr Setting<bool> kSaveSigned{"Odette|OFTP2|SaveSigned", false};

enum class TJobPrepareResult { jprNotNecessary, jprIsPreparing, jprError };

/// Hears on the main thread how a job's graph has ended. The job itself may be gone by then.
using PrepareCallback = std::function<void(bool success, const std::string& errorText, TGPID jobId)>;

/// Converts an OFTP job's files as its partner wants them, in the folder "Prepare"; files that need nothing only move
/// to the outgoing folder. Sets the job's state, and logs what fails.
TJobPrepareResult PrepareFiles(TOdetJob& job, const PrepareCallback& callback);

} // namespace qx5
