#pragma once

#include "common/errors/error_types.h"
#include "common/errors/report_parts.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/oftp_commands.h"
#include "oftp/protocol/reason_codes.h"

#include <optional>
#include <string>
#include <variant>

// What a session and its protocol machine say to each other: a request for each thing the session may ask
// (RFC 5024, 9.2, the F-primitives "rq" and "rs") and an indication for each thing the machine may tell
// ("ind" and "cf"). Each carries what it needs; nothing else passes between the two.

namespace qx5 {

class IOftpSecurity;

namespace oftp {

/// The reason code of the last ESID, SFNA, EFNA or NERP sent or received, in the code list of the command that
/// carried it.
using EndReason = std::variant<EsidReason, AnswerReason, NerpReason>;

/// The number that goes on the wire and into the reports.
constexpr int Code(const EndReason& reason) {
    return std::visit([](auto code) { return Code(code); }, reason);
}

/// Why a session ends, and the reason code and text of the last ESID, SFNA, EFNA or NERP sent or received.
struct SessionEnd {
    AbortReason reason = AbortReason::noAbort;
    EndReason reasonCode = EsidReason::Normal;
    std::string description; ///< UTF-8
    ReportParts errorText;   ///< what the report of the end names, such as the two IDs of a wrong SSID
};

/// What both sides agreed on at the start, and who the partner said it is.
struct Agreement {
    char level = kLevel12;
    int bufferSize = 0;
    int credit = 0;
    bool compression = false;
    bool restart = false;
    bool authentication = false;
    char mode = kSenderAndReceiver; ///< what this side may do: `kSenderOnly`, `kReceiverOnly` or both
    AnsiString partnerId;
    AnsiString partnerPassword;
};

/// What this side demands of the start; the initiator's are fixed when it is made, the responder's when it answers.
struct OwnTerms {
    char level = kLevel12;
    bool negotiable = false; ///< a lower level of the partner is accepted
    bool authentication = false;
    /// Signs and checks OFTP 2 receipts and makes and opens the challenges of secure authentication; without it, a
    /// session that has agreed on secure authentication ends in the handshake.
    IOftpSecurity* security = nullptr;
};

/// The initiator's check of the responder's SSID: `Normal` when the ID and password are right, else the ESID
/// reason, what to report, and why.
struct SsidVerdict {
    EsidReason esid = EsidReason::Normal;
    std::optional<AbortReason> reason;
    ReportParts errorText;
};

/// The answer to a received file offer, and to its end: accepted, or refused with a reason.
struct FileAnswer {
    bool accepted = false;
    std::int64_t restartPos = 0; ///< where the accepted file resumes
    FileRefusal refusal;         ///< the reason of a refusal; its code 0 and no text for one accepted
};

// Requests ------------------------------------------------------------------------------------------------------

/// Nothing to ask: the machine takes its next step.
struct Poll {};
/// The session waits on purpose, for a refused caller's delay, say: the time-out starts anew with `seconds`, and the
/// machine takes its next step as for `Poll`.
struct RestartTimeOutRequest {
    int seconds = 0;
};
/// The responder accepts the SSID that it was offered, on these terms (F_CONNECT_RS).
struct ConnectResponse {
    AnsiString ownPassword;
    OwnTerms terms;
    std::optional<int> bufferSize; ///< narrower than the line's own
    std::optional<int> credit;
    bool receiveOnly = false; ///< after the answer this side takes files only
};
/// Ends the session with an ESID (F_RELEASE_RQ).
struct ReleaseRequest {
    EsidReason reason = EsidReason::Normal;
    std::string description;
    std::optional<AbortReason> fault; ///< why, when it is our fault
};
struct StartFileRequest {
    FileOffer offer;
};
struct StartFileResponse {
    FileAnswer answer;
};
struct CreditRequest {};
/// A DATA command made in a block of the line's pool; the line takes the block.
struct DataRequest {
    PooledBlock block;
    std::size_t size = 0;
};
struct CloseFileRequest {
    FileEnd end;
};
struct CloseFileResponse {
    FileAnswer answer;
    bool changeDirection = false; ///< EFPA asks the partner for the turn
};
struct ChangeDirectionRequest {};
/// An EERP, or with `receipt.negative` a NERP; `sign` asks for a signed one (OFTP 2).
struct ReceiptRequest {
    Receipt receipt;
    bool sign = false;
};
/// The receipt indicated last is booked: RTR answers it, and the partner may forget it.
struct ReceiptResponse {};

using Request = std::variant<Poll, RestartTimeOutRequest, ConnectResponse, ReleaseRequest, StartFileRequest,
                             StartFileResponse, CreditRequest, DataRequest, CloseFileRequest, CloseFileResponse,
                             ChangeDirectionRequest, ReceiptRequest, ReceiptResponse>;

// Indications ---------------------------------------------------------------------------------------------------

/// Waiting for the partner.
struct Busy {};
/// The next request may come.
struct Ready {};
/// The initiator's SSID arrived; the responder answers with `ConnectResponse` or a `ReleaseRequest`. An answer whose
/// terms do not fit the SSID is told as an `AbortIndication`: the ESID that says why has gone.
struct ConnectIndication {
    StartSession proposal;
};
/// The start is agreed, and this side speaks first.
struct ConnectConfirm {};
/// The session has ended, or is ending: the line is or goes down. A request whose command could not be sent tells
/// this at once, as a failure of the line.
struct AbortIndication {
    SessionEnd end;
};
struct StartFileIndication {
    FileOffer offer;
};
struct StartFileConfirm {
    FileAnswer answer;
};
/// A received DATA command, in its block of the line's pool.
struct DataIndication {
    PooledBlock block;
    bool creditRequired = false; ///< the window is used up: a `CreditRequest` lets the partner go on
};
struct CloseFileIndication {
    FileEnd end;
};
struct CloseFileConfirm {
    FileAnswer answer;
    bool changeDirection = false; ///< the partner asked for the turn: a CD is on its way
};
/// An EERP or NERP arrived. The partner waits for our RTR, which the session lets go with `ReceiptResponse` once it has
/// booked the receipt: a partner that has it forgets the receipt, so a crash in between would lose it.
struct ReceiptIndication {
    Receipt receipt;
};
/// A receipt went out and RTR is awaited; one that was to be signed and could not be went unsigned.
struct ReceiptSent {
    bool signingFailed = false;
};
struct ChangeDirectionIndication {};

using Indication = std::variant<Busy, Ready, ConnectIndication, ConnectConfirm, AbortIndication, StartFileIndication,
                                StartFileConfirm, DataIndication, CloseFileIndication, CloseFileConfirm,
                                ReceiptIndication, ReceiptSent, ChangeDirectionIndication>;

template <typename T>
bool Is(const Indication& indication) {
    return std::holds_alternative<T>(indication);
}

} // namespace oftp
} // namespace qx5
