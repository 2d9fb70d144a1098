#pragma once

#include "jobs/list/job_preparation.h"

#include <functional>

namespace qx5 {

/// What an editor changes of a job. A job that stopped in an error, or in a transfer cut off by a stop of the
/// program, keeps that state unless `prepareAgain` asks to send it again.
struct JobEdit {
    std::optional<DateTime> startDateTime{};
    std::optional<DateTime> dtNextTry{};
    std::optional<bool> standingJob{};
    std::optional<TLoopFrequency> loopFrequency{};
    std::optional<Milliseconds> loopIndivTime{};
    bool prepareAgain = false; ///< after a preparation error or an interrupted transfer
};

/// Whether an editor may have the job: not while it is being deleted, sent, prepared or edited.
bool MayEdit(const TOdetJob& job);
/// Takes the edit's times and frequency into the job. Only a job without files, or one that is standing already, may
/// change whether it is standing.
void ApplyEdit(TOdetJob& job, const JobEdit& edit);

/// Hands a job to an editor and takes it back: held meanwhile, it goes out, is prepared (again) or stays failed, as
/// the edit and the state it was in ask. The job list calls it with its lock held, and hears through `Host` of each
/// change.
class JobEditing {
public:
    struct Host {
        std::function<void(TJobListAction action, const TOdetJob& job)> changed;
        /// Sets a state that is announced later, on the list's thread.
        std::function<void(TOdetJob& job, TOdetJobState state)> setState;
        std::function<TJobPrepareResult(TOdetJob& job)> prepare;
        /// Ends a preparation that has succeeded.
        std::function<void(TOdetJob& job)> prepared;
    };

    explicit JobEditing(Host host) : host_(std::move(host)) {}

    /// Holds the job back for the editor, unless it is in an error; none when it may not be edited. The state given
    /// is the one before editing.
    std::optional<TJobInfo> Hold(TOdetJob& job);
    /// Takes the edit into a job that is held or in an error.
    void Put(TOdetJob& job, const JobEdit& edit);

private:
    const Host host_;
};

} // namespace qx5
