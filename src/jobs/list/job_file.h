#pragma once

#include "jobs/list/odet_job.h"

namespace qx5 {

inline constexpr std::string_view kJobFile = "$DATA$\\Jobs.dat";
inline constexpr int JoblistVersion = 5;

struct StoredJob {
    JobRecord record;
    std::vector<JobFileEntry> files;
};

struct JobFileContent {
    std::vector<StoredJob> jobs;
    std::string damage; ///< why the reading ended early, if it did
};

Bytes WriteJobFile(const std::vector<StoredJob>& jobs);
/// The jobs as they stand in the file, up to the first fault. Versions below 4 have none.
JobFileContent ReadJobFile(BytesView data);

} // namespace qx5
