#pragma once

#include "common/events/current_transmission.h"
#include "common/events/register_module.h"
#include "common/subscription.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace qx5 {

/// Keeps a module registered until it goes out of scope, as a `Subscription` does.
class [[nodiscard]] ModuleRegistration {
public:
    ModuleRegistration() = default;
    ModuleRegistration(ModuleId id, Subscription subscription) : id_(id), subscription_(std::move(subscription)) {}

    ModuleId Id() const { return subscription_ ? id_ : kNoModule; }
    void ReleaseModule() { subscription_.Cancel(); }

private:
    ModuleId id_ = kNoModule;
    Subscription subscription_;
};

/// The engine's event bus. Any thread posts events and goes on at once; the main loop delivers them, in order, to
/// the handlers of every module. A handler that throws is reported through `OnInterfaceError` and stops nobody else.
class TOdetteInterface : public CurrentTransmission {
public:
    class Hold;

    TOdetteInterface() = default;
    TOdetteInterface(const TOdetteInterface&) = delete;
    TOdetteInterface& operator=(const TOdetteInterface&) = delete;

    /// Modules are called by priority, then in the order of their arrival.
    ModuleRegistration RegisterModule(TRegisterModule module);

    /// Delivers ten events, or all when forced; nothing when called from a handler. The main loop does this by itself
    /// while events remain, so only a stop, or a test, needs to. Main thread only.
    void ProcessMessages(bool force = false);
    /// Calls every module's `OnTimer`, unless events are being delivered. Main thread only.
    void TimerEvent();

    // Connections

    ConnectionId BeginConnection(TOFTPParams params);
    /// Names the partner of a connection that has begun.
    void SetParams(ConnectionId id, PartnerParams partner);
    void BeginSession(ConnectionId id);
    void EndSession(ConnectionId id);
    void ConnectionClosed(ConnectionId id, bool success);
    /// Announces one `PostProcFinished`. Post it before `ConnectionClosed` whenever the report may come after that:
    /// it keeps the connection's record, with its received files and user objects, until then.
    void ExpectPostProc(ConnectionId id);
    /// Reaches the modules only on success.
    void PostProcFinished(ConnectionId id, bool success);

    void ScreenWriteLn(ConnectionId id, std::string text);
    /// A screen line only while the debug log is on.
    void DebugOut(ConnectionId id, std::string text);
    /// The charging units of an ISDN call, as a line of the connection's screens.
    void ChargingUnits(ConnectionId id, std::string units);
    void InternalError(ConnectionId id, ReportParts parts, ErrorClass errorClass,
                       InternalErrors code = InternalErrors::NoError, int number = 0, TGPID fileId = 0);
    void ExternalError(ConnectionId id, std::string text, AbortReason reason, int number = 0,
                       std::string specifier = {});
    /// A line's own failure: it arrives as `netError` (socket) or `illegalParameter` (TLS).
    void ExternalError(ConnectionId id, std::string text, TErrorType type, int number = 0) {
        ExternalError(id, std::move(text), static_cast<AbortReason>(type), number);
    }

    // Files. A description that is not empty replaces the current file's.

    void StartSendingFile(ConnectionId id, TFileInfo file, int blockSize);
    void AcceptSendingFile(ConnectionId id, bool accepted, std::string description = {}, int reasonCode = 0);
    void EndSendingFile(ConnectionId id, bool success, std::string description = {}, int reasonCode = 0);
    void StartReceivingFile(ConnectionId id, TFileInfo file, int fileFlags, int blockSize);
    void AcceptReceivingFile(ConnectionId id, bool accepted, std::string description = {}, int reasonCode = 0);
    /// On success `bytes` becomes the file's size, and the file joins the connection's received files.
    void EndReceivingFile(ConnectionId id, bool success, std::string description, std::int64_t bytes,
                          int reasonCode = 0);
    /// Cheap enough for every block: a report that still waits in the queue is replaced.
    void TransmissionStatus(ConnectionId id, std::int64_t bytes);

    // Receipts. `outFolder` is what `GetDirectoryOut` gives during the event.

