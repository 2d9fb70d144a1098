#pragma once

#include "edi/messages/message_type_list.h"
#include "edi/model/msg_class_list.h"

namespace qx5 {

/// A received or imported file, cut into its messages, one of which is selected.
class TMessageContainer {
public:
    /// Identifies and splits the data, selects the first message, and puts the stream at 0.
    /// True when there is a message and its type is known.
    bool LoadFromStream(Stream& stream);

    /// Empty when nobody recognised the data.
    const std::string& MessageClass() const { return messageClass_; }
    /// The data is the generic XML form of a message of that class.
    bool IsXML() const { return isXML_; }
    int GetCount() const { return static_cast<int>(messages_.size()); }

    /// Selects a message and identifies its type. An index out of range is logged and thrown.
    void SetMsgPointer(int index);
    /// Of the selected message; empty when its type is unknown.
    const std::string& MessageType() const { return type_.typeID; }
    const std::string& TypeHint() const { return type_.typeHint; }
    /// The selected message is an EDIFACT interchange with functional groups.
    bool EdifactUNG() const { return type_.edifactUNG; }
    /// The selected message, positioned at 0; null for none.
    Stream* GetMsgStream();
    /// Where the selected message stands in the loaded data; none where that is not known.
    std::optional<CopyOrigin> MsgOrigin() const;
    /// The answer of the first class of the type that has one.
    std::optional<UniqueInfo> GetUniqueInfo();

private:
    std::string messageClass_;
    bool isXML_ = false;
    std::vector<SplitMessage> messages_;
    int pointer_ = -1;
    IdentifiedType type_;
};

} // namespace qx5
