/*
 * Holds a loaded file as a list of messages with one of them selected. Loading identifies the
 * class of the data, fills the list and selects the first message through SetMsgPointer, which
 * identifies its type; the type and origin queries then answer for that selection. List, pointer
 * and type are reset first, so no message of an earlier file survives a failed load.
 */
#include "edi/messages/message_container.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "edi/model/msg_class_list.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// The setting's name says the opposite of what it does, and stored settings rely on that.
bool KeepFilesWhole() {
    return Settings().GetGlobalDef("EDI|General|AlwaysSplitMsgs", false);
}

} // namespace

bool TMessageContainer::LoadFromStream(Stream& stream) {
    messages_.clear();
    pointer_ = -1;
    type_ = {};
    const IdentifiedClass found = MsgClassList().Identify(stream);
    messageClass_ = found.msgClassID;
    isXML_ = found.isXML;

    if (!messageClass_.empty() && (isXML_ || KeepFilesWhole())) {
        stream.Seek(0);
        // XML data is not split, whatever the setting says.
        messages_.push_back({MemoryStream(ReadRest(stream)), CopyOrigin{}});
    } else if (!messageClass_.empty()) {
        messages_ = MsgClassList().Split(messageClass_, stream);
    }
    stream.Seek(0);
    if (!messages_.empty())
        SetMsgPointer(0);
    return !type_.typeID.empty();
}

void TMessageContainer::SetMsgPointer(int index) {
    if (index < 0 || index >= GetCount())
        SysWatch().RaiseError(Format(TrEdi("Message pointer ot of bounds (%d)"), index));
    pointer_ = index;
    // Cleared first, so that an exception during identification cannot leave the previous
    // message's type behind.
    type_ = {};
    type_ = MsgTypList().IdentifyMessageType(*GetMsgStream(), messageClass_);
}

Stream* TMessageContainer::GetMsgStream() {
    if (pointer_ < 0)
        return nullptr;
    Stream& message = messages_[static_cast<std::size_t>(pointer_)].data;
    // Rewound on each call, because earlier readers leave the position anywhere.
    message.Seek(0);
    return &message;
}

std::optional<CopyOrigin> TMessageContainer::MsgOrigin() const {
    return pointer_ < 0 ? std::nullopt : messages_[static_cast<std::size_t>(pointer_)].origin;
}

std::optional<UniqueInfo> TMessageContainer::GetUniqueInfo() {
    if (type_.typeID.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < MsgTypList().GetClasses(type_.typeID).size(); ++i)
        if (auto info = MsgTypList().CreateInstance(type_.typeID, i)->GetUniqueInfo(*GetMsgStream()))
            return info;
    return std::nullopt;
}

} // namespace qx5
