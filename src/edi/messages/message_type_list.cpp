/*
 * Keeps the classes that can serve each message type and works out the type of incoming data.
 * Lookups come in two grades: Find wants the exact ID, while GetClasses also tries the ID without
 * its last part, and CreateInstance and IsKnownType rest on the latter. Identification settles the
 * message class first and then asks that class's functions, whose answer counts only when
 * IsKnownType confirms it. The span from GetClasses points into the map's entry, so it must not be
 * held across a RegisterMsg or Delete of that type.
 */
#include "edi/messages/message_type_list.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/model/msg_class_list.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "platform/services.h"

#include <algorithm>

namespace qx5 {

void TMessageTypeList::RegisterMsg(MessageTypeClass msgClass, std::string_view typeID, std::string_view classID,
                                   TMsgTypIdentifyFunc identify, ClassPlace place) {
    // A type registered again keeps its entry and the spelling of its first registration, while
    // the class ID below is that of the latest call.
    Type& type = types_.try_emplace(UpperCase(typeID), Type{std::string(typeID)}).first->second;
    type.classID = classID;
    if (place == ClassPlace::overrideExisting)
        type.classes.clear();
    // The front is index 0, which CreateInstance takes by default: with A and B present, mainClass
    // makes C, A, B and append makes A, B, C.
    type.classes.insert(place == ClassPlace::mainClass ? type.classes.begin() : type.classes.end(), msgClass);

    auto& functions = idList_[UpperCase(classID)];
    // Many types of a class may share one function, so each is kept once; they are asked in the
    // order of registration.
    if (identify && std::ranges::find(functions, identify) == functions.end())
        functions.push_back(identify);
}

void TMessageTypeList::Delete(std::string_view typeID) {
    // The functions of the type's class stay in idList_.
    types_.erase(UpperCase(typeID));
}

std::vector<std::string> TMessageTypeList::GetMsgTypes() const {
    std::vector<std::string> typeIDs;
    for (const auto& [key, type] : types_)
        typeIDs.push_back(type.typeID);
    return typeIDs;
}

std::span<const MessageTypeClass> TMessageTypeList::GetClasses(std::string_view msgType) const {
    const std::size_t bar = msgType.rfind('|');
    const Type* type = Find(msgType);
    // The bar is kept on the first try and dropped on the second, so "4908|02" is looked up as
    // itself, then as "4908|", then as "4908".
    if (!type && bar != std::string_view::npos)
        type = Find(msgType.substr(0, bar + 1));
    if (!type && bar != std::string_view::npos)
        type = Find(msgType.substr(0, bar));
    return type ? type->classes : std::span<const MessageTypeClass>();
}

std::string TMessageTypeList::ClassOfType(std::string_view typeID) const {
    const Type* type = Find(typeID);
    return type ? type->classID : std::string();
}

std::unique_ptr<IMessageType> TMessageTypeList::CreateInstance(std::string_view msgType, std::size_t index) const {
    const auto classes = GetClasses(msgType);
    if (classes.empty())
        return nullptr;
    // An unknown type gives null above, but an index past the classes of a known type throws.
    if (index >= classes.size())
        throw std::out_of_range("TMessageTypeList::CreateInstance");
    auto instance = classes[index]();
    // The object gets the full ID even when its class was found through the base, so "4908|02"
    // arrives with its last part.
    instance->Init(msgType);
    return instance;
}

std::unique_ptr<IMessageType> TMessageTypeList::CreateInstanceOf(std::string_view msgType, MessageTypeClass msgClass) {
    std::unique_ptr<IMessageType> instance;
    try {
        instance = msgClass();
        instance->Init(msgType);
    } catch (const std::exception& error) {
        SysWatch().Error(Format("TMessageTypeList.CreateInstance Error: %s", error.what()));
    }
    return instance;
}

TMessageActions TMessageTypeList::ActionsOfMsgType(std::string_view typeID) const {
    TMessageActions actions;
    for (std::size_t i = 0; i < GetClasses(typeID).size(); ++i)
        actions |= CreateInstance(typeID, i)->Actions(TMessageActionMode::mamUndef);
    return actions;
}

std::string TMessageTypeList::TypeToShortName(std::string_view typeID) const {
    // Find admits no fallback, so a "4908|02" that is not registered itself comes back unchanged
    // even if "4908" is known.
    return Find(typeID) ? CreateInstance(typeID)->GetShortName() : std::string(typeID);
}

std::string TMessageTypeList::TypeToShownName(std::string_view typeID) const {
    // Also a type that carries its version, as "4908|02" does, is named by its class.
    try {
        if (const auto type = CreateInstance(typeID))
            return type->GetShortName();
    } catch (const std::exception&) {
        // A class that cannot take the key leaves it the key, as one that is not registered does.
    }
    return std::string(typeID);
}

IdentifiedType TMessageTypeList::IdentifyMessageType(Stream& stream) const {
    const IdentifiedClass found = MsgClassList().Identify(stream);
    return found.isXML ? IdentifyMessageType(stream, found.msgClassID) : AskIdentifyFunctions(stream, found.msgClassID);
}

IdentifiedType TMessageTypeList::IdentifyMessageType(Stream& stream, std::string_view msgClass) const {
    // The XML form goes first, so that no syntax mistakes a value in it for data of its own.
    const auto xml = TDataModel2XML::IdentifyXML(stream);
    // The type named in the XML is taken as it stands, without asking IsKnownType.
    if (xml && SameText(xml->msgClassID, msgClass))
        return {.typeID = xml->msgTypeID, .edifactUNG = xml->edifactUNG, .isXML = true};
    IdentifiedType found = AskIdentifyFunctions(stream, msgClass);
    // Reached when the XML belongs to another class: the hint a function left is replaced by what
    // the XML says of itself.
    if (xml && found.typeID.empty() && !found.typeHint.empty())
        found.typeHint = Format("%s %s (XML)", xml->msgClassID, xml->msgTypeID);
    return found;
}

IdentifiedType TMessageTypeList::AskIdentifyFunctions(Stream& stream, std::string_view msgClass) const {
    IdentifiedType found;
    const auto functions = idList_.find(UpperCase(msgClass));
    if (functions == idList_.end())
        return found;
    for (const TMsgTypIdentifyFunc identify : functions->second) {
        found = identify(stream);
        if (!found.typeID.empty() && IsKnownType(found.typeID))
            break;
        // Only the ID is cleared, so callers can test it for empty and still show the hint; if no
        // function succeeds, the hint is that of the last one asked.
        found.typeID.clear();
    }
    return found;
}

const TMessageTypeList::Type* TMessageTypeList::Find(std::string_view typeID) const {
    const auto found = types_.find(UpperCase(typeID));
    return found == types_.end() ? nullptr : &found->second;
}

TMessageTypeList& MsgTypList() {
    return Service<TMessageTypeList>();
}

std::string PrefMsgStructFile(std::string_view msgType) {
    // A known type's class decides alone, even when it gives an empty name; the test for ".msg" is
    // for unknown types.
    if (const auto type = MsgTypList().CreateInstance(msgType))
        return type->PreferredMsgStructFile();
    const bool namesFile = EndsWithText(msgType, ".msg") && IsBareDefinitionName(msgType);
    return namesFile ? std::string(msgType) : std::string();
}

} // namespace qx5
