#pragma once

#include "common/events/event_data.h"
#include "common/oplog/message_data.h"
#include "common/transfer/file_info.h"
#include "common/transfer/job_info.h"

#include <any>
#include <functional>

namespace qx5 {

enum class TModulePriority { rmpHigh, rmpNormal, rmpLow, rmpLowest };

/// A named subscriber to engine events: it sets the handlers that it needs. All run on the main thread, where the
/// getters of `OdetteInterface()` describe the event's connection and file.
struct TRegisterModule {
    using Handler = std::function<void()>;
    template <typename Data>
    using HandlerOf = std::function<void(const Data&)>;
    using OutcomeHandler = std::function<void(bool success, int errorNum)>;

    std::string name;
    TModulePriority prio = TModulePriority::rmpNormal;

    HandlerOf<ConnectionBegin> OnBeginConnection;
    Handler OnEndConnection;
    Handler OnBeginSession;
    Handler OnEndSession;
    HandlerOf<std::string> OnWriteLn;
    HandlerOf<InternalErrorInfo> OnInternalError;
    HandlerOf<ExternalErrorInfo> OnExternalError;

    HandlerOf<FileStart> OnStartSendingFile;
    OutcomeHandler OnSendingStarted;
    OutcomeHandler OnEndSendingFile;
    HandlerOf<FileStart> OnStartReceivingFile;
    OutcomeHandler OnReceivingStarted;
    OutcomeHandler OnEndReceivingFile;
    std::function<void(std::int64_t bytes)> OnTransmission;

    HandlerOf<ReceiptInfo> OnSendingEERP;
    HandlerOf<ReceiptInfo> OnReceivingEERP;
    HandlerOf<ReceiptInfo> OnSendingNERP;
    HandlerOf<ReceiptInfo> OnReceivingNERP;
    HandlerOf<TFileInfoList> OnPostProcFinished; ///< with all files that the connection has received

    HandlerOf<ListenStateInfo> OnListenStateChange;
    HandlerOf<JobsJoinedInfo> OnJobsJoined;
    std::function<void(const TJobInfo&, TJobListAction)> OnJobChanged;
    HandlerOf<TSWMessageData> OnSysWatchSync;
    HandlerOf<InterfaceErrorInfo> OnInterfaceError;
    HandlerOf<std::any> OnPostUserMessage;
    std::function<void(TShutdownReasons)> OnShutdown;
    Handler OnRegistrationLoaded;
    Handler OnOptionsChange;
    Handler OnTimer; ///< about once a second, until it has thrown ten times
};

/// The handlers of a screen that also shows the replayed protocol.
struct TScreenEvents : TRegisterModule {
    std::function<void(const std::string& keyCode, TGPID jobId)> OnDeleteJobEntry;
    Handler OnBeginRead;
    Handler OnEndRead;
};

} // namespace qx5
