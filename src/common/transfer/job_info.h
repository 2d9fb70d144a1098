#pragma once

#include "common/oplog/gpid.h"
#include "platform/date_time.h"
#include "platform/path.h"

#include <string>
#include <vector>

namespace qx5 {

enum class TOdetJobType { OdetteJob, OdetteCertJob, AS2MDNJob };

enum class TOdetJobState {
    jsIdle,
    jsWaiting,
    jsExecuting,
    jsLockedForEditing,
    jsNeedsPreparing,
    jsPreparing,
    jsMoveToPrepError,
    jsPrepareError,
    jsMoveFromPrepError,
    jsDoesntExist,
    jsToBeDeleted,
    jsExecFailed,
};

enum class TLoopFrequency { lfSingleJob, lf30thSecond, lfMinute, lfHour, lfDay, lfWeekly, lfMonth, lfIndividual };

enum class TJobListAction { jlaJobInserted, jlaJobRemoved, jlaJobChanged, jlaJobJoined, jlaPassiveJob };

/// A job as it stood at one moment, for the screens and mailers.
struct TJobInfo {
    TGPID jobID = 0;
    TOdetJobType jobType = TOdetJobType::OdetteJob;
    TOdetJobState state = TOdetJobState::jsIdle;
    std::string beschreib; ///< the partner's name
    std::string keyCode;
    DateTime startDateTime;
    DateTime dtNextTry;
    bool standingJob = false;
    TLoopFrequency loopFrequency = TLoopFrequency::lfSingleJob;
    Milliseconds loopIndivTime{0};
    int vip = 0; ///< priority
    int tryCount = 0;
    std::string prepareError;
    std::vector<Path> files;
    Path destPath;
    TGPID newJobID = 0; ///< of the job that this one was joined into
};

} // namespace qx5
