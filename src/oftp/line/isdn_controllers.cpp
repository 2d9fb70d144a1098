/*
 * Spreads ISDN calls over several controllers, with one handler owning a listener for each
 * controller in use. The listeners report to a relay instead of the channel manager, so the
 * handler can note accepted lines and callers before the manager hears of them. Until the listen
 * state first rises above `lsDisabled` there is only `default_`; then the list is built and
 * `default_` moves into it. `allocLines_` ties each line to its listener, from its creation or
 * acceptance until `LineEnded`, and `ReleaseChannel` finds the listener there.
 */
#include "oftp/line/isdn_controllers.h"

#include "channels/channel_manager.h"
#include "common/trace/debug_manager.h"
#include "oftp/capi/isdn_controller.h"
#include "oftp/capi/isdn_settings.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {
namespace {

// Throws when there are no settings, so the constructors that read them here fail as well.
oftp::TISDNController& ControllerSettings() {
    oftp::TISDNController* manager = oftp::ISDNManager();
    if (!manager)
        throw std::logic_error("several ISDN controllers without their settings");
    return *manager;
}

} // namespace

// One controller

TOneController::TOneController(TMainControl& relay, const std::string& externalNumber, int controller)
    : L3ISDNMultiListen(controller, relay, ControllerSettings().GetDialNumber(controller), externalNumber) {}

void TOneController::StartListening() {
    // The reservation is read anew at each start. With two channels, one reserved still listens
    // and two reserved stops; a controller without channels stops too, as 0 < 0 is false.
    const oftp::TISDNController& settings = ControllerSettings();
    if (settings.GetReservedOut(Controller()) < settings.GetMaxChannel(Controller()))
        L3ISDNMultiListen::StartListening();
    else
        StopListening();
}

// The relay

bool TMainControlRelais::AddPassiveChannel(L3AbstractHandler& handler, std::unique_ptr<L3AbstractLine> line,
                                           ChannelLockHeld held) {
    // Must come before the move, after which `line` no longer holds the object.
    cont_.LineAccepted(handler, *line, held);
    return main_.AddPassiveChannel(handler, std::move(line), held);
}

void TMainControlRelais::RemoveChannel(L3AbstractLine& line, bool /*immediatelyRetry*/) {
    // The caller's retry flag is ignored: the disconnect cause decides. As an argument,
    // `LineEnded` runs first, so the record is gone before the manager removes the line.
    main_.RemoveChannel(line, cont_.LineEnded(line));
}

bool TMainControlRelais::ISDNCheckVIPCaller(TL3Type type, const std::string& caller, const std::string& called,
                                            ChannelLockHeld held) {
    if (cont_.RepeatedCall(caller, held))
        return false;
    return main_.ISDNCheckVIPCaller(type, caller, called, held);
}

// The handler

L3ISDNMultiController::L3ISDNMultiController(TMainControl& manager, const std::string& externalNumber)
    : mainControl_(manager), numberClear_(externalNumber), relaisControl_(manager, *this),
      default_(
          std::make_unique<TOneController>(relaisControl_, externalNumber, ControllerSettings().DefaultController())) {}

L3ISDNMultiController::~L3ISDNMultiController() = default;

std::optional<int> L3ISDNMultiController::ChannelLimit() const {
    const oftp::TISDNController& settings = ControllerSettings();
    const int defaultController = settings.DefaultController();
    int channels = 0;
    // The default controller counts even when inactive, because it gets a listener regardless. An
    // inactive default with 2 channels and an active one with 30 give 32.
    for (int controller = 1; controller <= settings.FCount(); ++controller)
        if (controller == defaultController || settings.GetActive(controller))
            channels += settings.GetMaxChannel(controller);
    return channels;
}

void L3ISDNMultiController::BuildControllerList() {
    const oftp::TISDNController& settings = ControllerSettings();
    for (int priority = 1; priority <= settings.FCount(); ++priority) {
        const int controller = settings.FindByPriority(priority);
        // No controller has this priority.
        if (controller == 0)
            continue;
        // Once moved, `default_` is null, hence the test before it is dereferenced.
        if (default_ && controller == default_->Controller())
            conList_.push_back(std::move(default_));
        else if (settings.GetActive(controller) && settings.GetMaxChannel(controller) > 0)
            conList_.push_back(std::make_unique<TOneController>(relaisControl_, numberClear_, controller));
    }
    // No priority named the default controller, so it is tried first.
    if (default_)
        conList_.insert(conList_.begin(), std::move(default_));
    isInit_ = true;
}

void L3ISDNMultiController::SetListenState(TListenState state, const std::string& text, int code) {
    // Built before the base class gets the state, since a start over an empty list would reach no
    // listener.
    if (!isInit_ && state > TListenState::lsDisabled)
        BuildControllerList();
    DebugOut("LIS");
    L3AbstractOFTPListen::SetListenState(state, text, code);
}

