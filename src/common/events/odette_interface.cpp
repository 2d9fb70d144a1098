/*
 * Turns the engine's calls into queued closures and runs them later on the main thread. A public
 * method packs its arguments into a closure and passes it to `Post`; `WakeLocked` asks the main
 * loop for a turn, `ProcessMessages` takes messages from the queue, and `Deliver` sets `context_`
 * before the closure updates the connection's record and calls the modules. `mutex_` guards the
 * queue, the module list and the progress slots, and is not held while handlers run. The
 * connection records and `context_` need no lock, because closures touch them only during
 * delivery. A record exists from the delivery of `BeginConnection` until the connection is closed
 * and its announced post-processing reports are in.
 */
#include "common/events/odette_interface.h"

#include "common/oplog/sys_watch.h"
#include "platform/clock.h"
#include "platform/main_loop.h"
#include "platform/scope_exit.h"
#include "platform/services.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum EngineEvent;

// The limit lets the main loop do other work between turns: 25 waiting events take three turns of
// 10, 10 and 5.
constexpr int kEventsPerTurn = 10;
// The count is not reset by a success, so ten failures in total end a module's timer calls; its
// other handlers go on being called.
constexpr int kMaxTimerFailures = 10;

/// The file that a receipt is about. An EERP that we send is about a file that came in.
TFileInfo FileOf(const ReceiptInfo& receipt, EngineEvent event, const PartnerParams& partner) {
    const bool sending = event == ms_SendEERP || event == ms_SendNERP;
    return {.direction = sending ? TFileDirection::fdIncoming : TFileDirection::fdOutgoing,
            .name = receipt.fileName,
            .vName = receipt.virtName,
            .dateTime = receipt.dateTime,
            .size = receipt.size,
            .fileId = receipt.fileId,
            .partnerKey = partner.keyCode,
            .partnerDesc = partner.name};
}

} // namespace

TOdetteInterface& OdetteInterface() {
    return Service<TOdetteInterface>();
}

// Modules

ModuleRegistration TOdetteInterface::RegisterModule(TRegisterModule module) {
    // The module's entry and the returned subscription share this gate. Releasing a registration
    // therefore needs no access to `modules_`: the next call of `Modules` finds the gate closed
    // and drops the entry.
    const auto gate = std::make_shared<CallGate>();
    const std::lock_guard lock(mutex_);
    const ModuleId id{++lastModule_};
    // `upper_bound` gives the place behind modules of equal priority, which keeps their order of
    // arrival. With priorities 10, 20, 20, a new 10 goes to index 1 and a new 20 to the end.
    const auto place =
        std::ranges::upper_bound(modules_, module.prio, {}, [](const auto& m) { return m->handlers.prio; });
    modules_.insert(place, std::make_shared<Module>(Module{id, std::move(module), gate}));
    return {id, Subscription(gate)};
}

// Returns a copy, so callers iterate without the lock and a handler may register or release
// modules meanwhile. A module registered during an event is first called for the next one.
std::vector<std::shared_ptr<TOdetteInterface::Module>> TOdetteInterface::Modules() {
    // Released modules are destroyed after the lock is given up: what their handlers own may post events.
    std::vector<std::shared_ptr<Module>> before;
    const std::lock_guard lock(mutex_);
    before = modules_;
    std::erase_if(modules_, [](const auto& module) { return module->gate->IsClosed(); });
    return modules_;
}

// Modules that left this handler empty are skipped. The arguments are handed to one module after
// another by const reference, so the modules see the same objects.
template <typename Handler, typename... Args>
void TOdetteInterface::CallModules(Handler TRegisterModule::*handler, const Args&... args) {
    for (const auto& module : Modules())
        if (const Handler& call = module->handlers.*handler)
            CallModule(*module, [&] { call(args...); });
}

