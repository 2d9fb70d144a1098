/*
 * Takes ISDN calls offered on one controller and turns each accepted offer into a line with its
 * own CAPI registration. An offer passes three gates in turn: the own number, the manager's check
 * of the caller, and the admission limits. The listener then stops listening, hands its
 * registration to the new line and goes on with a fresh one. Listening follows the free channels:
 * it resumes after a handover or a release only if the manager still has one.
 */
#include "oftp/line/isdn_listener.h"

#include "channels/channel_manager.h"
#include "channels/channel_settings.h"
#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "oftp/capi/capi_builders.h"
#include "oftp/capi/capi_info.h"
#include "platform/format.h"
#include "platform/system_info.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using oftp::CapiCommand;
using oftp::CapiMessage;
using oftp::CapiSubcommand;

// A wait that brings no message returns to the loop condition, so this bounds how long a set
// `terminated_` can go unnoticed, and with it the join in `StopThread`.
constexpr auto kWaitSlice = 100ms;
constexpr std::size_t kMaxNumberLength = 40;

} // namespace

// `NewRegistration` reads `contr_`, so `contr_` must stay declared before `capi_` in the class.
L3ISDNMultiListen::L3ISDNMultiListen(int controller, TMainControl& manager, const std::string& ownNumber,
                                     const std::string& externalNumber)
    : mainControl_(manager), contr_(oftp::CapiInfo().VerifySelectedController(controller)),
      b2Protocol_(oftp::CapiInfo().GetV42bis(controller) ? oftp::kB2X75V42bis : oftp::kB2X75),
      capi_(NewRegistration()) {
    SetOwnIsdnNumber(ownNumber.substr(0, kMaxNumberLength));
    SetOwnX25Number(externalNumber.substr(0, kMaxNumberLength));
    // Started last, because `Run` uses the registration and the own number at once.
    thread_ = std::thread([this] { Run(); });
}

// The thread is joined first, so nothing else waits on `capi_` while it is released.
L3ISDNMultiListen::~L3ISDNMultiListen() {
    StopThread();
    if (capi_->isRegistered()) {
        Listen(0);
        capi_->Release_Api();
    }
}

// Two signals are needed: `terminated_` ends the loop, and the stop request ends a wait for the
// channel lock. Without the second, a caller that holds this lock would wait in the join for ever.
// A second call, as from a derived destructor and then the base one, finds nothing to join.
void L3ISDNMultiListen::StopThread() {
    terminated_ = true;
    stopping_.request_stop();
    if (thread_.joinable())
        thread_.join();
}

std::unique_ptr<oftp::CapiHandle> L3ISDNMultiListen::NewRegistration() const {
    auto registration = std::make_unique<oftp::CapiHandle>(oftp::CapiInfo().Library());
    registration->Register_Api(contr_);
    return registration;
}

// The listener thread

void L3ISDNMultiListen::Run() {
    SetThreadName("QX5 - L3ISDN Listener");
    while (!terminated_) {
        try {
            if (!capi_->WaitCapi(kWaitSlice))
                continue;
            // CAPI is waited for without the lock, so the manager can work meanwhile. The guard
            // below adopts the lock taken here and frees it after the step.
            if (!ChannelProtect().LockUnlessStopped(stopping_.get_token()))
                break;
            const std::lock_guard lock(ChannelProtect(), std::adopt_lock);
            MainProcThread(lock);
        } catch (const std::exception& error) {
            // An exception costs one step only: it is reported and the loop goes on.
            const std::string text = "Listen ISDN: " + FaultText(error);
            OdetteInterface().ScreenWriteLn(kNoConnection, text);
            LogFault(error, text);
        }
    }
}

