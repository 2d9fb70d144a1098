/*
 * Packs engine events into TSimpleParams with numbered slots and passes them on to the screens.
 * Handlers builds the callbacks; but for the two read markers they end in Send, which adds the ids
 * and the time from Origin. Send then delivers the event or, while events are held, queues it for
 * ReleaseEvents. The order of the values in each callback fixes their slots, so it must agree with
 * what TOdetteInterfaceClient reads.
 */
#include "common/screens/interface_server.h"

#include <utility>

namespace qx5 {
namespace {

using enum EngineEvent;

// Fills slot 2 in events whose own numbers begin at slot 3, so that the later ones keep their
// places.
constexpr std::int64_t kUnused = 0;

std::int64_t Number(auto value) {
    return static_cast<std::int64_t>(value);
}

} // namespace

EventOrigin CurrentEventOrigin() {
    const TOdetteInterface& engine = OdetteInterface();
    return {static_cast<int>(engine.GetInternalID()), engine.GetJobID(), engine.GetKeyCode(),
            engine.GetFile_PartnerKey(), engine.InterfaceNow()};
}

TOdetteInterfaceServer::TOdetteInterfaceServer(std::string_view moduleName, bool useInterface)
    : scrModID_(iSysAction().AddModule(std::string(moduleName), *this)) {
    // The module's id is already set at this point; the handlers need it as soon as the engine
    // calls them.
    if (useInterface)
        engineModule_ = OdetteInterface().RegisterModule(Handlers());
}

void TOdetteInterfaceServer::Send(EngineEvent event, const Slots& slots, std::optional<TGPID> jobId) {
    const EventOrigin origin = Origin();
    TSimpleParams params(scrModID_, static_cast<int>(event));
    // An event given a job id of its own belongs to no connection, so slot 0 is 0. When job 7 is
    // joined into job 9, slots 0 to 2 hold 0, 7 and 9.
    params.SetIntParam(0, jobId ? 0 : origin.connection);
    params.SetIntParam(1, jobId.value_or(origin.jobId));
    for (std::size_t i = 0; i < slots.ints.size(); ++i)
        params.SetIntParam(i + 2, slots.ints[i]);
    // A single string is set with SetStrParam and read with GetStrParam, while several have
    // numbered places. Giving an event a second string therefore changes how the client must read
    // the first.
    if (slots.strs.size() == 1)
        params.SetStrParam(slots.strs.front());
    else
        for (std::size_t i = 0; i < slots.strs.size(); ++i)
            params.SetStrsParams(i, slots.strs[i]);
    // A receipt brings the time of its file, which takes precedence over that of the engine event.
    params.timeStamp = slots.fileTime.value_or(origin.time);
    // The screen is stored with the event, so a later change of connID_ does not redirect what is
    // already waiting.
    if (holding_)
        held_.emplace_back(std::move(params), connID_);
    else
        iSysEvent().DoEvent(params, connID_);
}

void TOdetteInterfaceServer::ReleaseEvents() {
    // Cleared before the delivery, so an event sent by a receiver meanwhile goes out at once,
    // ahead of those still waiting. The queue is moved out first, so the loop runs over a list
    // that nobody else changes.
    holding_ = false;
    for (auto& [params, screen] : std::exchange(held_, {}))
        iSysEvent().DoEvent(params, screen);
}

// The callbacks capture this server, so they must not be called after it is gone.
TScreenEvents TOdetteInterfaceServer::Handlers() {
    TScreenEvents h;
    h.name = "Visual Interface";
    AddConnectionHandlers(h);
    AddFileHandlers(h);
    // The values land in slots 3 to 6: error code, l3Type, port and state.
    h.OnListenStateChange = [this](const ListenStateInfo& e) {
        Send(ms_ListenStateChange, {{kUnused, e.errorCode, Number(e.l3Type), e.port, Number(e.state)}, {e.reasonText}});
    };
    h.OnJobsJoined = [this](const JobsJoinedInfo& e) { Send(ms_JobsJoined, {{e.newId}, {e.keyCode}}, e.oldId); };
    h.OnInterfaceError = [this](const InterfaceErrorInfo& e) {
        Send(ms_InterfaceError, {{kUnused, Number(e.event)}, {e.error, e.partner, e.module, e.stack}});
    };
    h.OnDeleteJobEntry = [this](const std::string& keyCode, TGPID id) { Send(ms_DeleteJobEntry, {{}, {keyCode}}, id); };
    // The read markers bypass Send: they carry no ids, and HoldEvents does not delay them.
    h.OnBeginRead = [this] { iSysEvent().SimpleEvent(scrModID_, static_cast<int>(ms_BeginRead)); };
    h.OnEndRead = [this] { iSysEvent().SimpleEvent(scrModID_, static_cast<int>(ms_EndRead)); };
    return h;
}

void TOdetteInterfaceServer::AddConnectionHandlers(TScreenEvents& h) {
    h.OnBeginConnection = [this](const ConnectionBegin& e) {
        // The flag becomes 1 or 0 in slot 2. Origin is asked when the callback runs, not when it
        // is built, so the key code is that of the current event.
        Send(ms_BeginConnection, {{e.incoming, Number(e.l3Type)}, {e.partnerNum, e.ownNum, Origin().keyCode}});
    };
    h.OnEndConnection = [this] { Send(ms_EndConnection); };
    h.OnBeginSession = [this] { Send(ms_BeginSession, {{}, {Origin().keyCode}}); };
    h.OnEndSession = [this] { Send(ms_EndSession); };
    h.OnWriteLn = [this](const std::string& text) { Send(ms_WriteLn, {{}, {text}}); };
    h.OnInternalError = [this](const InternalErrorInfo& e) {
        Send(ms_InternalError,
             {{kUnused, e.number, Number(e.errorClass), Number(e.code), e.fileId}, {e.parts.Joined()}});
    };
    h.OnExternalError = [this](const ExternalErrorInfo& e) {
        Send(ms_ExternalError, {{kUnused, e.number, Number(e.reason)}, {e.text, e.specifier}});
    };
}

void TOdetteInterfaceServer::AddFileHandlers(TScreenEvents& h) {
    const auto outcome = [this](EngineEvent event) {
        // The inner callback copies the event's number and the server's pointer, because the outer
        // lambda ends with this method.
        return [this, event](bool success, int errorNum) { Send(event, {{kUnused, success, errorNum}}); };
    };
    const auto receipt = [this](EngineEvent event) {
        return [this, event](const ReceiptInfo& e) {
            Send(event, {{kUnused, e.size, e.reason}, {e.fileName, e.virtName, e.reasonText}, e.dateTime});
        };
    };
    const auto start = [this](EngineEvent event) {
        return [this, event](const FileStart& e) {
            // The key code comes last, as string 5; the client stores it only when a reception
            // starts.
            Send(event, {{kUnused, e.size, e.blockSize},
                         {e.fileName, e.virtName, e.sfidOrig, e.sfidDest, e.description, Origin().fileKeyCode}});
        };
    };
    h.OnStartSendingFile = start(ms_StartSend);
    h.OnSendingStarted = outcome(ms_AcceptSend);
    h.OnEndSendingFile = outcome(ms_EndSend);
    h.OnStartReceivingFile = start(ms_StartReceive);
    h.OnReceivingStarted = outcome(ms_AcceptReceive);
    h.OnEndReceivingFile = outcome(ms_EndReceive);
    h.OnTransmission = [this](std::int64_t bytes) { Send(ms_Transmission, {{kUnused, bytes}}); };
    h.OnSendingEERP = receipt(ms_SendEERP);
    h.OnReceivingEERP = receipt(ms_ReceiveEERP);
    h.OnSendingNERP = receipt(ms_SendNERP);
    h.OnReceivingNERP = receipt(ms_ReceiveNERP);
}

} // namespace qx5
