/*
 * Takes an accepted caller from its SSID to a verdict. Hold opens a login attempt for the caller's
 * address or number, and AwaitTurn is repeated until the throttle lets it through; after the
 * lookup, LoggedIn or TurnAway settles the attempt. `login_` carries it between these steps and is
 * empty once it is settled, while `due_` tells when to ask again. CheckAnswer stands apart: it
 * compares a called partner's answer with the expected values and touches no state.
 */
#include "oftp/session/caller_check.h"

#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "foundation/login_throttle.h"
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
    // Counts the characters of `id`, not the bytes of `shown`, since a middle dot takes two bytes
    // in UTF-8. An ID of 5 characters gets 20 dots; one longer than 25 is not cut.
    for (std::size_t i = id.size(); i < 25; ++i)
        shown += "\xC2\xB7";
    return shown;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

void CallerCheck::Refuse(const CallerLookup& found, AnsiView receivedId) {
    auto& events = OdetteInterface();
    const std::string shown = Quoted(DisplayId(receivedId));
    const bool verbose = SysWatch().MLevel() > 0;
    auto screen = [&](bool show) {
        if (show)
            events.ScreenWriteLn(Conn(), "Received SSID: " + shown);
    };
    // Each case logs the exact cause but gives the caller a coarser one: sender-only, disabled and
    // unknown partners all get UserCodeNotKnown.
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
        // When several partners share the ID, the report alone does not settle who called, so the
        // received ID is shown even without verbose logging.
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
    if (login_)
        login_->Failed();
    // With the attempt gone, a further Refuse or LoggedIn cannot count the same login twice.
    login_.reset();
}

void CallerCheck::LoggedIn() {
    if (login_)
        login_->Succeeded();
    login_.reset();
}

CallerCheck::Waited CallerCheck::Hold(OdetteObj& machine, int timeOut) {
    // A caller over ISDN is known by its number, as the partner records know it.
    const NetWorkParams& caller = line_.PartnerNetwork();
    // It waits in the place that its listener gave it, which bounds the waiting callers per address and in all.
    login_ = ArriveForLogin(line_.GetL3Type() == TL3Type::l3tISDN ? caller.isdnNumber : caller.ipAddress);
    const std::optional<SteadyTime> due = login_->Due();
    // No waiting time means that the caller may be identified at once; deadline and time-out stay
    // untouched.
    if (!due)
        return {.ready = true};
    due_ = *due;
    line_.ExtendLoginDeadline(due_ + kLoginDeadline);
    // Rounded up, as the machine counts whole seconds: a wait of 2.3 s with a `timeOut` of 90
    // gives 93. Rounding down could end the session just before its turn.
    const auto delay = std::chrono::ceil<std::chrono::seconds>(due_ - SteadyNow());
    if (auto gone = CallerGone(machine.Handle(oftp::RestartTimeOutRequest{timeOut + static_cast<int>(delay.count())})))
        return {.callerGone = std::move(gone)};
    line_.StepAt(due_);
    return {};
}

CallerCheck::Waited CallerCheck::AwaitTurn(OdetteObj& machine) {
    // The poll comes before the throttle is asked, so a caller that has hung up is noticed and not
    // reported as ready.
    if (auto gone = CallerGone(machine.Handle(oftp::Poll{})))
        return {.callerGone = std::move(gone)};
    const std::optional<SteadyTime> due = login_ ? login_->Due() : std::nullopt;
    if (!due)
        return {.ready = true};
    // The turn can move while the caller waits. Only a later one needs a longer deadline; an
    // earlier one is covered already.
    if (*due > due_)
        line_.ExtendLoginDeadline(*due + kLoginDeadline);
    due_ = *due;
    line_.StepAt(due_);
    return {};
}

CallerCheck::Waited CallerCheck::TurnAway(OdetteObj& machine, const CallerLookup& found) {
    // Refuse has to run first, because it sets the reason that SendRefusal puts into the ESID. The
    // failed login counts even if the ESID cannot go.
    Refuse(found, machine.Agreed().partnerId);
    return SendRefusal(machine);
}

std::optional<oftp::SessionEnd> CallerCheck::CallerGone(const oftp::Indication& out) {
    const auto* abort = std::get_if<oftp::AbortIndication>(&out);
    if (!abort)
        return std::nullopt;
    return abort->end;
}

CallerCheck::Waited CallerCheck::SendRefusal(OdetteObj& machine, std::string description) {
    const oftp::Indication out = machine.Handle(oftp::ReleaseRequest{refusal_, std::move(description)});
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out))
        return {.unsent = abort->end};
    return {.sent = true};
}

oftp::SsidVerdict CallerCheck::CheckAnswer(const oftp::Agreement& answer, AnsiView expectedId,
                                           AnsiView expectedPassword) {
    // Leaves out the first character and compares up to 24 after it, without trailing blanks:
    // "OABC  " and "OABC" both give "ABC". The `min` keeps `substr` from throwing on an empty ID.
    auto idPart = [](AnsiView id) { return TrimRight(AnsiString(id.substr(std::min<std::size_t>(1, id.size()), 24))); };
    // The ID is checked before the password, so an answer with both wrong is reported as a wrong
    // ID.
    if (idPart(answer.partnerId) != idPart(expectedId))
        return {EsidReason::UserCodeNotKnown, AbortReason::falseSSIDParams_WrongSSID,
                report::OtherId{.received = ToUtf8(answer.partnerId), .expected = ToUtf8(expectedId)}};
    // No password ever goes into a text.
    if (TrimRight(answer.partnerPassword) != TrimRight(expectedPassword))
        return {EsidReason::InvalidPassword, AbortReason::falseSSIDParams_WrongPsw, {}};
    return {};
}

} // namespace qx5
