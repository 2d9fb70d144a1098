#pragma once

#include "common/settings/setting.h"
#include "jobs/list/odet_job.h"

#include <set>

namespace qx5 {

/// Keeps a copy of every signed file in "Signed" below the outgoing folder.
inline constexpr Setting<bool> kSaveSigned{"Odette|OFTP2|SaveSigned", false};

enum class TJobPrepareResult { jprNotNecessary, jprIsPreparing, jprError };

/// Hears on the main thread how a job's graph has ended. The job itself may be gone by then.
using PrepareCallback = std::function<void(bool success, const std::string& errorText, TGPID jobId)>;

/// What a preparation needs of the job list.
struct PrepareContext {
    std::set<Path> othersFiles;    ///< of the other jobs that are not prepared yet
    std::function<void()> saveJob; ///< called before the first file moves into "Prepare"
    PrepareCallback callback;
};

/// Converts an OFTP job's files as its partner wants them, in the folder "Prepare"; files that need nothing only move
/// to the outgoing folder. Sets the job's state, and logs what fails.
/// A job that needs a certificate is left in `jsNeedsPreparing` while the trust lists are pending.
TJobPrepareResult PrepareFiles(TOdetJob& job, const PrepareContext& context);

} // namespace qx5
