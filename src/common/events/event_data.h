#pragma once

#include "common/errors/error_types.h"
#include "common/errors/report_parts.h"
#include "common/oplog/gpid.h"
#include "common/transfer/transport.h"
#include "platform/date_time.h"

#include <string>

namespace qx5 {

/// A connection, counted from 1 for the whole run.
enum class ConnectionId : int {};
/// Stands for events that belong to no connection.
inline constexpr ConnectionId kNoConnection{0};

/// A registered module, counted from 1.
enum class ModuleId : int {};
inline constexpr ModuleId kNoModule{0};

/// The numbers of the events, as screens and protocol lines know them.
enum class EngineEvent {
    ms_BeginConnection = 0,
    ms_EndConnection = 1,
    ms_BeginSession = 2,
    ms_EndSession = 3,
    ms_SetParams = 4,
    ms_WriteLn = 5,
    ms_InternalError = 6,
    ms_ExternalError = 7,
    ms_StartSend = 8,
    ms_EndSend = 9,
    ms_Transmission = 10,
    ms_SendEERP = 11,
    ms_ReceiveEERP = 12,
    ms_StartReceive = 13,
    ms_EndReceive = 14,
    ms_ChargingUnits = 15,
    ms_AcceptSend = 18,
    ms_AcceptReceive = 19,
    ms_ListenStateChange = 20,
    ms_UserMessage = 21,
    ms_RegistrationLoaded = 22,
    ms_SendNERP = 23,
    ms_ReceiveNERP = 24,
    ms_BeginRead = 25,
    ms_EndRead = 26,
    ms_DeleteJobEntry = 27,
    ms_PostProcFinished = 28,
    ms_JobsJoined = 29,
    ms_Shutdown = 30,
    ms_SysWatchSync = 31,
    ms_InterfaceError = 32,
    ms_OptionsChanged = 33,
    ms_Timer = 34,
    ms_JobChanged = 35,
    ms_ExpectPostProc = 36,
};

enum class TShutdownReasons { noShutdown = 0, TCPIPInitError = 3, ISDNInitError = 4 };

struct ConnectionBegin {
    bool incoming = false;
    std::string partnerNum;
    TL3Type l3Type = TL3Type::l3tISDN;
    std::string ownNum;
};

/// Something that the own side reports; `InternalErrorToString` words it.
struct InternalErrorInfo {
    ReportParts parts;
    ErrorClass errorClass = ErrorClass::Error;
    InternalErrors code = InternalErrors::NoError;
    int number = 0;
    TGPID fileId = 0;
};

/// The number of an external error that is only a warning: the connection ended irregularly, but its work was done.
constexpr int kDisconnectWarning = -1;

/// A failure of the line or a refusal by the partner.
struct ExternalErrorInfo {
    std::string text;
    AbortReason reason = AbortReason::noAbort;
    int number = 0;        ///< the line's or the partner's code, 0 for none, or `kDisconnectWarning`
    std::string specifier; ///< a status word, or the name of what failed
};

struct FileStart {
    std::string fileName;
    std::string virtName;
    std::string description;
    std::string sfidDest;
    std::string sfidOrig;
    int blockSize = 0;
    std::int64_t size = 0;
};

/// An EERP or NERP, and the file that it is about.
struct ReceiptInfo {
    std::string fileName;
    TGPID fileId = 0;
    DateTime dateTime;
    std::int64_t size = 0;
    std::string virtName;
    int reason = 0;         ///< of a NERP
    std::string reasonText; ///< of a NERP
};

/// The error code of a TLS listener without an own TLS certificate: a station that has not set TLS up, rather than a
/// listener that failed.
inline constexpr int kTlsListenerWithoutCertificate = -1;

struct ListenStateInfo {
    TL3Type l3Type = TL3Type::l3tISDN;
    TListenState state = TListenState::lsUnknown;
    std::string reasonText;
    int errorCode = 0;
    int port = 0;

    /// The TLS listener of a station that has not set TLS up: its listener tells it once, as a warning, and a start
    /// or the protocol is not to call it an error.
    bool TlsWithoutCertificate() const {
        return l3Type == TL3Type::l3tTLS && state == TListenState::lsError &&
               errorCode == kTlsListenerWithoutCertificate;
    }
};

/// The job `oldId` lives on in the job `newId`.
struct JobsJoinedInfo {
    std::string keyCode;
    TGPID newId = 0;
    TGPID oldId = 0;
};

/// A module's handler has thrown.
struct InterfaceErrorInfo {
    std::string error;
    std::string partner; ///< key code
    EngineEvent event = EngineEvent::ms_BeginConnection;
    std::string stack;
    std::string module;
};

} // namespace qx5