void L3ISDNMultiListen::MainProcThread(ChannelLockHeld held) {
    const oftp::CapiReceived received = capi_->Get_Message();
    if (capi_->fatalError()) {
        // `Failed` now reports true, the loop ends, and `CreateActiveLine` makes no more lines.
        fatalError_ = true;
        terminated_ = true;
        SetListenState(TListenState::lsError, "Listen error", static_cast<int>(capi_->errorNum()));
        return;
    }
    if (!received.msg)
        return;
    const CapiMessage& message = *received.msg;
    if (const auto* conf = message.As<oftp::ListenConf>()) {
        // The mask is taken from the request that this message confirms. If `Listen(0)` is
        // followed quickly by a listen with a mask, `listenMask_` is already non-zero when the
        // first confirmation arrives, and would wrongly yield `lsListening`.
        const auto* request = received.msgSend ? received.msgSend->As<oftp::ListenReq>() : nullptr;
        const std::uint32_t mask = request ? request->cipMask : listenMask_;
        if (conf->info == 0 && mask != 0 && ListenState() > TListenState::lsDisabled)
            SetListenState(TListenState::lsListening, "", 0);
        else if (conf->info != 0)
            SetListenState(TListenState::lsError, "Listen error", conf->info);
    } else if (message.Is(CapiCommand::cDisconnect, CapiSubcommand::scConf)) {
        cState_ = ConnectStates::discActive;
    } else if (message.Is(CapiCommand::cConnect, CapiSubcommand::scInd)) {
        CallOffered(message, held);
    } else if (message.Is(CapiCommand::cDisconnect, CapiSubcommand::scInd)) {
        capi_->Respond_Message(oftp::DisconnectRespInit(message));
        cState_ = ConnectStates::noConnect;
    } else if (message.Is(CapiCommand::cInfo, CapiSubcommand::scInd)) {
        // The content is not used, but CAPI expects a response to every indication.
        capi_->Respond_Message(oftp::InfoRespInit(message));
    }
}

void L3ISDNMultiListen::CallOffered(const CapiMessage& message, ChannelLockHeld held) {
    const auto& indication = *message.As<oftp::ConnectInd>();
    const NetWorkParams caller{.isdnNumber = oftp::CallingNumberOf(indication)};
    const std::string called = oftp::CalledNumberOf(indication);
    auto refuse = [&](oftp::ConnectReject reject) {
        capi_->Respond_Message(oftp::ConnectRespInit(message, reject, oftp::kB2X75));
    };
    // `ignore` leaves the call to other devices on the same connection, whereas `userBusy` below
    // turns the caller away.
    if (!cUseAllNumbers_ && !oftp::CompNumbers(indication.calledPartyNumber, OwnNetwork().isdnNumber))
        return refuse(oftp::ConnectReject::ignore);
    if (ListenState() == TListenState::lsDisabled || ListenState() == TListenState::lsUnknown ||
        !mainControl_.ISDNCheckVIPCaller(TL3Type::l3tISDN, caller.isdnNumber, called, held))
        return refuse(oftp::ConnectReject::userBusy);
    CreatePassiveChannel(message, caller, held);
}

void L3ISDNMultiListen::CreatePassiveChannel(const CapiMessage& indication, const NetWorkParams& caller,
                                             ChannelLockHeld held) {
    // Callers who have not logged in have places of their own, bounded, so that they cost no partner a channel.
    std::optional<AdmissionTicket> admission =
        admission_.Admit(caller.isdnNumber, AdmissionLimitsFor(ConfiguredChannelCount(TL3Type::l3tISDN)));
    if (!admission) {
        // A report is not due for every refused call, but the busy response below is sent each
        // time.
        if (const std::optional<TurnedAway> report = admission_.DueForReport())
            OdetteInterface().ExternalError(kNoConnection, TurnedAwayText(*report, L3TypeToString(GetL3Type())),
                                            AbortReason::netError, 0);
        capi_->Respond_Message(oftp::ConnectRespInit(indication, oftp::ConnectReject::userBusy, oftp::kB2X75));
        return;
    }
    // Must precede the exchange: the old registration becomes the line's and should get no further
    // call offers.
    StopListening();
    if (capi_->fatalError()) {
        fatalError_ = true;
        terminated_ = true;
        return;
    }
    const auto& connect = *indication.As<oftp::ConnectInd>();
    // The call stays on the registration it came on, which becomes the line's.
    std::unique_ptr<oftp::CapiHandle> registration = std::exchange(capi_, NewRegistration());
    auto line = L3ISDNLine::CreatePassive(std::move(registration), oftp::CalledNumberOf(connect), 0, connect.plci,
                                          caller, OwnNetwork());
    // Sent through the line, since the PLCI belongs to the registration it now owns; `capi_` is
    // already the new one.
    line->Registration().Respond_Message(oftp::ConnectRespInit(indication, oftp::ConnectReject::accept, b2Protocol_));
    line->TakeAdmission(std::move(*admission));
    // Entered before the line is moved away; `ReleaseChannel` later recognises it by this address.
    connections_.insert(line.get());
    // The manager sets the line's refusal before its session takes the first step.
    const bool channelFree = mainControl_.AddPassiveChannel(*this, std::move(line), held);
    // The new registration has not listened yet. With no channel free it stays silent until
    // `ReleaseChannel` calls `StartListening`.
    if (channelFree)
        StartListening();
}

