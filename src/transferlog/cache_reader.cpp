/*
 * Replays a stretch of the stored protocol as events, as if the jobs were running now.
 * `DoReadPart` drives the reader and hands each element to `DoReaderEvent`, which sends system
 * messages to the window and job lines to `ReplayJobEvent`. Each job's partner, connection and
 * line type are remembered in `jobs_` between its lines, and `current_` points to the job whose
 * event is being sent. The helpers above turn the fields of a line, split at "|", into the event's
 * data. A line that cannot be read is logged and skipped.
 */
#include "transferlog/cache_reader.h"

#include "common/oplog/sys_watch.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/clock.h"

namespace qx5 {
namespace {

using enum JobEvent;
using Fields = std::vector<std::string>;

/// The protocol does not record the real one.
constexpr int kReplayedBlockSize = 128;

/// Throws when the line has no such field.
const std::string& Field(const Fields& fields, std::size_t index) {
    // Fields count from 0. The exception ends only the current line, as `DoReadPart` catches it
    // for each element.
    if (index >= fields.size())
        throw Exception(Format(Tr("Field %d is missing in %s"), index, JoinStrings(fields, "|")));
    return fields[index];
}

std::string OptionalField(const Fields& fields, std::size_t index) {
    return index < fields.size() ? fields[index] : "";
}

// Field 1 is the virtual name, 2 the file name and 4 the size. A size that is no number becomes 0,
// but a missing one throws.
ReceiptInfo ReadEERP(const Fields& fields) {
    return {.fileName = Field(fields, 2),
            .dateTime = Now(),
            .size = StrToInt64Def(Field(fields, 4), 0),
            .virtName = Field(fields, 1)};
}

ReceiptInfo ReadNERP(const Fields& fields) {
    ReceiptInfo receipt = ReadEERP(fields);
    // The text is optional and stands before the reason: with seven fields the text is field 5 and
    // the reason field 6, with six the reason is field 5. With only five the reason is missing and
    // `Field` throws.
    const bool hasText = fields.size() >= 7;
    receipt.reasonText = hasText ? fields[5] : "";
    receipt.reason = StrToIntDef(Field(fields, hasText ? 6 : 5), 0);
    return receipt;
}

FileStart ReadFileStart(const Fields& fields) {
    // The first five fields are needed; the two ids and the description may be absent and are then
    // empty.
    return {.fileName = Field(fields, 2),
            .virtName = Field(fields, 1),
            .description = OptionalField(fields, 7),
            .sfidDest = OptionalField(fields, 6),
            .sfidOrig = OptionalField(fields, 5),
            .blockSize = kReplayedBlockSize,
            .size = StrToInt64Def(Field(fields, 4), 0)};
}

ExternalErrorInfo ReadExternalError(const Fields& fields) {
    static const std::map<std::string, AbortReason> reasons{{"FileError", AbortReason::fileTransferFailed},
                                                            {"FileRejected", AbortReason::fileRejected},
                                                            {"FileSizeError", AbortReason::fileWrongSize}};
    // `fields[0]` needs no check, as `DoReaderEvent` passes at least one field. An unknown word is
    // still reported, with `noAbort`.
    const auto reason = reasons.find(fields[0]);
    return {Field(fields, 2), reason == reasons.end() ? AbortReason::noAbort : reason->second,
            StrToInt(Field(fields, 1))};
}

InternalErrorInfo ReadInternalError(const Fields& fields, const TGPIDChain& ids) {
    using enum ErrorClass;
    const ErrorClass errorClass = fields[0] == "Hint" ? Hint : fields[0] == "Warning" ? Warning : Error;
    // The last value is the first id of a chain of two or more: 5 and 9 give 5, while 9 alone
    // gives 0.
    return {Field(fields, 1), errorClass, InternalErrors::NoError, -1, ids.size() >= 2 ? ids.front() : 0};
}

/// Lines of older versions lack the last fields, and are always errors.
ListenStateInfo ReadListenState(const Fields& fields) {
    ListenStateInfo listener{StringToL3Type(OptionalField(fields, 3)), TListenState::lsError, OptionalField(fields, 2),
                             StrToInt(Field(fields, 1))};
    // Short lines end here with the state `lsError` set above and without a port.
    if (fields.size() < 5)
        return listener;
    listener.port = StrToInt(fields[4]);
    // A listener that works is built afresh, which leaves out the message text.
    if (fields[0] == "Listen")
        return {.l3Type = listener.l3Type, .state = TListenState::lsListening, .port = listener.port};
    if (fields[0] == "Warning")
        listener.state = TListenState::lsListeningWithError;
    return listener;
}

} // namespace

// Replays the elements from position `from` up to `to`. The result is the position to pass as
// `from` next time, or nothing when the part is done or reading failed. A budget of zero means no
// time limit.
std::optional<std::int64_t> TCacheReader::DoReadPart(const Path& file, std::int64_t from, std::int64_t to,
                                                     std::chrono::steady_clock::duration budget) {
    const std::string failure = Tr("Error reading protocol: \"%s\"");
    // The budget is the main loop's, in real time, whatever clock the system runs on.
    const auto deadline = std::chrono::steady_clock::now() + budget;
    std::optional<std::int64_t> goOn;
    try {
        // The callback asks the reader for its position, so the variable must exist before the
        // reader is built; hence the `optional` filled by `emplace`.
        std::optional<TProtocolSAXReader> reader;
        reader.emplace([&](const ProtocolElement& element) {
            // An element that reaches beyond `to` is left for a later call.
            if (reader->StreamSize() > to)
                return false;
            try {
                DoReaderEvent(element);
            } catch (const std::exception& error) {
                // One bad line must not end the replay, so its error stops here; only errors of
                // the reading itself reach the outer handler.
                SysWatch().Warning(Format(failure, error.what()));
            }
            // The time is checked after the element is replayed, so every call gets at least one
            // element further, however small the budget.
            if (budget == budget.zero() || std::chrono::steady_clock::now() < deadline)
                return true;
            goOn = reader->StreamSize();
            return false;
        });
        reader->Load(file, from);
    } catch (const Exception& error) {
        SysWatch().ErrorFmt(failure, error.what());
        return std::nullopt;
    }
    // With `to` at 1000, running out of time at 400 returns 400; running out exactly at 1000
    // returns nothing, as no work is left.
    return goOn && *goOn < to ? goOn : std::nullopt;
}

void TCacheReader::DoReaderEvent(const ProtocolElement& element) {
    if (element.nodeType == TProtocolNodeType::pnSysWatchEvent) {
        const auto type = static_cast<TSWMessageType>(element.swMsgType);
        // System messages never touch `jobs_`. Actions are left out, and without a window the rest
        // are dropped too.
        if (window_ && type != TSWMessageType::smtAction)
            window_({.messageType = type,
                     .msgText = element.text,
                     .sender = element.swOp,
                     .time = element.dateTime,
                     .gpid = element.idChain,
                     .keyCode = element.partner});
        return;
    }
    // Makes the job's entry if this is its first line. It must be set before the replay, which
    // works through `current_`.
    current_ = &jobs_[element.GetJobID()];
    EventOrigin& origin = current_->origin;
    origin.jobId = element.GetJobID();
    origin.time = element.dateTime;
    // The first event that names a partner sets the key code, and later lines do not change it,
    // except those that begin a connection or a session.
    if (element.eventType != None && origin.keyCode.empty())
        origin.keyCode = element.partner;
    // Empty text becomes one empty field, so that `fields[0]` can be read without a check.
    ReplayJobEvent(element, element.text.empty() ? Fields(1) : SplitStrings(element.text, '|'));
}

void TCacheReader::ReplayJobEvent(const ProtocolElement& element, const Fields& fields) {
    EventOrigin& origin = current_->origin;
    switch (element.eventType) {
    case JOBEV_BeginConn: return ReplayBeginConnection(element, fields);
    case JOBEV_BeginTran: origin.keyCode = element.partner; return events_.OnBeginSession();
    case JOBEV_SendNERP: return events_.OnSendingNERP(ReadNERP(fields));
    case JOBEV_ReceiveNERP: return events_.OnReceivingNERP(ReadNERP(fields));
    case JOBEV_SendEERP: return events_.OnSendingEERP(ReadEERP(fields));
    case JOBEV_ReceiveEERP: return events_.OnReceivingEERP(ReadEERP(fields));
    case JOBEV_ExtError: return events_.OnExternalError(ReadExternalError(fields));
    case JOBEV_IntError: return events_.OnInternalError(ReadInternalError(fields, element.idChain));
    case JOBEV_InterfaceError:
        // Shorter lines are passed over silently, while most other events throw on a missing
        // field.
        if (fields.size() >= 5)
            events_.OnInterfaceError(
                {fields[1], {}, static_cast<EngineEvent>(StrToInt(fields[3])), fields[4], fields[2]});
        return;
    case JOBEV_JobJoined:
        if (fields[0] == "JobJoined")
            events_.OnJobsJoined({origin.keyCode, StrToInt64(Field(fields, 1)), origin.jobId});
        return;
    case JOBEV_ListenStateChange: return events_.OnListenStateChange(ReadListenState(fields));
    case JOBEV_StartReceive:
        // A received file takes the partner of its own line, a sent one the key code of the job.
        origin.fileKeyCode = element.partner;
        return events_.OnStartReceivingFile(ReadFileStart(fields));
    case JOBEV_StartSend: origin.fileKeyCode = origin.keyCode; return events_.OnStartSendingFile(ReadFileStart(fields));
    // Anything but the word "Error" counts as success, even an empty text.
    case JOBEV_EndReceive: return events_.OnEndReceivingFile(fields[0] != "Error", 0);
    case JOBEV_EndSend: return events_.OnEndSendingFile(fields[0] != "Error", 0);
    case JOBEV_WriteLn: return events_.OnWriteLn(element.text);
    case JOBEV_ActEndNoError:
    case JOBEV_PasEndNoError:
        return events_.OnInternalError({element.text, ErrorClass::Hint, InternalErrors::EndNoError, -1});
    case JOBEV_EndConnFail:
    case JOBEV_EndConnSuccess:
        // The event goes out while `current_` still points to the job. Erasing the job would leave
        // `current_` and `origin` dangling, so `current_` moves to entry 0, made if needed, and
        // `origin` must not be used after this.
        events_.OnEndConnection();
        jobs_.erase(element.GetJobID());
        current_ = &jobs_[0];
        return;
    default: return;
    }
}

void TCacheReader::ReplayBeginConnection(const ProtocolElement& element, const Fields& fields) {
    current_->origin.keyCode = element.partner;
    // Counts down, so each replayed connection gets a number of its own.
    current_->origin.connection = nextConnID_--;
    // Stored before the event, as both calls below pass it on. Without a third field the job's
    // earlier type stays.
    if (fields.size() >= 3)
        current_->l3Type = StringToL3Type(fields[2]);
    // A line without fields carries just the text, which is passed whole and flagged like "In".
    if (fields.size() < 2)
        events_.OnBeginConnection({true, element.text, current_->l3Type});
    else
        events_.OnBeginConnection({fields[0] == "In", fields[1], current_->l3Type});
}

} // namespace qx5
