#pragma once

#include "common/partners/partner_info.h"
#include "jobs/list/client_job_list.h"

#include <functional>
#include <string>
#include <vector>

namespace qx5 {

enum class TJobDeleteFiles;

/// The send jobs that remote users created through their clients, each marked "CS-<user>" as its remote job id, as
/// the job list changes. For any thread.
class CSUserJobs {
public:
    /// On the job list's thread, for a job of a remote user that was inserted or deleted.
    using Changed = std::function<void(const std::string& user, const TClientJob& job, bool deleted)>;

    explicit CSUserJobs(Changed changed);

    /// The remote job id that marks the jobs of a user.
    static std::string MarkOf(std::string_view user) { return "CS-" + std::string(user); }

    /// "<job id>~<partner>" for each of the user's jobs.
    std::vector<std::string> ListOf(std::string_view user) const;
    /// Whether the job is the user's own, or one of a partner that it may see.
    bool MayFollow(std::string_view user, const std::vector<TPartnerInfo>& visible, TGPID id) const;
    /// Deletes the job when it is the user's own; any other stays.
    void DeleteOwn(std::string_view user, TGPID id, TJobDeleteFiles files) const;

private:
    bool IsOwn(std::string_view user, TGPID id) const;

    TClientJobList jobs_;
};

} // namespace qx5
