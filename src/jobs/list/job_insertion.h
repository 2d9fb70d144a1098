#pragma once

#include "jobs/list/job_preparation.h"

#include <functional>

namespace qx5 {

/// Whether a job may give its files to another of its partner, or take theirs: an idle single job of files, neither
/// for AS2, which carries one file at a time, nor placed by a remote client.
bool IsJoinable(const TOdetJob& job);
/// The job of `jobs` that `job` joins: the first other joinable one of the same partner. Null when there is none, or
/// when `job` may not join.
JobPtr JoinTarget(const std::vector<JobPtr>& jobs, const TOdetJob& job);
/// Removes from `files` what belongs to another job of the partner in `jobs`, and gives how many those were.
std::size_t RemoveFilesOfOtherJobs(TFileList& files, std::string_view keyCode, const std::vector<JobPtr>& jobs);

/// Takes a job into the list, new or reloaded: it is split when its transport carries one file at a time, prepared,
/// joined into another job of its partner, or, for a partner that does the calling, only announced. The job list calls
/// it with its lock held, and hears through `Host` of each change.
class JobInsertion {
public:
    enum class Origin { New, Reloaded };
    struct Host {
        std::function<void(TJobListAction action, const TOdetJob& job)> changed;
        /// Takes a job out of the list.
        std::function<void(TOdetJob& job)> remove;
        /// Queues a job that was split off, for a later round.
        std::function<void(JobPtr job)> insert;
        std::function<TJobPrepareResult(TOdetJob& job)> prepare;
    };

    explicit JobInsertion(Host host) : host_(std::move(host)) {}

    void Admit(std::vector<JobPtr>& jobs, const JobPtr& job, Origin origin);
    /// An AS2 message carries one file: the job keeps the first, the others go out as jobs of their own.
    void SplitAS2Job(TOdetJob& job);
    /// Joins the job into another of `jobs`, and gives whether it has gone there. A target without files is removed
    /// instead, and the job stands on its own.
    bool Join(const std::vector<JobPtr>& jobs, TOdetJob& job);
    /// A job of the list whose preparation is over: once idle it joins another or goes to a partner that calls.
    void Prepared(const std::vector<JobPtr>& jobs, TOdetJob& job);

private:
    const Host host_;
};

} // namespace qx5
