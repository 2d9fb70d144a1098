#include "ediprocessing/arrival_checks.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/byte_order_mark.h"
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

/// How much of the data is read at a time while it is looked through for VDA records.
constexpr std::size_t kVdaLookPiece = 64 * 1024;

/// Judges the lines of data, one at a time, as VDA records.
class VdaLines {
public:
    /// Ends the current line; true when the judgement is made.
    bool EndLine() {
        sawBreak_ = true;
        return Judge();
    }
    /// The data has ended.
    bool End() { return sawBreak_ && length_ > 0 && Judge(); }
    bool SawBreak() const { return sawBreak_; }
    void Add(char c) {
        if (type_.size() < kVdaRecordTypeSize)
            type_ += c;
        ++length_;
    }
    /// After a true result: the finding, none when the lines are no VDA records.
    std::optional<std::string> Finding() const { return finding_; }

private:
    bool Judge() {
        if (type_.size() < kVdaRecordTypeSize || !IsValidIntStr(type_))
            return true; // no VDA records
        if (length_ != kVdaRecordSize) {
            finding_ = Format(TrEdi("Record %d of type \"%s\" is %d bytes long, but a VDA record has %d."), row_, type_,
                              length_, kVdaRecordSize) +
                       RecordPlace(row_, 1, row_);
            return true;
        }
        ++row_;
        type_.clear();
        length_ = 0;
        return false;
    }

    AnsiString type_; ///< the current line's first bytes
    std::size_t length_ = 0;
    std::int64_t row_ = 1;
    bool sawBreak_ = false;
    std::optional<std::string> finding_;
};

/// Judges data without a line break as VDA records one after the other, as most partners send them: each record
/// must begin with a record type and its version (five digits, the type of the first record's family) where the
/// one before it ends. Where the next record does not begin 128 bytes on, the length that lets the records after it
/// line up again names the record that is short or long.
class VdaRecordRun {
public:
    explicit VdaRecordRun(Stream& data) : data_(data), size_(data.Size()) {}

    /// None when the data does not begin with a record type or its records are all 128 bytes long.
    std::optional<std::string> Finding() {
        const AnsiString first = HeadAt(0);
        if (first.size() < kVdaRecordTypeSize || !IsValidIntStr(first.substr(0, kVdaRecordTypeSize)))
            return std::nullopt;
        family_ = first[0];
        std::int64_t start = 0;
        for (std::int64_t record = 1;; ++record) {
            const std::int64_t next = start + static_cast<std::int64_t>(kVdaRecordSize);
            if (next >= size_) {
                if (size_ - start == static_cast<std::int64_t>(kVdaRecordSize))
                    return std::nullopt;
                return WrongLength(record, start, size_ - start);
            }
            if (IsRecordStart(next)) {
                start = next;
                continue;
            }
            return Misfit(record, start);
        }
    }

private:
    /// The five bytes at the offset, fewer at the end.
    AnsiString HeadAt(std::int64_t offset) {
        data_.Seek(offset);
        const Bytes head = data_.ReadUpTo(kHeadSize);
        return AnsiString(AsAnsi(head));
    }

    bool IsRecordStart(std::int64_t offset) {
        if (offset >= size_)
            return false;
        const AnsiString head = HeadAt(offset);
        return head.size() >= kVdaRecordTypeSize && head[0] == family_ && head[1] != '0' && IsValidIntStr(head);
    }

    /// Whether a record begins at the offset and the next few after it each 128 bytes on.
    bool LinesUpFrom(std::int64_t offset) {
        if (!IsRecordStart(offset))
            return false;
        for (int i = 1; i <= kRecordsToLineUp; ++i)
            if (const std::int64_t next = offset + i * static_cast<std::int64_t>(kVdaRecordSize); next < size_)
                if (!IsRecordStart(next))
                    return false;
        return true;
    }

    /// The record at `start` is not followed by one 128 bytes on. The first length after which the records line up
    /// again is its own, unless it is longer than a record and a record type stands before it: two records may then
    /// be short, or one long, and which cannot be told.
    std::string Misfit(std::int64_t record, std::int64_t start) {
        constexpr auto kSize = static_cast<std::int64_t>(kVdaRecordSize);
        std::optional<std::int64_t> firstType;
        for (std::int64_t length = 1; length < 2 * kSize; ++length) {
            if (length == kSize || !IsRecordStart(start + length))
                continue;
            if (!firstType)
                firstType = length;
            if (!LinesUpFrom(start + length))
                continue;
            if (length > kSize && *firstType < length)
                break;
            return WrongLength(record, start, length);
        }
        return Untellable(record, start);
    }