// Returns false if the handler threw a `std::exception`. The report is queued rather than
// delivered here, so the remaining modules get the current event first. Key code and event are
// read now, because `context_` will describe another event by the time the report is delivered.
bool TOdetteInterface::CallModule(const Module& module, const std::function<void()>& call) {
    context_.module = module.id;
    try {
        module.gate->Pass(call);
        return true;
    } catch (const std::exception& error) {
        // A failure to report a failure would otherwise go round for ever.
        if (context_.event != ms_InterfaceError)
            PostCall(ms_InterfaceError, kNoConnection, &TRegisterModule::OnInterfaceError,
                     InterfaceErrorInfo{Describe(error), GetKeyCode(), context_.event, {}, module.handlers.name});
        return false;
    }
}

// The queue

thread_local TOdetteInterface::Held* TOdetteInterface::threadHeld_ = nullptr;

// On a thread with a hold on this bus the message goes to the hold's own list, which needs no
// lock. The time is taken here in both cases, so handlers see when an event was posted and not
// when it was delivered.
void TOdetteInterface::Post(EngineEvent event, ConnectionId id, std::function<void()> deliver) {
    if (Held* held = threadHeld_; held && held->bus == this) {
        held->messages.push_back({event, id, Now(), std::move(deliver)});
        return;
    }
    const std::lock_guard lock(mutex_);
    // Ends the merging of progress reports at this event. If 4096 bytes are queued, then the end
    // of the file, then 512 bytes of the next file, the 512 must form a new message; otherwise it
    // would overwrite the 4096 ahead of the end event.
    queuedProgress_.erase(id);
    PostLocked(event, id, std::move(deliver));
}

// The caller holds `mutex_`. The messages keep their times and share one wake-up. The hold itself
// stays in force with an empty list, so `TransmissionStatus` can flush it midway.
void TOdetteInterface::QueueHeldLocked() {
    Held* held = threadHeld_;
    if (!held || held->bus != this || held->messages.empty())
        return;
    for (InternalMessage& message : held->messages) {
        queuedProgress_.erase(message.connection);
        queue_.push_back(std::move(message));
    }
    held->messages.clear();
    WakeLocked();
}

// A hold that finds another on its thread, even one for a different bus, leaves `held_` empty and
// does nothing. The thread-local pointer refers to a member of this object, so the hold must end
// on the thread that created it.
TOdetteInterface::Hold::Hold(TOdetteInterface& bus) : bus_(bus) {
    if (threadHeld_)
        return;
    held_.emplace(Held{&bus, {}});
    threadHeld_ = &*held_;
}

TOdetteInterface::Hold::~Hold() {
    // After an explicit `Release`, or for an inert hold, this does nothing. The handler below
    // clears the pointer because `held_` is about to be destroyed and later posts would write to
    // it.
    try {
        Release();
    } catch (const std::exception&) {
        // Only memory can run out here: the reports held are lost, and nothing else.
        threadHeld_ = nullptr;
    }
}

void TOdetteInterface::Hold::Release() {
    if (!held_)
        return;
    {
        const std::lock_guard lock(bus_.mutex_);
        bus_.QueueHeldLocked();
    }
    // Cleared only after queueing, since `QueueHeldLocked` finds the messages through this
    // pointer, and before `held_` is reset, so that it does not dangle.
    threadHeld_ = nullptr;
    held_.reset();
}

// The caller holds `mutex_`. Unlike `Post` it leaves `queuedProgress_` alone, because
// `TransmissionStatus` has just entered its own slot there.
void TOdetteInterface::PostLocked(EngineEvent event, ConnectionId id, std::function<void()> deliver) {
    queue_.push_back({event, id, Now(), std::move(deliver)});
    WakeLocked();
}

// The arguments are taken by value and moved into the closure, so they outlive the caller. Which
// modules are called is decided at delivery, not at posting.
template <typename Handler, typename... Args>
void TOdetteInterface::PostCall(EngineEvent event, ConnectionId id, Handler TRegisterModule::*handler, Args... args) {
    Post(event, id, [this, handler, ... args = std::move(args)] { CallModules(handler, args...); });
}

