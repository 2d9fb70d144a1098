/*
 * Works out the session parameters from the SSIDs of both sides, in one of two roles. A responder
 * turns the proposal into an agreement with `TakeProposal`, gets its terms through `Answer` and
 * then narrows or refuses in `Respond`. An initiator sets its terms with `Demand`, fills the
 * agreement in `Propose` and has the reply measured against it in `Judge`. The `Agreement` belongs
 * to the caller and carries the state from one step to the next, while terms and capabilities stay
 * in the object. Levels are compared as characters, which works because "1", "2", "4" and "5" sort
 * in protocol order.
 */
#include "oftp/protocol/start_negotiation.h"

#include "oftp/protocol/machine_limits.h"

#include <algorithm>

namespace qx5::oftp {

using namespace limits;

namespace {

/// What the partner's send/receive mode leaves this side.
char OwnMode(char partnerMode) {
    // The modes mirror each other: a partner that only sends leaves this side to receive. Any
    // other value, known or not, counts as both directions.
    return partnerMode == kSenderOnly ? kReceiverOnly : partnerMode == kReceiverOnly ? kSenderOnly : kSenderAndReceiver;
}

} // namespace

StartNegotiation::StartNegotiation(AnsiString ownId, const TOdetCaps& caps)
    : ownId_(std::move(ownId)), capCompression_(caps.compression), capRestart_(caps.restart), capMode_(caps.mode),
      bufSize_(caps.bufSize), window_(caps.window) {}

void StartNegotiation::Demand(AnsiString ownPassword, const OwnTerms& terms, SsidCheck check) {
    ownPassword_ = std::move(ownPassword);
    terms_ = terms;
    check_ = std::move(check);
}

// Must come before `Respond`, which reads these terms. A buffer size or credit that the response
// leaves out keeps the value from the capabilities.
void StartNegotiation::Answer(const ConnectResponse& response) {
    ownPassword_ = response.ownPassword;
    terms_ = response.terms;
    if (response.bufferSize)
        bufSize_ = *response.bufferSize;
    if (response.credit)
        window_ = *response.credit;
    receiveOnly_ = response.receiveOnly;
}

// Sets upper limits only and changes the members themselves; calling it again does no harm.
void StartNegotiation::Bound() {
    window_ = std::min(window_, kMaxCredit);
    bufSize_ = std::min(bufSize_, kMaxBufferSize);
}

StartSession StartNegotiation::OwnSSID(const Agreement& agreed, char level, char sendReceive) const {
    StartSession ssid;
    ssid.level = level;
    ssid.id = ownId_;
    ssid.password = ownPassword_;
    ssid.bufferSize = agreed.bufferSize;
    ssid.sendReceive = sendReceive;
    ssid.compression = agreed.compression;
    ssid.restart = agreed.restart;
    ssid.credit = agreed.credit;
    ssid.authentication = level >= kLevel20 ? (agreed.authentication ? 'Y' : 'N') : ' ';
    return ssid;
}

Agreement StartNegotiation::TakeProposal(const StartSession& proposal) {
    proposal_ = proposal;
    Agreement agreed;
    agreed.level = proposal.level;
    agreed.mode = OwnMode(proposal.sendReceive);
    // The limit is applied in 64 bits before the cast, so a large number cannot overflow the
    // `int`: a credit of 5000 becomes 999.
    agreed.credit = static_cast<int>(std::min<std::int64_t>(proposal.credit, 999));
    agreed.partnerId = proposal.id;
    agreed.partnerPassword = proposal.password;
    agreed.bufferSize = static_cast<int>(std::min<std::int64_t>(proposal.bufferSize, 99999));
    agreed.compression = proposal.compression;
    agreed.restart = proposal.restart;
    // Below level "5" a "Y" in this field counts for nothing.
    agreed.authentication = proposal.level >= kLevel20 && proposal.authentication == 'Y';
    return agreed;
}

StartNegotiation::Response StartNegotiation::Respond(Agreement& agreed) {
    // The lower level wins: a proposal of "5" against own terms of "4" gives "4", which stands
    // only if the terms are negotiable.
    const char level = std::min(agreed.level, terms_.level);
    const bool levelOk = (terms_.negotiable || agreed.level == terms_.level) && IsKnownLevel(level);
    const bool proposalOk = agreed.credit >= 1 && agreed.bufferSize >= kMinBufferSize;
    if (levelOk && proposalOk && terms_.authentication == agreed.authentication) {
        agreed.level = level;
        Bound();
        agreed.bufferSize = std::min(bufSize_, agreed.bufferSize);
        agreed.credit = std::min(window_, agreed.credit);
        agreed.compression = agreed.compression && capCompression_;
        agreed.restart = agreed.restart && capRestart_;
        // The SSID is built before receive-only narrows the mode, so the partner is told the mode
        // that mirrors its own, and only the local agreement becomes receive-only.
        Response accepted{.ssid = OwnSSID(agreed, agreed.level, agreed.mode)};
        if (receiveOnly_ && agreed.mode != kSenderOnly)
            agreed.mode = kReceiverOnly;
        return accepted;
    }
    Response refused{
        .reason = AbortReason::falseSSIDParams, .esid = EsidReason::Incompatible, .esidLevel = agreed.level};
    // Levels "2" and "4" share the ESID format of "2"; only "1" lacks the carriage return.
    if (level < kLevel20) {
        refused.esidLevel = level < kLevel13 ? kLevel12 : kLevel13;
    } else if (levelOk && proposalOk) {
        refused.reason = terms_.authentication ? AbortReason::authentExpected : AbortReason::authentNotExpected;
        refused.esid = EsidReason::AuthenticationIncompatible;
        refused.esidLevel = kLevel20;
    }
    return refused;
}

StartSession StartNegotiation::Propose(Agreement& agreed) {
    // The limits must be applied before the values are copied into the proposal.
    Bound();
    agreed.credit = window_;
    agreed.bufferSize = bufSize_;
    agreed.compression = capCompression_;
    agreed.level = terms_.level;
    agreed.authentication = terms_.authentication;
    agreed.restart = capRestart_;
    return OwnSSID(agreed, terms_.level, capMode_);
}

// The responder may lower what was proposed but not raise it: against a proposed credit of 50, an
// answer of 20 passes, while 60 or 0 fails. Compression and restart may be dropped, but not added.
bool StartNegotiation::Acceptable(const StartSession& ssid, const Agreement& proposed) const {
    const bool levelOk =
        IsKnownLevel(ssid.level) && (ssid.level == terms_.level || (ssid.level < terms_.level && terms_.negotiable));
    return ssid.bufferSize >= kMinBufferSize && ssid.bufferSize <= proposed.bufferSize && ssid.special == 'N' &&
           ssid.credit >= 1 && ssid.credit <= proposed.credit && (!ssid.compression || capCompression_) &&
           (!ssid.restart || capRestart_) && levelOk;
}

StartNegotiation::Verdict StartNegotiation::Judge(const StartSession& answer, Agreement& agreed,
                                                  AbortReason reason) const {
    // Compared first, while `agreed` still holds the proposed buffer size and credit, which are
    // overwritten further down.
    const bool acceptable = Acceptable(answer, agreed);
    agreed.level = answer.level;
    agreed.compression = answer.compression;
    agreed.restart = answer.restart;
    agreed.mode = OwnMode(answer.sendReceive);
    Verdict verdict{.reason = reason};
    if (acceptable) {
        // Stands as the reason in case the check refuses without naming one; acceptance resets it.
        verdict.reason = AbortReason::falseSSIDParams;
        verdict.errorText.emplace();
        agreed.credit = static_cast<int>(answer.credit);
        agreed.bufferSize = static_cast<int>(answer.bufferSize);
        agreed.partnerId = answer.id;
        agreed.partnerPassword = answer.password;
        if (check_) {
            SsidVerdict checked = check_(agreed);
            verdict.esid = checked.esid;
            if (checked.reason)
                verdict.reason = *checked.reason;
            verdict.errorText = std::move(checked.errorText);
        }
    }
    agreed.authentication = answer.level >= kLevel20 && answer.authentication == 'Y';
    if (terms_.authentication != agreed.authentication) {
        verdict.reason = terms_.authentication ? AbortReason::authentExpected : AbortReason::authentNotExpected;
        // An ESID reason set by the check takes precedence. If authentication was demanded, an
        // answer at level "4" gives `Incompatible`, and one at level "5" with "N" gives
        // `AuthenticationIncompatible`.
        if (verdict.esid == EsidReason::Normal)
            verdict.esid = agreed.level < kLevel20 ? EsidReason::Incompatible : EsidReason::AuthenticationIncompatible;
    }
    if (acceptable && verdict.esid == EsidReason::Normal) {
        verdict.accepted = true;
        verdict.reason = AbortReason::noAbort;
        return verdict;
    }
    // A reason the session already had is kept; only a missing one is filled in.
    if (!acceptable && verdict.reason == AbortReason::noAbort)
        verdict.reason = AbortReason::falseSSIDParams;
    // Reached with `Normal` only when the parameters did not fit, since a fitting answer has
    // returned above. A refusal thus never carries the code of a normal end.
    if (verdict.esid == EsidReason::Normal)
        verdict.esid = EsidReason::Incompatible;
    return verdict;
}

} // namespace qx5::oftp