void L3ISDNMultiController::StartListening() {
    for (const auto& listener : conList_) {
        // Takes back the `lsDisabled` of `StopListening` before the listener decides by its
        // channels whether to listen.
        listener->SetListenStateProperty(TListenState::lsStopped);
        listener->StartListening();
    }
}

void L3ISDNMultiController::StopListening() {
    for (const auto& listener : conList_)
        listener->SetListenStateProperty(TListenState::lsDisabled);
}

// The first listener that yields a line wins; null moves on to the next.
std::unique_ptr<L3AbstractLine> L3ISDNMultiController::CreateActiveLine(const NetWorkParams& partner, TGPID jobId) {
    for (const auto& listener : conList_) {
        if (listener->Failed())
            continue;
        if (std::unique_ptr<L3AbstractLine> line = listener->CreateActiveLine(partner, jobId)) {
            allocLines_.push_back({line.get(), listener.get(), false});
            DebugOut("ACT", listener.get());
            return line;
        }
    }
    DebugOut("NAC");
    return nullptr;
}

void L3ISDNMultiController::ReleaseChannel(L3AbstractLine& line, TTimeoutError reason) {
    TOneController* listener = nullptr;
    {
        // Held for the lookup only: the listener's release leads to `LineEnded`, which takes this
        // lock itself.
        const std::lock_guard lock(ChannelProtect());
        listener = ListenerOf(line);
    }
    if (listener)
        listener->ReleaseChannel(line, reason);
}

// The caller holds the channel lock. Null means the line is not recorded or has no controller
// listener.
TOneController* L3ISDNMultiController::ListenerOf(const L3AbstractLine& line) const {
    const auto held = std::ranges::find_if(allocLines_, [&line](const auto& item) { return item.line == &line; });
    return held == allocLines_.end() ? nullptr : held->controller;
}

void L3ISDNMultiController::LineAccepted(L3AbstractHandler& handler, L3AbstractLine& line, ChannelLockHeld /*held*/) {
    auto* listener = dynamic_cast<TOneController*>(&handler);
    allocLines_.push_back({&line, listener, true});
    DebugOut("PAS", listener);
}

bool L3ISDNMultiController::LineEnded(L3AbstractLine& line) {
    {
        const std::lock_guard lock(ChannelProtect());
        const auto held = std::ranges::find_if(allocLines_, [&line](const auto& item) { return item.line == &line; });
        if (held != allocLines_.end()) {
            // Traced before the erase, which invalidates `held`.
            DebugOut("DIS", held->controller);
            allocLines_.erase(held);
        } else {
            DebugOut("NDS");
        }
    }
    // An unrecorded line still has its cause examined; one of another type never asks for a retry.
    const auto* isdnLine = dynamic_cast<const L3AbstractOFTPLine*>(&line);
    return isdnLine && isdnLine->Outcome().DisconnectCause() == kNoChannelAvailable;
}

bool L3ISDNMultiController::RepeatedCall(const std::string& caller, ChannelLockHeld /*held*/) {
    const SteadyTime now = SteadyNow();
    std::erase_if(inCalls_, [now](const TIncomingCall& call) { return now - call.time >= kDoubleCallDelay; });
    const auto known = std::ranges::find_if(inCalls_, [&caller](const auto& call) { return call.number == caller; });
    if (known != inCalls_.end()) {
        // A refused call restarts the delay: after calls at 0, 2 and 4 seconds, the last two
        // refused, the caller gets through again from 7 seconds on.
        known->time = now;
        return true;
    }
    inCalls_.push_back({caller, now});
    return false;
}

void L3ISDNMultiController::SetOptions(const TOdetCaps& options) {
    debug_ = options.debug;
    for (const auto& listener : conList_)
        listener->SetOptions(options);
    if (default_)
        default_->SetOptions(options);
}

void L3ISDNMultiController::SetOwnNumber(const std::string& number) {
    // Only the default controller takes the number, whether it still stands alone or is already in
    // the list.
    if (default_)
        default_->SetOwnNumber(number);
    else if (const auto* settings = oftp::ISDNManager())
        for (const auto& listener : conList_)
            if (listener->Controller() == settings->DefaultController())
                listener->SetOwnNumber(number);
}

void L3ISDNMultiController::DebugOut(std::string_view header, const TOneController* listener) const {
    if (!debug_)
        return;
    const ODbgISDN trace = DebugManager().GetISDNDebugger();
    trace.CapiOut(listener ? Format("%s controller %d", header, listener->Controller()) : std::string(header));
}

} // namespace qx5