// The caller holds `mutex_`. At most one wake-up is outstanding: a hundred posts before the main
// loop's next turn cost it one task. The empty test comes first so that the flag is not set
// without a task to clear it.
void TOdetteInterface::WakeLocked() {
    if (queue_.empty() || std::exchange(wakeUpPosted_, true))
        return;
    MainThread().Post([this] {
        {
            // The flag is cleared before processing, so that events posted from now on can ask for
            // another turn. The lock must end with this block, as `ProcessMessages` takes the same
            // non-recursive mutex.
            const std::lock_guard lock(mutex_);
            wakeUpPosted_ = false;
        }
        ProcessMessages();
    });
}

std::optional<TOdetteInterface::InternalMessage> TOdetteInterface::TakeMessage() {
    const std::lock_guard lock(mutex_);
    if (queue_.empty())
        return std::nullopt;
    InternalMessage message = std::move(queue_.front());
    queue_.pop_front();
    // From here the main thread reads the progress value without the lock. Dropping the slot makes
    // the next `TransmissionStatus` create a new value instead of writing to this one.
    if (message.event == ms_Transmission)
        queuedProgress_.erase(message.connection);
    return message;
}

void TOdetteInterface::ProcessMessages(bool force) {
    // A handler that gets here again returns at once, which keeps events in order and prevents one
    // from being delivered inside another.
    if (std::exchange(delivering_, true))
        return;
    // Runs however the loop ends. Events left over by the limit, or whose wake-up came during a
    // nested call and did nothing, get a new wake-up here.
    const ScopeExit done([this] {
        delivering_ = false;
        const std::lock_guard lock(mutex_);
        WakeLocked();
    });
    // A forced run ends only when the queue is empty, so it also delivers what handlers post while
    // it runs.
    for (int count = 0; force || count < kEventsPerTurn; ++count) {
        const auto message = TakeMessage();
        if (!message)
            break;
        Deliver(*message);
    }
}

/// Timer and option handlers may be interrupted by events, and events by changed options: each gets its context back.
void TOdetteInterface::Deliver(const InternalMessage& message) {
    // The iterator stays valid through delivery: map insertions do not disturb it, and what can
    // nest inside a queued event is an option change, which has no connection. For
    // `ms_BeginConnection` nothing is found yet, and the closure sets the context's connection
    // itself.
    const auto found = connections_.find(message.connection);
    ConnectionRecord* connection = found == connections_.end() ? nullptr : &found->second;
    EventContext outer = std::exchange(context_, {message.event, message.time, connection});
    const ScopeExit restore([&] { context_ = std::move(outer); });

    message.deliver();
    // Checked after the handlers, so they can still use the record. With one report announced,
    // `ConnectionClosed` leaves the count at 1 and the record in place; `PostProcFinished` brings
    // it to 0 and the record goes once its handlers are done.
    if (connection && connection->closed && connection->expectedPostProcs == 0)
        connections_.erase(found);
}

// Bypasses the queue, and a tick that falls into a running delivery is dropped rather than made up
// for.
void TOdetteInterface::TimerEvent() {
    if (delivering_)
        return;
    Deliver({ms_Timer, kNoConnection, Now(), [this] {
                 for (const auto& module : Modules())
                     if (module->handlers.OnTimer && module->timerFailures < kMaxTimerFailures &&
                         !CallModule(*module, module->handlers.OnTimer))
                         ++module->timerFailures;
             }});
}

// Connections

ConnectionId TOdetteInterface::BeginConnection(TOFTPParams params) {
    // The id is given out at once on the calling thread, starting at 1, while the record is made
    // only at delivery. The caller can post further events under the id straight away, since they
    // queue up behind this one.
    const ConnectionId id{++lastConnection_};
    Post(ms_BeginConnection, id, [this, id, params = std::move(params)] {
        context_.connection = &connections_.emplace(id, ConnectionRecord{id, params}).first->second;
        CallModules(&TRegisterModule::OnBeginConnection,
                    ConnectionBegin{params.incomingCall, params.partnerNum, params.l3Type, params.ownNum});
    });
    return id;
}

