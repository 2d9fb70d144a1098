/*
 * Names message classes for display and compares type IDs, which are parts joined by "|", to tell
 * whether one is the more general form of the other.
 */
#include "edi/model/msg_infos.h"

#include "foundation/text.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

std::vector<std::string> SignificantParts(std::string_view typeID) {
    std::vector<std::string> parts = SplitStrings(LowerCase(typeID), "|");
    while (!parts.empty() && Trim(parts.back()).empty())
        parts.pop_back();
    return parts;
}

} // namespace

std::string MsgClassCaption(std::string_view classID) {
    return SameText(classID, kClassVda) ? TrEdi("VDA records") : std::string(classID);
}

int CompatibleTypes(std::string_view typeID1, std::string_view typeID2) {
    if (typeID1.empty() || typeID2.empty())
        return -1;
    if (SameText(typeID1, typeID2))
        return 0;
    const auto first = SignificantParts(typeID1);
    const auto second = SignificantParts(typeID2);
    // The comparison stops at the first difference or at the shorter end. "A|B" against "A|B|C"
    // uses up the first list and gives 1, swapped it gives 2. "A|B" and "A|B|" both run out, and
    // the earlier test makes that 1 in either order.
    const auto [restOfFirst, restOfSecond] = std::ranges::mismatch(first, second);
    if (restOfFirst == first.end())
        return 1;
    return restOfSecond == second.end() ? 2 : -1;
}

} // namespace qx5
