/*
 * Reads a received message against the structure file of its type for the sake of the reports that
 * the reading raises; the data read is thrown away. Failures are reported and not passed on, so a
 * faulty message does not stop its arrival.
 */
#include "ediprocessing/received_structure.h"

#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/model/model_params.h"
#include "edi/model/msg_infos.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text_match.h"

namespace qx5 {

bool ChecksReceivedStructure(std::string_view msgClass) {
    return SameText(msgClass, kClassEdifact) || SameText(msgClass, kClassAscX12);
}

void ReadReceivedStructure(TMessageContainer& container, std::set<std::string>& unchecked) {
    const std::string& type = container.MessageType();
    const std::string structure = PrefMsgStructFile(type);
    const Path file = StructurePath(structure);
    if (structure.empty() || !FileExists(file)) {
        // `insert` tells whether the type is new to the set, so a second message of the type
        // returns without a hint.
        if (!unchecked.insert(type).second)
            return;
        StructureReports::Report(
            TSWMessageType::smtHint,
            Format(Tr("No structure file for message type \"%s\": the message's structure is not checked."), type));
        return;
    }
    Stream& message = *container.GetMsgStream();
    try {
        const TDataMessage read = CreateDataMsg(file, ReadingParams(container.EdifactUNG()));
        read.DataModel().ReadData(message);
    } catch (const ESysWatchException&) { // reported already
    } catch (const std::exception& error) {
        StructureReports::Report(TSWMessageType::smtError, error.what());
    }
    // Reached after a failed reading too, so the next reader finds the stream at its start.
    message.Seek(0);
}

} // namespace qx5