void TOdetteInterface::SetParams(ConnectionId id, PartnerParams partner) {
    // No module is told. The change goes through the queue so that events posted before it still
    // see the old partner.
    Post(ms_SetParams, id, [this, partner = std::move(partner)] {
        if (context_.connection)
            context_.connection->params.SetParams(partner);
    });
}

void TOdetteInterface::BeginSession(ConnectionId id) {
    if (id > kNoConnection)
        PostCall(ms_BeginSession, id, &TRegisterModule::OnBeginSession);
}

void TOdetteInterface::EndSession(ConnectionId id) {
    if (id > kNoConnection)
        PostCall(ms_EndSession, id, &TRegisterModule::OnEndSession);
}

void TOdetteInterface::ConnectionClosed(ConnectionId id, bool success) {
    Post(ms_EndConnection, id, [this, success] {
        // A repeated close is ignored and the first result stands; the record may still be there,
        // waiting for post-processing.
        if (!context_.connection || std::exchange(context_.connection->closed, true))
            return;
        context_.connection->success = success;
        CallModules(&TRegisterModule::OnEndConnection);
    });
}

void TOdetteInterface::ExpectPostProc(ConnectionId id) {
    Post(ms_ExpectPostProc, id, [this] {
        if (context_.connection)
            ++context_.connection->expectedPostProcs;
    });
}

void TOdetteInterface::PostProcFinished(ConnectionId id, bool success) {
    Post(ms_PostProcFinished, id, [this, success] {
        ConnectionRecord* connection = context_.connection;
        // A report that was not announced must not push the count below 0, because `Deliver`
        // removes a closed record only at exactly 0. A failed report counts here too, although the
        // modules are not told of it.
        if (connection && connection->expectedPostProcs > 0)
            --connection->expectedPostProcs;
        if (success)
            CallModules(&TRegisterModule::OnPostProcFinished, connection ? connection->receivedFiles : TFileInfoList{});
    });
}

void TOdetteInterface::ScreenWriteLn(ConnectionId id, std::string text) {
    PostCall(ms_WriteLn, id, &TRegisterModule::OnWriteLn, std::move(text));
}

// Shares the `OnWriteLn` handler with screen lines; only the event number in the context tells the
// two apart.
void TOdetteInterface::ChargingUnits(ConnectionId id, std::string units) {
    PostCall(ms_ChargingUnits, id, &TRegisterModule::OnWriteLn, std::move(units));
}

void TOdetteInterface::DebugOut(ConnectionId id, std::string text) {
    // The level is tested when the line is posted, so a later change does not affect lines already
    // queued.
    if (SysWatch().MLevel() > 0)
        ScreenWriteLn(id, std::move(text));
}

void TOdetteInterface::InternalError(ConnectionId id, ReportParts parts, ErrorClass errorClass, InternalErrors code,
                                     int number, TGPID fileId) {
    PostCall(ms_InternalError, id, &TRegisterModule::OnInternalError,
             InternalErrorInfo{std::move(parts), errorClass, code, number, fileId});
}

void TOdetteInterface::ExternalError(ConnectionId id, std::string text, AbortReason reason, int number,
                                     std::string specifier) {
    PostCall(ms_ExternalError, id, &TRegisterModule::OnExternalError,
             ExternalErrorInfo{std::move(text), reason, number, std::move(specifier)});
}

// Files

