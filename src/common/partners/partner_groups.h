#pragma once

#include "platform/path.h"

#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

inline constexpr std::string_view kPartnerGroupsFile = "$DBASE$\\partnergroups.xml";

/// The key codes of groups begin with this; those of partners never do.
inline constexpr std::string_view kGroupKeyPrefix = "GRP";

/// Partners name their group by its key code, so that it can be renamed.
struct PartnerGroup {
    std::string keyCode;
    std::string name;
};

/// A missing file holds no groups. A damaged one throws `EXmlError`.
std::vector<PartnerGroup> ReadPartnerGroups(const Path& file);
void WritePartnerGroups(const Path& file, const std::vector<PartnerGroup>& groups);

} // namespace qx5
