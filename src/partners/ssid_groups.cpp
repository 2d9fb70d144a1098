/*
 * Looks up enabled OFTP partners that share an SSID and connection type, tells how they are
 * grouped, and can bring them into one group. Lookups go by SSID or by the GROUPCODE field. The
 * partner being edited is passed in as the editor holds it, so its stored record is left out by
 * key code wherever the others are judged or changed. AddPartnerToGroup is the one function here
 * that writes.
 */
#include "partners/ssid_groups.h"

#include "common/partners/partners.h"
#include "foundation/text.h"
#include "partners/oftp_partner_edit.h"
#include "platform/format.h"

namespace qx5 {
namespace {

std::vector<SSIDMember> MembersOf(std::string_view groupKey) {
    std::vector<SSIDMember> members;
    // An empty key gives no members, rather than a search for records whose GROUPCODE is empty.
    if (groupKey.empty())
        return members;
    TOFTPPartnerRead table;
    for (auto found = table.FindFirstSet("GROUPCODE", ToAnsi(groupKey)); found; found = table.FindNextSet())
        if (table.GetEnabled())
            members.push_back({Trim(table.GetSSID()), table.GetKeyCode(), table.GetPartnerType()});
    return members;
}

} // namespace

std::vector<std::string> FindSameSSID(AnsiView ssid, TPartnerType type) {
    std::vector<std::string> keys;
    TOFTPPartnerRead table;
    for (bool found = table.FindFirst_SxID(ssid, {}); found; found = table.FindNext_SxID())
        if (table.GetEnabled() && table.GetPartnerType() == type)
            keys.push_back(table.GetKeyCode());
    return keys;
}

SameSSIDTest TestSameSSID(const SSIDMember& partner) {
    using enum TSameSSIDResult;
    std::vector<std::string> keys = FindSameSSID(partner.ssid, partner.type);
    // Taken while the partner's own key is still in the list, if the table has it. With keys A and
    // B, where A is the partner in group G and B has no group, the lookup without A finds nothing,
    // and G from here yields ssrLastInGroup with a count of 1.
    const auto allGroups = Partners().GetGroups(keys);
    std::erase(keys, partner.keyCode);
    if (keys.empty())
        return {};
    const int count = static_cast<int>(keys.size());
    const auto groups = Partners().GetGroups(keys);
    if (groups.size() == 1)
        return {ssrOneGroup, groups.front(), count};
    if (groups.size() > 1)
        return {ssrMultipleGroups, {}, count};
    if (!allGroups.empty())
        return {ssrLastInGroup, allGroups.front(), count};
    return {ssrNoGroup, {}, count};
}

std::string AddPartnerToGroup(const SSIDMember& partner, std::string_view givenGroupKey) {
    std::string groupKey(givenGroupKey);
    if (groupKey.empty())
        groupKey = Partners().AddGroup(Format("SSID %s (%s)", Trim(partner.ssid), PartnerTypeToString(partner.type)));
    Partners().SaveGroups();
    TOFTPPartnerEdit editor;
    // The keys are gathered completely before the first save, so the edits do not disturb the walk
    // through the table.
    for (const std::string& key : FindSameSSID(partner.ssid, partner.type)) {
        if (key != partner.keyCode && editor.SetPartner(key)) {
            editor.SetGroup(groupKey);
            editor.SaveSet(); // this field alone: the memo keeps its older keys
        }
    }
    return groupKey;
}

TFitsInGroupSet FitsGroup(std::string_view groupKey, const SSIDMember& partner) {
    TFitsInGroupSet faults;
    for (const SSIDMember& member : MembersOf(groupKey)) {
        // The stored record may differ from what the editor holds, and would count against the
        // partner's own change.
        if (member.keyCode == partner.keyCode)
            continue;
        if (member.type != partner.type)
            faults.insert(TFitsInGroup::figWrongConnectionType);
        if (member.ssid != Trim(partner.ssid))
            faults.insert(TFitsInGroup::figWrongSSID);
    }
    return faults;
}

// Sets count equal values once: three members with SSIDs X, X and Y and one type give 2 and 1. A
// group without enabled partners gives 0 and 0.
GroupVariety CheckGroupSSIDConType(std::string_view groupKey) {
    std::set<AnsiString> ssids;
    TPartnerTypes types;
    for (const SSIDMember& member : MembersOf(groupKey)) {
        ssids.insert(member.ssid);
        types.insert(member.type);
    }
    return {static_cast<int>(ssids.size()), static_cast<int>(types.size())};
}

std::string FindFirstPartnerOfGroup(std::string_view groupKey) {
    TOFTPPartnerRead table;
    for (auto found = table.FindFirstSet("GROUPCODE", ToAnsi(groupKey)); found; found = table.FindNextSet())
        if (table.GetEnabled())
            return table.GetName();
    return {};
}

} // namespace qx5
