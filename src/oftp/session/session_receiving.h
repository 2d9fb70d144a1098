#pragma once

#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/odette_machine.h"
#include "oftp/session/file_receiver.h"
#include "oftp/session/group_file_list.h"
#include "oftp/session/session_partner.h"
#include "oftp/session/session_receipts.h"
#include "oftp/session/session_report.h"
#include "oftp/session/session_turn.h"

#include <functional>

namespace qx5 {

/// The session's turns as listener (RFC 5024, 5.3.3 to 5.3.9): the partner offers files and sends their data and
/// receipts, or hands the turn over; after the session the files received whole go to their post-processing. It owns
/// the receiver and where its turn stands; the partner, the group, the receipts and the report are
/// the session's. One thread.
class SessionReceiving {
public:
    /// `wantsTurn`: whether the partner's record wants the turn back after a file, with something to send; told
    /// whether that file's receipt waits to be queued.
    SessionReceiving(L3AbstractOFTPLine& line, SessionPartner& partner, TGroupFileList& group,
                     SessionReceipts& receipts, SessionReport& report, const ReportEnd& reportEnd,
                     std::function<bool(bool receiptWaiting)> wantsTurn)
        : line_(line), partner_(partner), receipts_(receipts), report_(report), reportEnd_(reportEnd),
          wantsTurn_(std::move(wantsTurn)), receiver_(line, group) {}

    /// Where the files wait whose receipts may come, once the partner is known.
    void Begin(Path outDir) { outDir_ = std::move(outDir); }
    /// The turn is the partner's from the next step on.
    void Take() { stage_ = Stage::Idle; }
    TurnStep Step(OdetteObj& machine);

    /// Parks the partial file for a restart when that was agreed, else deletes it.
    void Abort(const OdetteObj& machine) { receiver_.Abort(ReceiverParts(machine)); }
    /// Deletes the partial file, when nothing else can be done with it.
    void Discard() const { receiver_.Discard(); }
    bool Receiving() const { return receiver_.Receiving(); }
    /// Hands the files received whole to their post-processing; `fallback` tells the screens that there were none
    /// (or none that can be processed), at the session's regular end.
    void HandOver(bool fallback);

private:
    enum class Stage { Idle, ReceiveData };

    ConnectionId Conn() const { return line_.ConnId(); }
    FileReceiver::Parts ReceiverParts(const OdetteObj& machine) const {
        return {machine.Agreed(), partner_.SpecialFiles(), partner_.Blocked()};
    }

    SessionReceipts::Parts ReceiptParts(OdetteObj& machine) const {
        return {machine, partner_.Security(), partner_.SpecialFiles(), reportEnd_};
    }

    /// Acts on what the machine told, where the turn stands now.
    TurnStep Act(oftp::Indication out, OdetteObj& machine);
    TurnStep Idle(OdetteObj& machine);
    /// What the machine told while no file comes.
    TurnStep Listen(const oftp::Indication& out, OdetteObj& machine);
    /// What the machine told while a file comes.
    TurnStep ReceiveData(oftp::Indication out, OdetteObj& machine);
    TurnStep EndOfFile(OdetteObj& machine, const oftp::FileEnd& end);
    /// Writes the DATA blocks held, and tells the progress.
    void StoreHeld();

    L3AbstractOFTPLine& line_;
    SessionPartner& partner_;
    SessionReceipts& receipts_;
    SessionReport& report_;
    const ReportEnd& reportEnd_;
    std::function<bool(bool receiptWaiting)> wantsTurn_;
    FileReceiver receiver_;
    Path outDir_;
    Stage stage_ = Stage::Idle;
};

} // namespace qx5
