#pragma once

#include "common/settings/setting.h"
#include "jobs/files/file_list.h"

namespace qx5 {

/// The process ids of the certificate-replacement files that still wait for their receipt, as a comma text. While it
/// is not empty, no other revoke may start.
inline constexpr Setting<std::string> kReplaceJobs{"Odette|Security|ReplaceJobs"};

/// Forgets the replacement files of a job that leaves the list without having sent them (deleted by the operator,
/// or out of tries): no receipt will ever come for them. When that leaves none waiting, every other partner has
/// the new certificate, and the revoke is completed.
void ForgetReplacementFiles(const TFileList& files);

} // namespace qx5