    void SendingEERP(ConnectionId id, ReceiptInfo receipt);
    void ReceivingEERP(ConnectionId id, ReceiptInfo receipt, Path outFolder = {});
    void SendingNERP(ConnectionId id, ReceiptInfo receipt);
    void ReceivingNERP(ConnectionId id, ReceiptInfo receipt, Path outFolder = {});

    // Events without a connection

    void ListenStateChanged(TL3Type type, TListenState state, std::string text, int errorCode, int port);
    void JoinJobs(std::string keyCode, TGPID newId, TGPID oldId);
    void JobChanged(TJobInfo job, TJobListAction action);
    void SysWatchSync(TSWMessageData message);
    /// For that one module.
    void PostUserMessage(ModuleId module, std::any object);
    void RegistrationLoaded();
    /// Asks for an orderly stop.
    void ShutdownProgram(TShutdownReasons reason);
    /// Delivered at once on the main thread, and queued from any other.
    void OptionsChanged();

private:
    struct Module {
        ModuleId id;
        TRegisterModule handlers;
        std::shared_ptr<CallGate> gate;
        int timerFailures = 0;
    };
    struct InternalMessage {
        EngineEvent event;
        ConnectionId connection;
        DateTime time;
        std::function<void()> deliver;
    };

    /// What a `Hold` keeps back on its thread.
    struct Held {
        TOdetteInterface* bus;
        std::vector<InternalMessage> messages;
    };

    void Post(EngineEvent event, ConnectionId id, std::function<void()> deliver);
    /// Queues what this thread's hold keeps back, if any.
    void QueueHeldLocked();
    void PostLocked(EngineEvent event, ConnectionId id, std::function<void()> deliver);
    template <typename Handler, typename... Args>
    void PostCall(EngineEvent event, ConnectionId id, Handler TRegisterModule::*handler, Args... args);
    void PostOutcome(EngineEvent event, ConnectionId id, TRegisterModule::OutcomeHandler TRegisterModule::*handler,
                     bool success, std::string description, int reasonCode);
    void PostFileStart(EngineEvent event, ConnectionId id,
                       TRegisterModule::HandlerOf<FileStart> TRegisterModule::*handler, TFileInfo file, int blockSize);
    void PostReceipt(EngineEvent event, ConnectionId id,
                     TRegisterModule::HandlerOf<ReceiptInfo> TRegisterModule::*handler, ReceiptInfo receipt,
                     Path outFolder);
    void WakeLocked();
    std::optional<InternalMessage> TakeMessage();
    void Deliver(const InternalMessage& message);
    template <typename Handler, typename... Args>
    void CallModules(Handler TRegisterModule::*handler, const Args&... args);
    bool CallModule(const Module& module, const std::function<void()>& call);
    std::vector<std::shared_ptr<Module>> Modules();

    static thread_local Held* threadHeld_; ///< what this thread's hold keeps back; none without one
    std::atomic<int> lastConnection_ = 0;

    std::mutex mutex_;
    std::deque<InternalMessage> queue_;
    std::map<ConnectionId, std::shared_ptr<std::int64_t>> queuedProgress_; ///< where it is the connection's last event
    std::vector<std::shared_ptr<Module>> modules_;
    int lastModule_ = 0;
    bool wakeUpPosted_ = false;

    // Main thread only
    std::map<ConnectionId, ConnectionRecord> connections_;
    bool delivering_ = false;
};

/// Keeps back the events that its thread posts until it is released or ends; they then reach the queue together, in
/// their order and each with the time it was posted. A step that must answer the partner soon posts its reports
/// without the bus's lock and the main loop's wake-up, which follow once the answer is out. Within a hold another is
/// inert; a connection's progress report queues what is held before it.
class [[nodiscard]] TOdetteInterface::Hold {
public:
    explicit Hold(TOdetteInterface& bus);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    /// Queues what is held; what this thread posts from now on goes at once.
    void Release();

private:
    TOdetteInterface& bus_;
    std::optional<Held> held_; ///< none when inert or released
};

TOdetteInterface& OdetteInterface();

} // namespace qx5
