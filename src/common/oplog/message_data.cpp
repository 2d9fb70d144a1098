#include "common/oplog/message_data.h"

#include "platform/format.h"

namespace qx5 {

std::string smtToString(TSWMessageType type) {
    using enum TSWMessageType;
    switch (type) {
    case smtStatus: return TrCommon("Status");
    case smtHint: return TrCommon("Hint");
    case smtWarning: return TrCommon("Warning");
    case smtError: return TrCommon("Error");
    case smtBeginOperation: return "Begin";
    case smtEndOperation: return "End";
    case smtTerminated: return "Terminated";
    case smtAction: return "Action";
    case smtNewGPID: return "NewGPID";
    case smtMetaData: return "MetaData";
    case smtNewLinkedGPID: return "GPIDLinked";
    default: return Format("%d", type);
    }
}

std::string TSWMessageData::FullText() const {
    if (const auto* value = std::get_if<std::string>(&extraData)) {
        const bool isPair = messageType == TSWMessageType::smtAction || messageType == TSWMessageType::smtMetaData;
        return Format(isPair ? "%s=%s" : "%s (%s)", msgText, *value);
    }
    std::string text = msgText;
    const auto* lines = std::get_if<std::vector<std::string>>(&extraData);
    if (lines && messageType == TSWMessageType::smtError)
        for (const std::string& line : *lines)
            text += "\r\n" + line;
    return text;
}

} // namespace qx5
