#pragma once

#include "common/partners/partner_info.h"
#include "platform/ansi_string.h"

// OFTP partners that share an SSID are reached in one session, and belong into one group. Disabled ones never count.

namespace qx5 {

/// A partner as an editor holds it: the table may not know it yet, or know it otherwise.
struct SSIDMember {
    AnsiString ssid;
    std::string keyCode;
    TPartnerType type = TPartnerType::ptOFTP_TCP;
};

/// How the other partners of an SSID are grouped.
enum class TSameSSIDResult {
    ssrNoDuplicate,
    ssrNoGroup,
    ssrOneGroup,
    ssrMultipleGroups,
    ssrLastInGroup, ///< only the partner itself has a group
};

struct SameSSIDTest {
    TSameSSIDResult result = TSameSSIDResult::ssrNoDuplicate;
    std::string groupKey; ///< for `ssrOneGroup` and `ssrLastInGroup`
    int count = 0;        ///< of the others
};

enum class TFitsInGroup { figWrongSSID, figWrongConnectionType };
using TFitsInGroupSet = std::set<TFitsInGroup>;

/// How many different ones a group's partners have.
struct GroupVariety {
    int ssids = 0;
    int partnerTypes = 0;
};

/// The key codes, in the order of the table.
std::vector<std::string> FindSameSSID(AnsiView ssid, TPartnerType type);
SameSSIDTest TestSameSSID(const SSIDMember& partner);
/// Puts the others into the given group, or else a new one, and gives its key. The partner is left to the caller.
std::string AddPartnerToGroup(const SSIDMember& partner, std::string_view givenGroupKey = {});
/// What speaks against the partner's joining the group.
TFitsInGroupSet FitsGroup(std::string_view groupKey, const SSIDMember& partner);
GroupVariety CheckGroupSSIDConType(std::string_view groupKey);
/// Its name; empty when there is none.
std::string FindFirstPartnerOfGroup(std::string_view groupKey);

} // namespace qx5
