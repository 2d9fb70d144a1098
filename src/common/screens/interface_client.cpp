/*
 * Subscribes to a screen module by name and turns its numbered events back into typed handler
 * calls. DoEvent takes the connection's and the job's id from slots 0 and 1, then offers the event
 * to DispatchByConnection, DispatchPlain and AdditionalEvents, until one knows it. From its begin
 * to its end, a connection has a record with the key codes and l3Type that the getters return. The
 * slots read here must stay in step with those that TOdetteInterfaceServer writes.
 */
#include "common/screens/interface_client.h"

#include "platform/scope_exit.h"

namespace qx5 {
namespace {

using enum EngineEvent;

// The slots hold 64-bit integers, which this narrows to int or to the enum asked for. Sizes, byte
// counts and file ids are read with GetIntParam itself, to keep their full width.
template <typename T = int>
T Int(const TSimpleParams& params, std::size_t slot) {
    return static_cast<T>(params.GetIntParam(slot));
}

/// Always true: the event was a known one.
template <typename Handler, typename... Args>
bool Call(const Handler& handler, const Args&... args) {
    // An event without a handler still counts as known, so it does not go on to the next
    // dispatcher.
    if (handler)
        handler(args...);
    return true;
}

FileStart ReadFileStart(const TSimpleParams& p) {
    // The initialisers follow the order of the struct's fields, not that of the slots: sfidDest is
    // string 3 and sfidOrig string 2. String 5, the file's key code, is read by
    // DispatchByConnection.
    return {.fileName = p.GetStrsParams(0),
            .virtName = p.GetStrsParams(1),
            .description = p.GetStrsParams(4),
            .sfidDest = p.GetStrsParams(3),
            .sfidOrig = p.GetStrsParams(2),
            .blockSize = Int(p, 4),
            .size = p.GetIntParam(3)};
}

ReceiptInfo ReadReceipt(const TSimpleParams& p) {
    return {.fileName = p.GetStrsParams(0),
            .dateTime = p.timeStamp,
            .size = p.GetIntParam(3),
            .virtName = p.GetStrsParams(1),
            .reason = Int(p, 4),
            .reasonText = p.GetStrsParams(2)};
}

TSWMessageData ReadLogMessage(const TSimpleParams& p) {
    // In this event slot 1 is the number of ids, which start at slot 3: a count of 2 reads slots 3
    // and 4. The limit bounds the loop whatever the count says; 0 or less gives an empty chain.
    constexpr std::int64_t kLongestChain = 1000;
    TSWMessageData message{.messageType = Int<TSWMessageType>(p, 0),
                           .msgText = p.GetStrsParams(0),
                           .sender = p.GetStrsParams(1),
                           .time = p.timeStamp,
                           .screenOnly = p.GetIntParam(2) == 1};
    for (std::int64_t i = 0; i < std::min(p.GetIntParam(1), kLongestChain); ++i)
        message.gpid.push_back(p.GetIntParam(3 + i));
    return message;
}

} // namespace

// The module must have been added before; if its name is not found, modID_ stays empty and this
// client gets no events from it.
TOdetteInterfaceClient::TOdetteInterfaceClient(TRegisterModule handlers, std::string_view moduleName)
    : modID_(iScrAction().GetModuleId(moduleName)), reg_(std::move(handlers)) {
    if (modID_)
        iScrEvent().AddEventHandle(*modID_, *this);
}

TOdetteInterfaceClient::~TOdetteInterfaceClient() {
    if (modID_)
        iScrEvent().RemoveEventHandle(*modID_, *this);
}

// An unknown connection gives a default record, so the getters then return empty key codes and
// l3tISDN.
TOdetteInterfaceClient::TOdConnection TOdetteInterfaceClient::Current() const {
    const auto found = connections_.find(connID_);
    return found == connections_.end() ? TOdConnection() : found->second;
}

void TOdetteInterfaceClient::GetDefParameter(const TSimpleParams& params) {
    connID_ = Int(params, 0);
    jobID_ = params.GetIntParam(1);
}

void TOdetteInterfaceClient::DoEvent(const TSimpleParams& params) {
    try {
        // This comes first, since the dispatchers and the getters that a handler may call rely on
        // these ids.
        GetDefParameter(params);
        if (!DispatchByConnection(params) && !DispatchPlain(params))
            AdditionalEvents(params);
    } catch (const std::exception&) {
        // Not logged: the error would come back to this screen as an event.
    }
}

/// The events that keep a connection's record, or make no sense without it.
bool TOdetteInterfaceClient::DispatchByConnection(const TSimpleParams& p) {
    // Looked up before the switch, because operator[] below would create a missing record. Session
    // and file starts of a connection whose beginning was not seen are dropped: "!known" returns
    // true, so they count as dealt with.
    const bool known = connections_.contains(connID_);
    switch (static_cast<EngineEvent>(p.cmd)) {
    case ms_BeginConnection:
        // The record is stored before the handler runs, so that GetL3Type and GetPartnerKeyCode
        // already describe the new connection. It replaces an older record of the same id, with
        // its file key code.
        connections_[connID_] = {.keyCode = p.GetStrsParams(2), .l3Type = Int<TL3Type>(p, 3)};
        return Call(reg_.OnBeginConnection,
                    ConnectionBegin{p.GetIntParam(2) == 1, p.GetStrsParams(0), GetL3Type(), p.GetStrsParams(1)});
    case ms_EndConnection: {
        // The record goes after the handler has returned or thrown, so the handler can still ask
        // for the key codes. The id is copied, since another event handled meanwhile could change
        // connID_.
        const ScopeExit forget([this, id = connID_] { connections_.erase(id); });
        return Call(reg_.OnEndConnection);
    }
    // A screen that does not follow sessions or receptions keeps the key codes that it was told before.
    case ms_BeginSession:
        if (known && reg_.OnBeginSession)
            connections_[connID_].keyCode = p.GetStrParam();
        return !known || Call(reg_.OnBeginSession);
    case ms_StartSend: return !known || Call(reg_.OnStartSendingFile, ReadFileStart(p));
    case ms_StartReceive:
        if (known && reg_.OnStartReceivingFile)
            connections_[connID_].fileKeyCode = p.GetStrsParams(5);
        return !known || Call(reg_.OnStartReceivingFile, ReadFileStart(p));
    default: return false;
    }
}

bool TOdetteInterfaceClient::DispatchPlain(const TSimpleParams& p) const {
    // This has a meaning only for the accept and end events of files; in the others slot 3 holds
    // something else, such as a size or an error number.
    const bool success = p.GetIntParam(3) == 1;
    switch (static_cast<EngineEvent>(p.cmd)) {
    case ms_EndSession: return Call(reg_.OnEndSession);
    case ms_WriteLn: return Call(reg_.OnWriteLn, p.GetStrParam());
    case ms_InternalError:
        return Call(reg_.OnInternalError, InternalErrorInfo{ReportParts::Of(p.GetStrParam()), Int<ErrorClass>(p, 4),
                                                            Int<InternalErrors>(p, 5), Int(p, 3), p.GetIntParam(6)});
    case ms_ExternalError:
        return Call(reg_.OnExternalError,
                    ExternalErrorInfo{p.GetStrsParams(0), Int<AbortReason>(p, 4), Int(p, 3), p.GetStrsParams(1)});
    case ms_AcceptSend: return Call(reg_.OnSendingStarted, success, Int(p, 4));
    case ms_EndSend: return Call(reg_.OnEndSendingFile, success, Int(p, 4));
    case ms_AcceptReceive: return Call(reg_.OnReceivingStarted, success, Int(p, 4));
    case ms_EndReceive: return Call(reg_.OnEndReceivingFile, success, Int(p, 4));
    case ms_Transmission: return Call(reg_.OnTransmission, p.GetIntParam(3));
    case ms_SendEERP: return Call(reg_.OnSendingEERP, ReadReceipt(p));
    case ms_ReceiveEERP: return Call(reg_.OnReceivingEERP, ReadReceipt(p));
    case ms_SendNERP: return Call(reg_.OnSendingNERP, ReadReceipt(p));
    case ms_ReceiveNERP: return Call(reg_.OnReceivingNERP, ReadReceipt(p));
    case ms_ListenStateChange:
        return Call(reg_.OnListenStateChange, ListenStateInfo{Int<TL3Type>(p, 4), Int<TListenState>(p, 6),
                                                              p.GetStrParam(), Int(p, 3), Int(p, 5)});
    // The job's id in slot 1 is the old one here, and slot 2 holds the new one.
    case ms_JobsJoined: return Call(reg_.OnJobsJoined, JobsJoinedInfo{p.GetStrParam(), p.GetIntParam(2), jobID_});
    case ms_SysWatchSync: return Call(reg_.OnSysWatchSync, ReadLogMessage(p));
    case ms_InterfaceError:
        return Call(reg_.OnInterfaceError,
                    InterfaceErrorInfo{p.GetStrsParams(0), p.GetStrsParams(1), Int<EngineEvent>(p, 3),
                                       p.GetStrsParams(3), p.GetStrsParams(2)});
    // Returning false is what hands the event to AdditionalEvents.
    default: return false;
    }
}

void TProtocolClient::RequestReplay() const {
    if (modID_)
        iScrAction().SimpleProc(*modID_, PR_ReadCache);
}

void TProtocolClient::GetDefParameter(const TSimpleParams& params) {
    TOdetteInterfaceClient::GetDefParameter(params);
    // A receipt's time is that of its file.
    const auto event = static_cast<EngineEvent>(params.cmd);
    // During these four, trDate_ keeps the time of the event before them.
    if (event != ms_SendEERP && event != ms_ReceiveEERP && event != ms_SendNERP && event != ms_ReceiveNERP)
        trDate_ = params.timeStamp;
}

void TProtocolClient::AdditionalEvents(const TSimpleParams& params) {
    const auto event = static_cast<EngineEvent>(params.cmd);
    // These three commands get here because both dispatchers of the base class return false for
    // them.
    if (event == ms_BeginRead)
        Call(screen_.OnBeginRead);
    else if (event == ms_EndRead)
        Call(screen_.OnEndRead);
    else if (event == ms_DeleteJobEntry)
        Call(screen_.OnDeleteJobEntry, params.GetStrParam(), JobID());
}

} // namespace qx5
