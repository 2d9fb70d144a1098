#pragma once

#include "common/oplog/gpid.h"
#include "common/partners/partner_info.h"
#include "common/transfer/file_info.h"
#include "platform/path.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// The inboxes of deliveries, one "<user>.box" per remote user, beside the message boxes.
inline constexpr std::string_view kInboxFolder = "$DATA$\\cs2\\";

/// The remote users' inboxes: one line for each delivery of a partner's received files, which the user's client
/// reads and then removes. A line is "<partner>|<kind>,<count>,<job id>|<file>,<size>,<time>|...", kind 0 for plain
/// files. One lock of the inboxes' own guards the files, and the backup holds it while it copies them.
class CSInboxes {
public:
    struct Delivery {
        std::string line;
        std::int64_t files = 0;
    };

    /// Creates the folder and registers the inboxes with the backup.
    CSInboxes();
    CSInboxes(const CSInboxes&) = delete;
    CSInboxes& operator=(const CSInboxes&) = delete;

    /// The inbox line that announces those of `files` that are there; none when none is.
    static std::optional<Delivery> DeliveryOf(std::string_view partner, TGPID jobId, const TFileInfoList& files);

    /// Oldest first.
    std::vector<std::string> Lines(std::string_view user);
    void Append(std::string_view user, const std::string& line);
    /// Removes the first line of the delivery of that job.
    void RemoveJob(std::string_view user, TGPID jobId);
    /// Drops the lines that name no file and those whose file is gone from a partner that the user sees; the lines of
    /// a partner that is gone, or hidden from the user now, stay.
    void Check(std::string_view user, const std::vector<TPartnerInfo>& visible);

private:
    /// Under `lock_`.
    std::vector<std::string> Load(std::string_view user) const;
    void Save(std::string_view user, const std::vector<std::string>& lines);
    Path FileOf(std::string_view user) const;

    std::mutex lock_;
    std::unique_lock<std::mutex> backupLock_; ///< `lock_`, while the backup copies the inboxes
    Path folder_;
};

} // namespace qx5
