/*
 * Serves message types whose properties stand in an installed list: Init reads the type's entry,
 * and the getters hand out what it stored.
 */
#include "edi/messages/named_message_type.h"

#include "common/settings/settings.h"
#include "edi/messages/type_list_file.h"
#include "edi/model/pair_list.h"

namespace qx5 {

void NamedMessageType::Init(std::string_view typeID) {
    type_ = typeID;
    // This comes first because GetMsgTypeDescription gives empty text for a missing file, which
    // would pass for a type without properties.
    RequireTypeList(typeClass_);
    const PairList<std::string> pairs(GetMsgTypeDescription(typeClass_, NameOfType(typeID)));
    msgFile_ = pairs.Value("msgfile");
    longName_ = pairs.Value("longname");
    fields_ = {.date = ToAnsi(pairs.Value("datefield")),
               .custNo = ToAnsi(pairs.Value("custnofield")),
               .id1 = ToAnsi(pairs.Value("id1field")),
               .id2 = ToAnsi(pairs.Value("id2field"))};
}

std::string NamedMessageType::GetShortName() const {
    return NameOfType(type_);
}

TMessageActions NamedMessageType::Actions(TMessageActionMode mode) const {
    if (mode == TMessageActionMode::mamIncoming)
        return {};
    return {TMessageAction::maSend};
}

TMessageAutoProcessOptions NamedMessageType::AutoProcOptions(std::string_view) const {
    return ReadAutoProcOptions(TSettingsManager::PrepStr(type_));
}

std::string NameOfType(std::string_view typeID) {
    // Without a bar, npos + 1 wraps to 0 and the whole ID is kept: "A|B" gives "B", and "B" gives
    // "B".
    return std::string(typeID.substr(typeID.find('|') + 1));
}

bool MatchesPartnerPattern(std::string_view commaList, std::string_view keyCode, std::string_view fileName) {
    const std::string name = AnsiUpperCase(fileName.substr(fileName.find_last_of("/\\") + 1));
    const std::vector<std::string> items = ParseCommaText(commaList);
    // Stopping one short keeps items[i + 1] in range, so a key code that ends the list has no
    // pattern and matches nothing; an empty list skips the loop.
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
        if (items[i] == keyCode && Like(name, AnsiUpperCase(items[i + 1])))
            return true;
    return false;
}

} // namespace qx5
