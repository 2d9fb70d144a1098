#include "oftp/session/caller_check.h"

#include "channels/login_throttle.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "platform/encoding.h"

#include <chrono>
#include <utility>

namespace qx5 {

using oftp::EsidReason;

namespace {

/// An Odette ID as the screens show it: each space a middle dot, padded with dots to 25 characters.
std::string DisplayId(AnsiView id) {
    std::string shown;
    for (char c : id)
        shown += c == ' ' ? std::string("\xC2\xB7") : ToUtf8(AnsiView(&c, 1));
    for (std::size_t i = id.size(); i < 25; ++i)
        shown += "\xC2\xB7";
    return shown;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

Milliseconds CallerCheck::Refuse(const CallerLookup& found, AnsiView receivedId) {
    auto& events = OdetteInterface();
    const std::string shown = Quoted(DisplayId(receivedId));
    const bool verbose = SysWatch().MLevel() > 0;
    auto screen = [&](bool show) {
        if (show)
            events.ScreenWriteLn(Conn(), "Received SSID: " + shown);
    };
    switch (found.result) {
    case TFindASetResult::fasWrongNumber:
        screen(verbose);
        events.InternalError(Conn(),
                             report::WrongCaller{.partner = found.partner, .address = line_.PartnerNetwork().ipAddress},
                             ErrorClass::Error, InternalErrors::WrongNumber);
        refusal_ = EsidReason::LocalEmergencyCloseDown;
        break;
    case TFindASetResult::fasSenderOnly:
        screen(verbose);
        events.InternalError(Conn(), found.partner, ErrorClass::Warning, InternalErrors::SenderOnlyError);
        refusal_ = EsidReason::UserCodeNotKnown;
        break;
    case TFindASetResult::fasWrongPW:
        screen(found.ssidMatches > 1 || verbose);
        events.InternalError(Conn(), report::WrongPassword{.partner = found.partner, .sharedId = found.ssidMatches > 1},
                             ErrorClass::Error, InternalErrors::WrongPassword);
        refusal_ = EsidReason::InvalidPassword;
        break;
    case TFindASetResult::fasPartnerDisabled:
        events.InternalError(Conn(), found.partner, ErrorClass::Error, InternalErrors::PartnerDisabled);
        refusal_ = EsidReason::UserCodeNotKnown;
        break;
    default:
        // Without a partner on this transport there is no similar ID to name.
        events.InternalError(Conn(),
                             report::UnknownId{.received = DisplayId(receivedId),
                                               .similar = found.closestSSID
                                                              ? std::optional(DisplayId(found.closestSSID->SxID()))
                                                              : std::nullopt},
                             ErrorClass::Error, InternalErrors::WrongOdetteID);
        refusal_ = EsidReason::UserCodeNotKnown;
        break;
    }
    // Guessing costs time: the answer waits the longer, the more logins from this address have failed.
    LoginThrottle* throttle = FindLoginThrottle();
    const Milliseconds delay = throttle ? throttle->Failed(line_.PartnerNetwork().ipAddress) : Milliseconds(0);
    due_ = SteadyNow() + delay;
    return delay;
}

CallerCheck::Waited CallerCheck::TurnAway(OdetteObj& machine, const CallerLookup& found, int timeOut) {
    const Milliseconds delay = Refuse(found, machine.Agreed().partnerId);
    if (delay <= Milliseconds(0))
        return SendRefusal(machine);
    line_.ExtendLoginDeadline(due_ + kLoginDeadline);
    const int seconds = timeOut + static_cast<int>(std::chrono::ceil<std::chrono::seconds>(delay).count());
    if (auto gone = CallerGone(machine.Handle(oftp::RestartTimeOutRequest{seconds})))
        return {.callerGone = std::move(gone)};
    line_.StepAt(due_);
    return {};
}

CallerCheck::Waited CallerCheck::AwaitRefusal(OdetteObj& machine) {
    if (auto gone = CallerGone(machine.Handle(oftp::Poll{})))
        return {.callerGone = std::move(gone)};
    if (SteadyNow() < due_) {
        line_.StepAt(due_);
        return {};
    }
    return SendRefusal(machine);
}

std::optional<oftp::SessionEnd> CallerCheck::CallerGone(const oftp::Indication& out) const {
    const auto* abort = std::get_if<oftp::AbortIndication>(&out);
    if (!abort)
        return std::nullopt;
    // The caller is gone before its refusal went out; the report names the refusal's reason.
    oftp::SessionEnd end = abort->end;
    end.reasonCode = Code(refusal_);
    return end;
}

CallerCheck::Waited CallerCheck::SendRefusal(OdetteObj& machine) {
    const oftp::Indication out = machine.Handle(oftp::ReleaseRequest{refusal_, {}});
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out))
        return {.unsent = abort->end};
    return {.sent = true};
}

oftp::SsidVerdict CallerCheck::CheckAnswer(const oftp::Agreement& answer, AnsiView expectedId,
                                           AnsiView expectedPassword) {
    auto idPart = [](AnsiView id) { return TrimRight(AnsiString(id.substr(std::min<std::size_t>(1, id.size()), 24))); };
    if (idPart(answer.partnerId) != idPart(expectedId))
        return {EsidReason::UserCodeNotKnown, AbortReason::falseSSIDParams_WrongSSID,
                report::OtherId{.received = ToUtf8(answer.partnerId), .expected = ToUtf8(expectedId)}};
    // No password ever goes into a text.
    if (TrimRight(answer.partnerPassword) != TrimRight(expectedPassword))
        return {EsidReason::InvalidPassword, AbortReason::falseSSIDParams_WrongPsw, {}};
    return {};
}

} // namespace qx5
