#pragma once

#include "common/events/odette_interface.h"
#include "jobs/files/file_list.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/odette_machine.h"
#include "oftp/session/file_sender.h"
#include "oftp/session/group_file_list.h"
#include "oftp/session/session_partner.h"
#include "oftp/session/session_receipts.h"
#include "oftp/session/session_report.h"
#include "oftp/session/session_turn.h"

#include <optional>

namespace qx5 {

/// The session's turns as speaker (RFC 5024, 5.3.3 to 5.3.9 and 5.3.13): offers and sends the files that may go, then
/// the receipts owed, and hands the turn back or ends the session. It owns the sender and where its turn stands; the
/// partner, the group, the receipts and the report are the session's. One thread.
class SessionSending {
public:
    SessionSending(L3AbstractOFTPLine& line, SessionPartner& partner, TGroupFileList& group, SessionReceipts& receipts,
                   SessionReport& report, const ReportEnd& reportEnd)
        : line_(line), partner_(partner), receipts_(receipts), report_(report), reportEnd_(reportEnd),
          sender_(line, group, partner.Record()) {}

    /// Loads what waits in `outDir` for a partner that called us into `files`, without the files that jobs send and
    /// those that no longer fit the partner's record.
    void Collect(TFileList& files, const Path& outDir);
    /// The files to send once the start is agreed; the first goes first.
    void Begin(TFileList& files, FileSender::Terms terms, const oftp::Agreement& agreed);
    /// The turn is ours. `handedOver`: the partner gave it with CD, so that having nothing to say ends the session.
    TurnStep Take(OdetteObj& machine, bool handedOver);
    TurnStep Step(OdetteObj& machine);

    /// A file is still to go in this session.
    bool HasFile() const { return sender_.HasFile(); }
    void SettleMoves() { sender_.SettleMoves(); }
    /// Registers a file that the partner took, if the next offer did not, and closes the file being sent.
    void Close() { sender_.Close(); }

private:
    enum class Stage { Idle, WaitFileOpen, SendData, WaitDataContinue, WaitCloseFile, WaitRTR };

    ConnectionId Conn() const { return line_.ConnId(); }
    const TSpecialFuncs& Funcs() const { return partner_.Funcs(); }
    FileSender::Parts SenderParts(OdetteObj& machine) const { return {machine, partner_.SpecialFiles()}; }
    SessionReceipts::Parts ReceiptParts(OdetteObj& machine) const {
        return {machine, partner_.Security(), partner_.SpecialFiles(), reportEnd_};
    }
    TurnStep Run(Stage stage, OdetteObj& machine);

    /// Offers the next file, or ends the turn. `reports`: what the file before reported, which follows the offer.
    TurnStep Idle(OdetteObj& machine, TOdetteInterface::Hold* reports = nullptr);
    /// The partner handed us the turn and we have nothing to say: the session ends, a success once its ESID is out.
    TurnStep Release(OdetteObj& machine);
    /// Hands the turn to the partner with CD.
    TurnStep HandBack(OdetteObj& machine);
    /// The session ended between files, as the machine told: the command asked for could not go.
    TurnStep Lost(const oftp::AbortIndication& abort);
    /// Whether the partner's record names a folder for the files that it is sent.
    bool HasOutgoingFolder() const;
    TurnStep WaitFileOpen(OdetteObj& machine);
    /// What the machine told while the offer awaits its answer.
    TurnStep FileOpening(const oftp::Indication& out, OdetteObj& machine);
    TurnStep SendData(OdetteObj& machine);
    TurnStep WaitDataContinue(OdetteObj& machine);
    TurnStep WaitCloseFile(OdetteObj& machine);
    /// What the machine told while the end of the file awaits its answer.
    TurnStep FileClosing(const oftp::Indication& out, OdetteObj& machine);
    /// The file in flight is lost with the session, which ended as `end` says.
    TurnStep SendFailed(OdetteObj& machine, const oftp::SessionEnd& end);
    /// The file cannot be read to its end.
    TurnStep Unreadable(OdetteObj& machine);
    /// Sends the next receipt owed; none when none is, and the turn may go on.
    std::optional<TurnStep> SendReceipt(OdetteObj& machine);
    TurnStep WaitRTR(OdetteObj& machine);

    L3AbstractOFTPLine& line_;
    SessionPartner& partner_;
    SessionReceipts& receipts_;
    SessionReport& report_;
    const ReportEnd& reportEnd_;
    FileSender sender_;
    Path outDir_;
    Stage stage_ = Stage::Idle;
    bool handedOver_ = false; ///< the partner's CD gave us the turn
};

} // namespace qx5
