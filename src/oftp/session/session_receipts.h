#pragma once

#include "jobs/eerp/eerp_manager.h"
#include "jobs/files/file_line.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/odette_machine.h"
#include "oftp/session/confirmed_receipts.h"
#include "oftp/session/group_file_list.h"
#include "oftp/session/oftp_security_provider.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qx5 {

/// The end-to-end responses of one session (RFC 5024, 5.3.13 and 5.3.14): those the partner's group is owed go out
/// one at a time, each owed until the partner's RTR; those received end the wait of a file sent. It owns the receipt
/// in hand and the claim on the one being sent; the machine, the group and the security are the session's.
class SessionReceipts {
public:
    /// What the receipts use of their session at a step.
    struct Parts {
        OdetteObj& machine;
        IOftpSecurity* security;         ///< the partner's OFTP 2 security, when the session has any
        IOftpSpecialFiles* specialFiles; ///< the files with reserved names, when the session has OFTP 2 security
        /// Reports an end of the session: a receipt that was to be signed leaves unsigned.
        const std::function<void(const oftp::SessionEnd&)>& reportEnd;
    };

    /// What the sending of the next receipt owed came to.
    struct Sent {
        enum class What {
            NoneOwed, ///< nothing is owed: the turn may go on
            AwaitingRTR,
            Failed, ///< the session has ended; the receipt stays owed for the next one
        } what = What::NoneOwed;
        std::optional<oftp::SessionEnd> end; ///< `Failed`: how, as the machine told it
    };
    /// After the partner's answer to a receipt sent.
    struct Answered {
        enum class What {
            Waiting,     ///< no answer yet
            Failed,      ///< the session has ended; the receipt stays owed
            Confirmed,   ///< the receipt is no longer owed
            FilesToSend, ///< confirmed, and the partner asked for certificates, which go before the turn does
        } what = What::Waiting;
        std::vector<std::unique_ptr<TFileLine>> files;
        std::optional<oftp::SessionEnd> end; ///< `Failed`: how, as the machine told it
    };

    SessionReceipts(const L3AbstractOFTPLine& line, TGroupFileList& group)
        : line_(line), group_(group), leaving_(line) {}
    /// Lets a receipt that the partner confirmed leave the queue, should the session end before the next went out.
    ~SessionReceipts();
    SessionReceipts(const SessionReceipts&) = delete;
    SessionReceipts& operator=(const SessionReceipts&) = delete;

    /// Sends the next receipt that the group is owed, from `ownId`. The one confirmed before leaves the queue while
    /// this one travels; when none is owed, or the session ends, it has left once this returns.
    Sent SendNext(const Parts& parts, const AnsiString& ownId);
    /// Takes the partner's RTR to the receipt sent. It leaves the queue with the next `SendNext`, or before this
    /// returns the certificates asked for; those confirmed before have left when this returns a failure.
    Answered AwaitRTR(const Parts& parts);
    /// A receipt received: the file it names leaves the sent list, and its signature and hash are checked. Files
    /// named by none are looked for in `outDir`. What it booked is on disk when this returns, before our answer.
    void Evaluate(const oftp::Receipt& received, const Parts& parts, const Path& outDir);
    /// Every receipt confirmed has left the queue and the record: the turn goes on without receipts, or the session
    /// ends and hands over what it received. Reports a failure instead of throwing it.
    void Settle();

private:
    ConnectionId Conn() const { return line_.ConnId(); }
    /// The receipt that the partner confirmed last is on its way out of the queue.
    void Release();
    /// A receipt that was to be signed and went unsigned is reported as it leaves.
    void ReportUnsigned(const oftp::Indication& out, const Parts& parts);
    /// The partner's answer to the communication setup that we sent it.
    void EvaluateSetup(const TSentFileFlags& wanted, DateTime when, const Parts& parts);
    /// Reports what the signature and the file hash of the receipt in hand say.
    void CheckSignature(const std::string& fileName, const std::optional<std::string>& expectedHash,
                        IOftpSecurity* security);

    const L3AbstractOFTPLine& line_;
    TGroupFileList& group_;
    oftp::Receipt receipt_;              ///< sent and owed until RTR, or received
    std::optional<ClaimedEERP> sending_; ///< the receipt being sent, owed until the partner's RTR
    /// Confirmed by the partner's RTR, and still claimed, until the next receipt is out.
    std::optional<ClaimedEERP> confirmed_;
    ConfirmedReceipts leaving_;
};

} // namespace qx5
