#include "ediprocessing/arrival_checks.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/data_message.h"
#include "edi/model/data_place.h"
#include "edi/model/definition_files.h"
#include "edi/model/model_params.h"
#include "edi/model/msg_infos.h"
#include "edi/model/structure_reports.h"
#include "edi/vda/vda_records.h"
#include "foundation/numbers.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/position_keeper.h"
#include "platform/text_match.h"

namespace qx5 {
namespace {

/// How much of data that is no message is looked through for VDA records.
constexpr std::int64_t kVdaLookRoom = 4 * 1024 * 1024;

/// The first line of data made of lines that each begin with a record type, whose length is not a VDA record's.
std::optional<std::string> WrongVdaRecord(Stream& data) {
    const PositionKeeper keeper(data);
    data.Seek(0);
    const Bytes bytes = data.ReadUpTo(kVdaLookRoom);
    const AnsiView text = AsAnsi(bytes);
    if (text.size() < kVdaRecordTypeSize || !IsValidIntStr(text.substr(0, kVdaRecordTypeSize)) ||
        text.find_first_of("\r\n") == AnsiView::npos)
        return std::nullopt;
    std::int64_t row = 1;
    for (std::size_t start = 0; start < text.size(); ++row) {
        std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const AnsiView line = text.substr(start, end - start);
        if (line.size() < kVdaRecordTypeSize || !IsValidIntStr(line.substr(0, kVdaRecordTypeSize)))
            return std::nullopt; // no VDA records
        if (line.size() != kVdaRecordSize)
            return Format(TrEdi("Record %d of type \"%s\" is %d bytes long, but a VDA record has %d."), row,
                          line.substr(0, kVdaRecordTypeSize), line.size(), kVdaRecordSize) +
                   RecordPlace(row, 1, row);
        end += end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1;
        start = end;
    }
    return std::nullopt;
}

} // namespace

bool ChecksReceivedStructure(std::string_view msgClass) {
    return SameText(msgClass, kClassEdifact) || SameText(msgClass, kClassAscX12);
}

bool ArrivalChecks::ReportEmpty(const Stream& data) const {
    if (data.Size() > 0)
        return true;
    SysWatch().Error(Format(Tr("File \"%s\" is empty."), subject_.fileName), 0, subject_.extra);
    return false;
}

/// The file is named in the text itself, as the transfer protocol keeps no extra data.
bool ArrivalChecks::ReportEnvelope(const TMessageContainer& container, Stream& data) const {
    if (container.MessageClass().empty() || container.IsXML())
        return true;
    const EnvelopeFindings findings = MsgClassList().CheckEnvelope(container.MessageClass(), data);
    for (const std::string& warning : findings.warnings)
        SysWatch().Warning(Format(Tr("File \"%s\": %s"), subject_.fileName, warning), 0, subject_.extra);
    if (!findings.refusal.empty())
        SysWatch().Error(Format(Tr("File \"%s\": %s"), subject_.fileName, findings.refusal), 0, subject_.extra);
    return findings.refusal.empty();
}

void ArrivalChecks::ReportUnidentified(std::string_view typeHint, Stream& data) const {
    if (!typeHint.empty())
        SysWatch().Error(Format(Tr("Data contains unknown message type \"%s\"."), typeHint), 0, subject_.extra);
    else if (const auto record = WrongVdaRecord(data))
        SysWatch().Error(Format(Tr("File \"%s\": %s"), subject_.fileName, *record), 0, subject_.extra);
    else
        SysWatch().Error(Tr("Unable to identify data as message."), 0, subject_.extra);
}

bool ArrivalChecks::Check(const TMessageContainer& container, Stream& data) const {
    if (!ReportEmpty(data) || !ReportEnvelope(container, data))
        return false;
    if (container.MessageType().empty()) {
        ReportUnidentified(container.TypeHint(), data);
        return false;
    }
    return true;
}

void ArrivalChecks::ReadStructure(TMessageContainer& container, std::set<std::string>& unchecked) {
    const std::string& type = container.MessageType();
    const std::string structure = PrefMsgStructFile(type);
    const Path file = StructurePath(structure);
    if (structure.empty() || !FileExists(file)) {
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
    message.Seek(0);
}

} // namespace qx5
