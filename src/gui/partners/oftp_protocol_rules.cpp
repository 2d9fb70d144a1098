/*
 * Decides which protocol version and negotiation setting follow from the chosen features, and maps
 * stored level characters to list positions and back.
 */
#include "gui/partners/oftp_protocol_rules.h"

#include "platform/format.h"

namespace qx5 {
namespace {

constexpr char kVersion20 = '5';
constexpr auto kNeedsV2 = TrNoop("The selected security / OFTP2 features require OFTP v2.0");

} // namespace

OftpProtocolRules::Choice OftpProtocolRules::FeaturesChanged(bool anyFeature, char protocol) const {
    // Without a feature the version stays and negotiation returns to its opening value; with one,
    // '4' gives {'5', false, true}.
    if (!anyFeature)
        return {protocol, negotiableOnOpen_, false};
    return {kVersion20, false, protocol != kVersion20};
}

std::string OftpProtocolRules::LockHint(bool anyFeature) {
    return anyFeature ? Tr(kNeedsV2) : std::string();
}

int OftpProtocolRules::ListIndex(char stored) {
    for (std::size_t i = 0; i < kLevels.size(); ++i)
        if (kLevels[i].second == stored)
            return static_cast<int>(i);
    return 0;
}

char OftpProtocolRules::LevelAt(int index, char stored) {
    // A stored '3' shows at position 0 and comes back as '3'; moving to position 3 gives '5'.
    if (index == ListIndex(stored))
        return stored;
    return index >= 0 && index < static_cast<int>(kLevels.size()) ? kLevels[index].second : kLevels[0].second;
}

std::string OftpProtocolRules::AdjustedMessage() {
    return Tr(kNeedsV2) + "\n" + Tr("Protocol version has been adjusted.");
}

} // namespace qx5
