#pragma once

#include "edi/messages/message_type_list.h"
#include "gui/options/option_page.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qx5 {

/// What a settings tab of a message type knows of the type it serves, so that one tab serves many types, each with
/// its own section of the EDI settings.
struct MessageTypeTab {
    MessageTypeClass EDIMsgClass = nullptr;
    std::string EDIMsgType;
    std::string IniSection;
};

/// Makes the controls of a message type's tab.
using MessageTypeFrame = std::function<std::unique_ptr<OptionPage>(const MessageTypeTab& tab)>;

/// Which tab serves a message type: one registered for its type ID, for one of its classes, or for the name of its
/// data model (compared without regard to case). A second registration of a key throws.
class SettingsTabSheetFactory {
public:
    void RegisterTabSheetByType(std::string_view typeID, MessageTypeFrame frame);
    void RegisterTabSheet(MessageTypeClass msgClass, MessageTypeFrame frame);
    void RegisterTabSheet(std::string_view modelName, MessageTypeFrame frame);

    /// Null when none is registered.
    const MessageTypeFrame* RequestTabSheetByType(std::string_view typeID) const;
    const MessageTypeFrame* RequestTabSheet(MessageTypeClass msgClass) const;
    const MessageTypeFrame* RequestTabSheet(std::string_view modelName) const;

private:
    std::map<std::string, MessageTypeFrame> byType_; ///< by upper-cased ID
    std::map<MessageTypeClass, MessageTypeFrame> byClass_;
    std::map<std::string, MessageTypeFrame> byModel_; ///< by upper-cased name
};

} // namespace qx5
