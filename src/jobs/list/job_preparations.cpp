/*
 * Follows each conversion from its start to the move into the outgoing folder. `Prepare` enters a
 * job in `converting_` once its graph runs; the graph's end comes back through the host to
 * `GraphFinished`, which takes the job out and lets `Finish` move the files and tell the host.
 * `Recover` repeats failed moves and starts deferred preparations. The journal is brought up to
 * date before files leave "Prepare", so that an interrupted job is not converted twice.
 */
#include "jobs/list/job_preparations.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "jobs/list/job_steps.h"
#include "jobs/list/preparation_journal.h"
#include "security/certdb/cert_db.h"

namespace qx5 {
namespace {

using enum TFileMoveToFlag;
using enum TJobPrepareResult;
using enum TOdetJobState;
using enum TOdetJobType;

// The count goes down from 25 and a move is tried at 20, 15, 10 and 5, so there are four more
// tries. At 0, after 25 ticks of 950 ms or about 24 seconds, the job is given up.
constexpr int kRecoveryCounts = 25;
constexpr int kCountsPerAttempt = 5;
constexpr Milliseconds kRecoveryTick{950}; ///< what a count lasts

void WarnOfAbort() {
    SysWatch().Warning(Tr("Error during file preparation. Job sending aborted."));
}

OperationScope BeginPreparation(const TOdetJob& job) {
    OperationScope operation = SysWatch().BeginOperation("PREPROC", job.keyCode, job.jobID);
    operation->SetKeepLastError();
    return operation;
}

// An error logged on the way does not mark a job that came through. If nothing was logged, the
// text already in `prepareError` stays.
void TakeLastError(TOdetJob& job, const OperationScope& operation) {
    if (const auto error = operation->LastError(); error && job.InErrorState())
        job.prepareError = error->msgText;
}

Path OutgoingFolder(TOdetJob& job) {
    const TPartnerDB* partner = job.GetPartnerDBRecord();
    return partner ? DirMan().Decode(partner->GetDirOutgoing()) : job.GetFileList().destPath;
}

/// After a failed run the files are as they were before it, so that the next one converts none of them twice.
void RecordResult(TOdetJob& job, bool success) {
    const PreparationJournal journal(job.jobID);
    // `Converted` has to be on record before the files move out: `PrepareFor` relies on it to skip
    // a second conversion after a stop.
    if (journal.Exists() && success)
        journal.Write(PreparationJournal::Stage::Converted, job.GetFileList(), OutgoingFolder(job));
    else if (journal.Exists())
        journal.Restore(job.GetFileList());
}

} // namespace

void JobPreparations::Resume(TOdetJob& job) {
    const PreparationJournal journal(job.jobID);
    if (job.jobPrepared || !journal.Exists())
        return;
    Guarded(
        [&] {
            // A job that only repeats its move would send the originals.
            if (journal.Restore(job.GetFileList()) == PreparationJournal::Stage::Originals &&
                job.state == jsMoveFromPrepError)
                job.state = jsPrepareError;
        },
        [&] { return Format(Tr("The files of job %s stay as they are."), GPIDToString(job.jobID)); });
    // The graph ended with the program, so the job takes the state that `PrepareDeferred` looks
    // for. This happens even if `Restore` has thrown, as `Guarded` catches that.
    if (job.state == jsPreparing)
        job.state = jsNeedsPreparing;
}

// The list is searched only when a step has failed, so the text tells where the job is at that
// moment.
std::function<std::string()> JobPreparations::Outcome(TGPID id) const {
    return [this, id] { return JobOutcomeText(id, host_.find(id) != nullptr); };
}

TJobPrepareResult JobPreparations::Prepare(TOdetJob& job, const std::vector<JobPtr>& jobs) {
    const auto operation = BeginPreparation(job);
    PrepareContext context;
    const auto reserve = [&](const TOdetJob& other) {
        for (const JobFileEntry& entry : other.FileEntries())
            context.othersFiles.insert(entry.file);
    };
    for (const JobPtr& other : jobs) {
        // The job's own names are left out, or a second attempt would be blocked by its own files.
        if (other.get() != &job && other->InErrorState())
            reserve(*other);
    }
    // A job deleted while its graph runs is missing from `jobs` but still writes into "Prepare",
    // so its names are reserved from here.
    for (const auto& running : converting_)
        reserve(*running.second);
    context.saveJob = [&] { host_.save(job); };
    // Captures a copy of the function and not `this`, because the graph may outlast this object.
    context.callback = [graphEnded = host_.graphEnded](bool success, const std::string& errorText, TGPID id) {
        graphEnded(id, success, errorText);
    };
    const auto result = PrepareFiles(job, context);
    // The state is tested too, since a deferred job gives the same result but has no graph whose
    // end would take it out of the map. `shared_from_this` needs a job that is already held by a
    // shared pointer.
    if (job.state == jsPreparing && result == jprIsPreparing) {
        converting_[job.jobID] = job.shared_from_this();
    } else if (result == jprError) {
        TakeLastError(job, operation);
        WarnOfAbort();
    }
    return result;
}

/// A graph runs on when its job is deleted, so only now can that job's files be disposed of.
void JobPreparations::GraphFinished(TGPID id, bool success, const std::string& errorText) {
    // Taking the entry out also keeps the job alive until this function ends, even if the map held
    // the last pointer. A second report for the same id finds nothing.
    const auto running = converting_.extract(id);
    if (!running)
        return;
    TOdetJob& job = *running.mapped();
    if (!job.deletion_)
        return Finish(job, success, errorText);
    // Recorded as failed whatever the graph achieved, which brings back the originals before the
    // files are disposed of. While the list still has the job, its files are left alone.
    Guarded([&] { RecordResult(job, false); }, Outcome(id));
    if (!host_.find(id))
        job.DisposeOfUnsentFiles();
}

void JobPreparations::Recover(const std::vector<JobPtr>& jobs) {
    if (SteadyNow() < nextRecovery_)
        return;
    nextRecovery_ = SteadyNow() + kRecoveryTick;
    // Runs over a copy, since the host may change the list when it hears of a job.
    for (const JobPtr& job : std::vector(jobs)) {
        if (job->state == jsMoveFromPrepError && job->prepareRecover_ > 0)
            RecoverMove(*job);
    }
    PrepareDeferred(jobs);
}

void JobPreparations::PrepareDeferred(const std::vector<JobPtr>& jobs) {
    for (const JobPtr& job : std::vector(jobs)) {
        if (job->state != jsNeedsPreparing || job->jobType != OdetteJob || TrustListsArePending())
            continue;
        Prepare(*job, jobs);
        host_.prepared(*job);
    }
}

bool JobPreparations::MoveFromPrepare(TOdetJob& job, TFileMoveToFlags flags) {
    // A failed move changes nothing in the job here; the callers decide on its state.
    if (!job.GetFileList().MoveFilesTo(OutgoingFolder(job), flags))
        return false;
    job.state = jsIdle;
    job.prepareError.clear();
    job.jobPrepared = true;
    return true;
}

void JobPreparations::Finish(TOdetJob& job, bool success, const std::string& errorText) {
    const auto operation = BeginPreparation(job);
    // Guarded apart from the rest, so that a journal that cannot be written does not keep the job
    // from getting its new state.
    Guarded([&] { RecordResult(job, success); }, Outcome(job.jobID));
    Guarded(
        [&] {
            if (!success) {
                job.state = jsPrepareError;
                job.prepareError = errorText;
                WarnOfAbort();
            } else if (!MoveFromPrepare(job, {fmfKeepExtInfos})) {
                job.state = jsMoveFromPrepError;
                job.prepareRecover_ = kRecoveryCounts;
            }
            TakeLastError(job, operation);
            host_.prepared(job);
        },
        Outcome(job.jobID));
}

void JobPreparations::RecoverMove(TOdetJob& job) {
    const auto operation = BeginPreparation(job);
    // The job then stays in `jsMoveFromPrepError`, and `Recover` passes it over because its count
    // is 0.
    if (--job.prepareRecover_ == 0)
        return WarnOfAbort();
    if (job.prepareRecover_ % kCountsPerAttempt != 0)
        return;
    // Unlike the first try in `Finish`, this one refuses to replace a file that has taken the name
    // in the meantime.
    MoveFromPrepare(job, {fmfKeepExtInfos, fmfFailIfExists});
    TakeLastError(job, operation);
    host_.prepared(job);
}

} // namespace qx5
