#pragma once

#include "common/partners/partner_info.h"
#include "platform/date_time.h"
#include "platform/path.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace qx5 {

/// What the folder browser shows of its partners.
enum class TShowDirType { sdtNone, sdtIndir, sdtOutdir, sdtSent };

/// A partner's two folders, decoded. A folder that is not set stays empty, and so lists and counts nothing.
struct PartnerFolders {
    Path in;
    Path out;

    static PartnerFolders Of(const TPartnerInfo& partner);
};

/// The files of one partner in the folders of a view.
struct TPartnerEntry {
    std::string partnerKeyCode;
    std::int64_t fileCount = 0;
    DateTime lastFileTime; ///< of the newest file; zero when there is none
};

/// A listed file. Its status tells where it lies: "" in the listed folder, "*" kept in the incoming folder's backup
/// for manual post-processing, "E" in the outgoing folder's backup (its receipt has come).
struct TSearchRecEx {
    std::string fileName;
    std::int64_t size = 0;
    DateTime time;
    std::string status;
};

/// Counts the partner's files in the view's folders. None when asked to stop before the end.
std::optional<TPartnerEntry> CountPartnerFiles(const TPartnerInfo& partner, TShowDirType view, std::stop_token stop);

/// Lists the view's folder of a partner, and hands the entries over in batches.
void ReadPartnerDir(const PartnerFolders& folders, TShowDirType view, std::stop_token stop,
                    const std::function<void(std::vector<TSearchRecEx>)>& batch);

/// Where a listed file lies.
Path ListedFilePath(const PartnerFolders& folders, TShowDirType view, const TSearchRecEx& entry);

} // namespace qx5
