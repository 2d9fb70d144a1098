#pragma once

#include "edi/messages/message_type.h"

#include <functional>
#include <map>
#include <memory>

namespace qx5 {

/// What identification found out about a message.
struct IdentifiedType {
    std::string typeID;      ///< empty when the type is unknown
    std::string typeHint;    ///< for the operator: what the data seems to be, also when the type is unknown
    bool edifactUNG = false; ///< the interchange uses functional groups
    bool isXML = false;      ///< the data is the generic XML form of such a message
};

/// Looks at the data from the stream's position on, which stays.
using TMsgTypIdentifyFunc = IdentifiedType (*)(Stream& stream);

/// Makes an object of one class that serves message types.
using MessageTypeClass = std::unique_ptr<IMessageType> (*)();

template <typename Type>
std::unique_ptr<IMessageType> MessageTypeClassOf() {
    return std::make_unique<Type>();
}

/// Where a class goes among those that already serve a type. The first is the type's main class.
enum class ClassPlace { append, mainClass, overrideExisting };

/// The message types, and the classes that serve each. It is filled at start and only read afterwards.
/// Type and class IDs are matched whatever their case.
class TMessageTypeList {
public:
    /// `identify`, which may be null, is asked about all data of the class `classID`.
    void RegisterMsg(MessageTypeClass msgClass, std::string_view typeID, std::string_view classID,
                     TMsgTypIdentifyFunc identify, ClassPlace place);
    void Delete(std::string_view typeID);

    /// The registered type IDs, sorted.
    std::vector<std::string> GetMsgTypes() const;
    /// The classes of the type or, when it has none, of the type without its last part; empty when neither is known.
    std::span<const MessageTypeClass> GetClasses(std::string_view msgType) const;
    bool IsKnownType(std::string_view msgType) const { return !GetClasses(msgType).empty(); }
    /// The class ID that exactly this type was registered with; empty for none.
    std::string ClassOfType(std::string_view typeID) const;

    /// An initialised object of the type's `index`-th class; null for an unknown type.
    std::unique_ptr<IMessageType> CreateInstance(std::string_view msgType, std::size_t index = 0) const;
    /// The same for a given class. A failure is logged, not thrown.
    static std::unique_ptr<IMessageType> CreateInstanceOf(std::string_view msgType, MessageTypeClass msgClass);
    /// All that any class of the type offers.
    TMessageActions ActionsOfMsgType(std::string_view typeID) const;
    /// The short name of a type that is registered exactly so; otherwise the ID.
    std::string TypeToShortName(std::string_view typeID) const;
    /// The name under which people see a message type: its short name ("EDIFACT DELFOR 96A", "VDA 4913"), also for a
    /// type that carries its version ("4908|02"); the ID itself, the key of lists and settings, only where no class is
    /// registered for it or its base.
    std::string TypeToShownName(std::string_view typeID) const;

    /// The type of data of any class.
    IdentifiedType IdentifyMessageType(Stream& stream) const;
    /// The type of data that is known to be of `msgClass`.
    IdentifiedType IdentifyMessageType(Stream& stream, std::string_view msgClass) const;

private:
    struct Type {
        std::string typeID;
        std::string classID;
        std::vector<MessageTypeClass> classes;
    };

    const Type* Find(std::string_view typeID) const;
    IdentifiedType AskIdentifyFunctions(Stream& stream, std::string_view msgClass) const;

    std::map<std::string, Type> types_; ///< by upper-cased ID, as are the functions
    std::map<std::string, std::vector<TMsgTypIdentifyFunc>> idList_;
};

TMessageTypeList& MsgTypList();

/// The name of the type's structure file in "$MSGS$"; empty for an unknown type. The generic XML form of flat-file
/// and XML messages gives their structure file as type, so an unknown type that is a bare "*.msg" names itself.
std::string PrefMsgStructFile(std::string_view msgType);

} // namespace qx5