void TOdetteInterface::PostFileStart(EngineEvent event, ConnectionId id,
                                     TRegisterModule::HandlerOf<FileStart> TRegisterModule::*handler, TFileInfo file,
                                     int blockSize) {
    // The file becomes the connection's current one before the handlers run, and the later accept
    // and end events amend that copy. Without a record the modules are still called.
    Post(event, id, [this, handler, file = std::move(file), blockSize] {
        if (context_.connection)
            context_.connection->file = file;
        CallModules(handler, FileStart{file.name, file.vName, file.description, file.sfidDest, file.sfidOrig, blockSize,
                                       file.size});
    });
}

void TOdetteInterface::PostOutcome(EngineEvent event, ConnectionId id,
                                   TRegisterModule::OutcomeHandler TRegisterModule::*handler, bool success,
                                   std::string description, int reasonCode) {
    Post(event, id, [=, this, description = std::move(description)] {
        // An empty description keeps the one set earlier, usually by the file's start.
        if (context_.connection && !description.empty())
            context_.connection->file.description = description;
        CallModules(handler, success, reasonCode);
    });
}

void TOdetteInterface::StartSendingFile(ConnectionId id, TFileInfo file, int blockSize) {
    file.direction = TFileDirection::fdOutgoing;
    PostFileStart(ms_StartSend, id, &TRegisterModule::OnStartSendingFile, std::move(file), blockSize);
}

void TOdetteInterface::AcceptSendingFile(ConnectionId id, bool accepted, std::string description, int reasonCode) {
    PostOutcome(ms_AcceptSend, id, &TRegisterModule::OnSendingStarted, accepted, std::move(description), reasonCode);
}

void TOdetteInterface::EndSendingFile(ConnectionId id, bool success, std::string description, int reasonCode) {
    PostOutcome(ms_EndSend, id, &TRegisterModule::OnEndSendingFile, success, std::move(description), reasonCode);
}

void TOdetteInterface::StartReceivingFile(ConnectionId id, TFileInfo file, int fileFlags, int blockSize) {
    file.direction = TFileDirection::fdIncoming;
    file.fileFlags = fileFlags;
    PostFileStart(ms_StartReceive, id, &TRegisterModule::OnStartReceivingFile, std::move(file), blockSize);
}

void TOdetteInterface::AcceptReceivingFile(ConnectionId id, bool accepted, std::string description, int reasonCode) {
    PostOutcome(ms_AcceptReceive, id, &TRegisterModule::OnReceivingStarted, accepted, std::move(description),
                reasonCode);
}

void TOdetteInterface::EndReceivingFile(ConnectionId id, bool success, std::string description, std::int64_t bytes,
                                        int reasonCode) {
    Post(ms_EndReceive, id, [=, this, description = std::move(description)] {
        if (ConnectionRecord* connection = context_.connection) {
            // Description and size must be set before the file is copied into `receivedFiles`. A
            // file announced with 1000 bytes that ends successfully with 980 is listed with 980; a
            // failed one is not listed.
            if (!description.empty())
                connection->file.description = description;
            if (success) {
                connection->file.size = bytes;
                connection->receivedFiles.push_back(connection->file);
            }
        }
        CallModules(&TRegisterModule::OnEndReceivingFile, success, reasonCode);
    });
}

// The map and the queued closure share one value. Reports of 1000, 2000 and 3000 bytes before the
// main loop's turn give a single event with 3000.
void TOdetteInterface::TransmissionStatus(ConnectionId id, std::int64_t bytes) {
    const std::lock_guard lock(mutex_);
    // Progress does not wait in a hold, so what was held before it must be queued first or it
    // would be overtaken. This also drops the old slot, so the report lands behind those events.
    QueueHeldLocked();
    auto& queued = queuedProgress_[id];
    if (!queued) {
        queued = std::make_shared<std::int64_t>();
        PostLocked(ms_Transmission, id, [this, queued] { CallModules(&TRegisterModule::OnTransmission, *queued); });
    }
    *queued = bytes;
}

// Receipts

