#pragma once

#include "common/partners/partner_db.h"

#include <optional>

namespace qx5 {

/// Makes a job of the named files of the partner's outgoing folder, or of every file that lies there, puts it into
/// the job list and says so in the operation log. The files keep the ids they are given. Gives the job's id.
TGPID QueueSendJob(const TPartnerDB& partner, const std::optional<TFileStringList>& files);

} // namespace qx5
