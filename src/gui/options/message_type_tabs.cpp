#include "gui/options/message_type_tabs.h"

#include "foundation/text.h"
#include "platform/error.h"
#include "platform/format.h"

namespace qx5 {
namespace {

template <typename Key>
void Add(std::map<Key, MessageTypeFrame>& map, Key key, MessageTypeFrame frame, std::string_view shown) {
    if (!map.emplace(std::move(key), std::move(frame)).second)
        throw Exception(Format("A settings tab for \"%s\" is already registered.", shown));
}

template <typename Key>
const MessageTypeFrame* Find(const std::map<Key, MessageTypeFrame>& map, const Key& key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

} // namespace

void SettingsTabSheetFactory::RegisterTabSheetByType(std::string_view typeID, MessageTypeFrame frame) {
    Add(byType_, UpperCase(typeID), std::move(frame), typeID);
}

void SettingsTabSheetFactory::RegisterTabSheet(MessageTypeClass msgClass, MessageTypeFrame frame) {
    Add(byClass_, msgClass, std::move(frame), "message type class");
}

void SettingsTabSheetFactory::RegisterTabSheet(std::string_view modelName, MessageTypeFrame frame) {
    Add(byModel_, UpperCase(modelName), std::move(frame), modelName);
}

const MessageTypeFrame* SettingsTabSheetFactory::RequestTabSheetByType(std::string_view typeID) const {
    return Find(byType_, UpperCase(typeID));
}

const MessageTypeFrame* SettingsTabSheetFactory::RequestTabSheet(MessageTypeClass msgClass) const {
    return Find(byClass_, msgClass);
}

const MessageTypeFrame* SettingsTabSheetFactory::RequestTabSheet(std::string_view modelName) const {
    return Find(byModel_, UpperCase(modelName));
}

} // namespace qx5