void TOdetteInterface::PostReceipt(EngineEvent event, ConnectionId id,
                                   TRegisterModule::HandlerOf<ReceiptInfo> TRegisterModule::*handler,
                                   ReceiptInfo receipt, Path outFolder) {
    // File and folder go into `context_`, which `Deliver` restores afterwards, so they are
    // available during this event only. The connection's current file is left untouched.
    Post(event, id, [this, event, handler, receipt = std::move(receipt), outFolder = std::move(outFolder)] {
        context_.receiptFile =
            FileOf(receipt, event, context_.connection ? context_.connection->params.partner : PartnerParams{});
        context_.outFolder = outFolder;
        CallModules(handler, receipt);
    });
}

void TOdetteInterface::SendingEERP(ConnectionId id, ReceiptInfo receipt) {
    PostReceipt(ms_SendEERP, id, &TRegisterModule::OnSendingEERP, std::move(receipt), {});
}

void TOdetteInterface::ReceivingEERP(ConnectionId id, ReceiptInfo receipt, Path outFolder) {
    PostReceipt(ms_ReceiveEERP, id, &TRegisterModule::OnReceivingEERP, std::move(receipt), std::move(outFolder));
}

void TOdetteInterface::SendingNERP(ConnectionId id, ReceiptInfo receipt) {
    PostReceipt(ms_SendNERP, id, &TRegisterModule::OnSendingNERP, std::move(receipt), {});
}

void TOdetteInterface::ReceivingNERP(ConnectionId id, ReceiptInfo receipt, Path outFolder) {
    PostReceipt(ms_ReceiveNERP, id, &TRegisterModule::OnReceivingNERP, std::move(receipt), std::move(outFolder));
}

// Events without a connection

void TOdetteInterface::ListenStateChanged(TL3Type type, TListenState state, std::string text, int errorCode, int port) {
    PostCall(ms_ListenStateChange, kNoConnection, &TRegisterModule::OnListenStateChange,
             ListenStateInfo{type, state, std::move(text), errorCode, port});
}

void TOdetteInterface::JoinJobs(std::string keyCode, TGPID newId, TGPID oldId) {
    PostCall(ms_JobsJoined, kNoConnection, &TRegisterModule::OnJobsJoined,
             JobsJoinedInfo{std::move(keyCode), newId, oldId});
}

void TOdetteInterface::JobChanged(TJobInfo job, TJobListAction action) {
    PostCall(ms_JobChanged, kNoConnection, &TRegisterModule::OnJobChanged, std::move(job), action);
}

void TOdetteInterface::SysWatchSync(TSWMessageData message) {
    PostCall(ms_SysWatchSync, kNoConnection, &TRegisterModule::OnSysWatchSync, std::move(message));
}

void TOdetteInterface::PostUserMessage(ModuleId id, std::any object) {
    // Ids are not reused, so a message for a module released in the meantime reaches nobody.
    Post(ms_UserMessage, kNoConnection, [this, id, object = std::move(object)] {
        for (const auto& module : Modules())
            if (module->id == id && module->handlers.OnPostUserMessage)
                CallModule(*module, [&] { module->handlers.OnPostUserMessage(object); });
    });
}

void TOdetteInterface::RegistrationLoaded() {
    PostCall(ms_RegistrationLoaded, kNoConnection, &TRegisterModule::OnRegistrationLoaded);
}

void TOdetteInterface::ShutdownProgram(TShutdownReasons reason) {
    PostCall(ms_Shutdown, kNoConnection, &TRegisterModule::OnShutdown, reason);
}

// On the main thread the handlers have run by the time this returns. The event overtakes
// everything queued or held and may interrupt a running handler, whose context `Deliver` then puts
// back.
void TOdetteInterface::OptionsChanged() {
    const auto deliver = [this] { CallModules(&TRegisterModule::OnOptionsChange); };
    if (MainThread().IsMainThread())
        Deliver({ms_OptionsChanged, kNoConnection, Now(), deliver});
    else
        Post(ms_OptionsChanged, kNoConnection, deliver);
}

} // namespace qx5
