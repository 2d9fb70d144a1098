#pragma once

#include "jobs/list/job_preparation.h"
#include "platform/clock.h"

#include <functional>
#include <map>

namespace qx5 {

/// The preparation of the list's jobs: it starts their conversion, keeps the jobs whose graphs run (even once they
/// have left the list) and moves their files out of "Prepare" when the graphs end, with a few more tries when the
/// move fails. The job list calls it with its lock held, and hears through `Host` of what it needs.
class JobPreparations {
public:
    struct Host {
        std::function<JobPtr(TGPID id)> find;
        /// Saves the list, with the job if it is not in it yet; before the job's first file moves into "Prepare".
        std::function<void(const TOdetJob& job)> save;
        /// A job's graph has ended, on its own thread: `GraphFinished` is to follow on the list's. It may come after
        /// the list is gone.
        std::function<void(TGPID id, bool success, const std::string& errorText)> graphEnded;
        /// A deferred preparation, or one whose graph has ended, is over, in whatever state it left the job.
        std::function<void(TOdetJob& job)> prepared;
    };

    explicit JobPreparations(Host host) : host_(std::move(host)) {}

    /// Takes up a reloaded job whose preparation a stop or a crash has interrupted.
    static void Resume(TOdetJob& job);
    /// `jobs` are those of the list, whose files the job must leave alone.
    TJobPrepareResult Prepare(TOdetJob& job, const std::vector<JobPtr>& jobs);
    /// A graph runs on when its job is deleted, so only now can that job's files be disposed of.
    void GraphFinished(TGPID id, bool success, const std::string& errorText);
    /// Once a tick, however often it is called: another try at the moves out of "Prepare" that failed, and the
    /// preparations that waited for the trust lists.
    void Recover(const std::vector<JobPtr>& jobs);
    /// Ends a preparation: the files move to the outgoing folder, or the job is held with the error.
    void Finish(TOdetJob& job, bool success, const std::string& errorText);

    bool IsConverting(TGPID id) const { return converting_.contains(id); }
    const std::map<TGPID, JobPtr>& Converting() const { return converting_; }

private:
    /// Prepares the jobs that waited for the trust lists.
    void PrepareDeferred(const std::vector<JobPtr>& jobs);
    /// Another try at a move out of "Prepare" that failed.
    void RecoverMove(TOdetJob& job);
    bool MoveFromPrepare(TOdetJob& job, TFileMoveToFlags flags);
    std::function<std::string()> Outcome(TGPID id) const;

    const Host host_;
    std::map<TGPID, JobPtr> converting_; ///< whose graphs are running, even if they have left the list
    SteadyTime nextRecovery_;
};

} // namespace qx5