// The manager's calls

void L3ISDNMultiListen::Listen(std::uint32_t cipMask) {
    listenMask_ = cipMask;
    capi_->Send_Message(oftp::ListenReqInit(static_cast<std::uint32_t>(contr_), cipMask));
}

// Only the confirmation handled in `MainProcThread` sets `lsListening`; here the state gets no
// further than `lsInitializing`.
void L3ISDNMultiListen::StartListening() {
    if (mainControl_.GetFreeChannelLocked(TL3Type::l3tISDN) > 0 && ListenState() != TListenState::lsDisabled) {
        if (ListenState() == TListenState::lsStopped || ListenState() == TListenState::lsUnknown)
            SetListenState(TListenState::lsInitializing, "", 0);
        Listen(oftp::kCipMaskUnrestrictedDigital);
        if (capi_->fatalError() || !capi_->isRegistered())
            SetListenState(TListenState::lsError, "Listen error", static_cast<int>(capi_->errorNum()));
    } else {
        StopListening();
    }
}

void L3ISDNMultiListen::StopListening() {
    if (capi_->isRegistered())
        Listen(0);
}

std::optional<int> L3ISDNMultiListen::ChannelLimit() const {
    return oftp::CapiInfo().GetProfile(contr_).numBChannels;
}

std::unique_ptr<L3AbstractLine> L3ISDNMultiListen::CreateActiveLine(const NetWorkParams& partner, TGPID jobId) {
    if (terminated_)
        return nullptr;
    auto line = L3ISDNLine::CreateActive(NewRegistration(), jobId, 0,
                                         partner.disableV42bis ? oftp::kB2X75 : b2Protocol_, partner, OwnNetwork());
    // The count still includes the channel this line will take: at 2 one remains for incoming
    // calls, at 1 none does.
    if (mainControl_.GetFreeChannelLocked(TL3Type::l3tISDN) == 1)
        StopListening();
    connections_.insert(line.get());
    return line;
}

void L3ISDNMultiListen::ReleaseChannel(L3AbstractLine& line, TTimeoutError reason) {
    bool known = false;
    {
        const std::lock_guard lock(ChannelProtect());
        // Erasing decides who releases: a second call for the same line finds no entry and skips
        // to the listening below.
        known = connections_.erase(&line) > 0;
    }
    // Outside the lock: the line's thread may wait for it while it ends.
    if (known) {
        try {
            auto& isdnLine = dynamic_cast<L3ISDNLine&>(line);
            // Set before the release, so that the line's thread ends when the release wakes it.
            isdnLine.TerminateThread();
            ReleaseLine(isdnLine, reason, mainControl_);
        } catch (const std::exception& error) {
            const std::string text = "Listen ISDN: " + FaultText(error);
            OdetteInterface().ScreenWriteLn(kNoConnection, text);
            LogFault(error, text);
        }
    }
    const std::lock_guard lock(ChannelProtect());
    StartListening();
}

void L3ISDNMultiListen::SetOptions(const TOdetCaps& options) {
    cUseAllNumbers_ = options.checkAllNumbers;
    // Applies to calls set up from now on; existing lines keep the protocol they were made with.
    b2Protocol_ = !oftp::CapiInfo().GetV42bis(contr_) || options.deactivateV42 ? oftp::kB2X75 : oftp::kB2X75V42bis;
}

void L3ISDNMultiListen::SetOwnNumber(const std::string& number) {
    // Holds from the next offer on, as `CallOffered` reads the number each time and the listen
    // request carries none.
    SetOwnIsdnNumber(number.substr(0, kMaxNumberLength));
}

} // namespace qx5