    std::string TypeAt(std::int64_t offset) { return ToUtf8(HeadAt(offset).substr(0, kVdaRecordTypeSize)); }

    std::string WrongLength(std::int64_t record, std::int64_t start, std::int64_t length) {
        return Format(TrEdi("Record %d of type \"%s\" is %d bytes long, but a VDA record has %d."), record,
                      TypeAt(start), length, kVdaRecordSize) +
               RecordPlace(1, start + 1, record);
    }

    std::string Untellable(std::int64_t record, std::int64_t start) {
        return Format(TrEdi("Record %d of type \"%s\" is not followed by a record 128 bytes on, and in data without "
                            "line breaks no other length lets the records after it line up: its end cannot be told."),
                      record, TypeAt(start)) +
               RecordPlace(1, start + 1, record);
    }

    static constexpr std::size_t kHeadSize = 5; ///< record type and version
    static constexpr int kRecordsToLineUp = 4;
    Stream& data_;
    const std::int64_t size_;
    char family_ = 0;
};

/// The first line of data made of lines that each begin with a record type, whose length is not a VDA record's. The
/// data is read a piece at a time, whatever its size; a CR LF pair, a lone CR and a lone LF each end a line. Data
/// without a line break is judged as records one after the other.
std::optional<std::string> WrongVdaRecord(Stream& data) {
    const PositionKeeper keeper(data);
    data.Seek(0);
    VdaLines lines;
    bool afterCr = false;
    for (Bytes piece = data.ReadUpTo(kVdaLookPiece); !piece.empty(); piece = data.ReadUpTo(kVdaLookPiece)) {
        for (const char c : piece) {
            const bool isPairedLf = c == '\n' && afterCr;
            afterCr = c == '\r';
            if (isPairedLf)
                continue;
            if (c == '\r' || c == '\n') {
                if (lines.EndLine())
                    return lines.Finding();
            } else {
                lines.Add(c);
            }
        }
    }
    if (!lines.SawBreak())
        return VdaRecordRun(data).Finding();
    return lines.End() ? lines.Finding() : std::nullopt;
}

} // namespace

bool ChecksReceivedStructure(std::string_view msgClass) {
    return SameText(msgClass, kClassEdifact) || SameText(msgClass, kClassAscX12) || SameText(msgClass, kClassVda);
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

void ReportUnidentified(std::string_view typeHint, MessageExtra extra) {
    if (!typeHint.empty())
        SysWatch().Error(Format(Tr("Data contains unknown message type \"%s\"."), typeHint), 0, std::move(extra));
    else
        SysWatch().Error(Tr("Unable to identify data as message."), 0, std::move(extra));
}

void ArrivalChecks::ReportUnidentified(std::string_view typeHint, Stream& data) const {
    if (typeHint.empty())
        if (const auto record = WrongVdaRecord(data)) {
            SysWatch().Error(Format(Tr("File \"%s\": %s"), subject_.fileName, *record), 0, subject_.extra);
            return;
        }
    qx5::ReportUnidentified(typeHint, subject_.extra);
}

void ArrivalChecks::ReportByteOrderMark(Stream& data) const {
    const PositionKeeper keeper(data);
    data.Seek(0);
    const Bytes start = data.ReadUpTo(kUtf8ByteOrderMark.size());
    if (ByteOrderMarkSize(AsAnsi(start)) == 0)
        return;
    SysWatch().Hint(Format(Tr("File \"%s\": %s"), subject_.fileName,
                           TrEdi("The data begins with a UTF-8 byte order mark, which is skipped; copies of the data "
                                 "keep it.")),
                    0, subject_.extra);
}

bool ArrivalChecks::Check(const TMessageContainer& container, Stream& data) const {
    if (!ReportEmpty(data) || !ReportEnvelope(container, data))
        return false;
    if (container.MessageType().empty()) {
        ReportUnidentified(container.TypeHint(), data);
        return false;
    }
    ReportByteOrderMark(data);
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
