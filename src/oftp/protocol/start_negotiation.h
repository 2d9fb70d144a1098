#pragma once

#include "common/transfer/transport.h"
#include "oftp/protocol/machine_contract.h"

#include <functional>
#include <optional>

namespace qx5::oftp {

/// The initiator's check of the responder's SSID, once its parameters fit the terms.
using SsidCheck = std::function<SsidVerdict(const Agreement& answer)>;

/// The start of a session (RFC 5024, 5.2 and 5.3.2): who this side is, what it demands and can do, and how the SSIDs
/// of both sides become the agreement on level, buffer, credit, compression, restart and secure authentication. It
/// decides only; the machine sends what it says and moves on.
class StartNegotiation {
public:
    StartNegotiation(AnsiString ownId, const TOdetCaps& caps);

    /// The initiator's password, terms and check, known when the call is made.
    void Demand(AnsiString ownPassword, const OwnTerms& terms, SsidCheck check);
    /// The responder's, known once the session has looked at the initiator's SSID.
    void Answer(const ConnectResponse& response);
    const OwnTerms& Terms() const { return terms_; }

    // The responder

    /// What the initiator proposed, as the agreement to answer.
    Agreement TakeProposal(const StartSession& proposal);
    const StartSession& Proposal() const { return proposal_; }

    struct Response {
        /// The own SSID to answer with; none when the proposal is refused.
        std::optional<StartSession> ssid;
        AbortReason reason = AbortReason::noAbort;
        EsidReason esid = EsidReason::Normal;
        char esidLevel = kLevel12; ///< the level whose format the ESID of a refusal takes
    };
    /// Narrows the proposal to the own capabilities, or refuses it.
    Response Respond(Agreement& agreed);

    // The initiator

    /// The own SSID after the ready message; `agreed` becomes what it proposes.
    StartSession Propose(Agreement& agreed);

    struct Verdict {
        bool accepted = false;
        EsidReason esid = EsidReason::Normal; ///< why not, for the ESID
        AbortReason reason = AbortReason::noAbort;
        std::optional<ReportParts> errorText; ///< a new text for the report, when the answer was judged
    };
    /// Judges the responder's SSID against the proposal in `agreed`, which becomes what it answered; `reason` is the
    /// session's reason so far.
    Verdict Judge(const StartSession& answer, Agreement& agreed, AbortReason reason) const;

private:
    StartSession OwnSSID(const Agreement& agreed, char level, char sendReceive) const;
    bool Acceptable(const StartSession& ssid, const Agreement& proposed) const;
    /// The own capabilities within the bounds of the protocol.
    void Bound();

    AnsiString ownId_;
    AnsiString ownPassword_;
    OwnTerms terms_;
    SsidCheck check_;
    // The own capabilities; a responder's answer may narrow buffer and credit.
    bool capCompression_;
    bool capRestart_;
    char capMode_;
    int bufSize_;
    int window_;
    bool receiveOnly_ = false; ///< a responder that takes files only, once it has answered
    StartSession proposal_;
};

} // namespace qx5::oftp
