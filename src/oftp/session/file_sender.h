#pragma once

#include "jobs/files/file_coder.h"
#include "jobs/files/file_list.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/odette_machine.h"
#include "oftp/session/file_in_hand.h"
#include "oftp/session/group_file_list.h"
#include "oftp/session/offer_terms.h"
#include "oftp/session/oftp_security_provider.h"
#include "oftp/session/outgoing_data.h"
#include "oftp/session/taken_files.h"
#include "partners/oftp_partner_read.h"
#include "platform/claim_table.h"
#include "platform/file_stream.h"

#include <memory>

namespace qx5 {

/// The files that a session sends (RFC 5024, 5.3.3 to 5.3.9): picks the next one that may go, offers it as the
/// partner's record wants it, sends its data as the credit allows, and moves a file that the partner took to "sent",
/// where its receipt finds it. It owns the file being sent and its offer, its claim, its data (`OutgoingData`) and the
/// files taken (`TakenFiles`); the machine, the group, the partner's record and the list of files are the session's.
/// One thread.
class FileSender {
public:
    /// What the sender uses of its session at a step.
    struct Parts {
        OdetteObj& machine;
        IOftpSpecialFiles* specialFiles; ///< the files with reserved names, when the session has OFTP 2 security
    };
    /// What the session learnt of its partner at the start.
    struct Terms {
        Path outDir;
        std::string partnerName;
        AnsiString sfidDest; ///< where files go whose line names no destination
        AnsiString ownSSID;
        bool uniqueDates = false; ///< files are dated by their sending, no two alike
    };
    using Sent = OutgoingData::Sent;

    FileSender(L3AbstractOFTPLine& line, TGroupFileList& group, const TOFTPPartnerRead& partner)
        : line_(line), group_(group), partner_(partner), data_(line), taken_(line, group) {}
    FileSender(const FileSender&) = delete;
    FileSender& operator=(const FileSender&) = delete;

    /// The files to send; the first is the next.
    void Start(TFileList& files, Terms terms);
    /// Files asked for while sending, which go next.
    void Append(std::vector<std::unique_ptr<TFileLine>> files);
    /// Drops the files that the partner's record no longer lets go as they were prepared, and those that the partner
    /// refused for good; gives their number.
    std::size_t DropUnfitFiles(TFileList& files) const;

    /// Opens the next file that may go now, passing over and reporting those that cannot; false when none is left.
    bool SelectNext(const Parts& parts);
    /// The file opened, as it is sent.
    bool HasFile() const { return current_ != nullptr; }
    /// Gives up the file opened and those after it.
    void Stop();
    /// Prepares the offer of the file opened in `format`, and announces it.
    void Offer(char format, const Parts& parts);
    /// The offer prepared last.
    const oftp::FileOffer& Offered() const { return file_.Offer(); }
    /// The partner's answer to the offer: true when it takes the file, whose reading then starts where it wants.
    bool Opened(const oftp::FileAnswer& answer, const Parts& parts);
    /// Sends the file's data as far as the credit allows.
    Sent Send(const Parts& parts) { return data_.Send(parts.machine); }
    /// Codes the next window while the partner's credit travels; false when the file cannot be read (reported).
    bool CodeAhead(const Parts& parts) { return data_.CodeAhead(parts.machine.Agreed().credit); }
    bool MayCodeAhead() const { return data_.MayCodeAhead(); }
    /// The bytes read so far, and whether all of them are out.
    std::int64_t SentBytes() const { return data_.SentBytes(); }
    bool AllSent() const { return data_.AllSent(); }
    /// What the end of the file announces.
    oftp::FileEnd End() const { return data_.End(); }
    /// The partner's answer to the end of the file. A file taken waits for `SettleTaken`, which the session calls as
    /// soon as the next offer is out, so that the partner's answer travels meanwhile.
    void Closed(const oftp::FileAnswer& answer, const oftp::Agreement& agreed);
    /// The file that the partner took last is registered as sent and moves to "sent", where it waits for its receipt
    /// (`TakenFiles`). Nothing when none waits.
    void SettleTaken() { taken_.Settle(); }
    /// Settles the file taken last, waits for the moves to "sent" and syncs their folders; the session calls it
    /// before the partner may speak again and before it reports its end. Reports a failure.
    void SettleMoves() { taken_.SettleMoves(); }
    /// Settles a file taken before, reporting a failure instead of throwing it, and closes the file being sent.
    void Close();
    /// The name of the file opened, for a report; empty when none is.
    std::string CurrentName() const { return current_ ? current_->PhysicalFileName() : std::string(); }

    /// The coder, as the agreed terms and the partner's record set it.
    void MakeCoder(const oftp::Agreement& agreed);

private:
    ConnectionId Conn() const { return line_.ConnId(); }
    const TSpecialFuncs& Funcs() const { return partner_.GetSpecialFuncs(); }
    TFileLine* Next();
    bool TestFile(TFileLine& line, const Parts& parts);
    /// Whether a receipt kept for a file offered as `line` would be has come already: the file is booked as
    /// delivered, and not offered again.
    bool DeliveredBefore(TFileLine& line);
    /// The partner's refusal said not to offer the file again: it is held, and the operator hears of it once.
    void RefusedForGood(TFileLine& line, int reasonCode, const std::string& reason);
    /// A file with a reserved name, as the OFTP 2 security prepares it.
    bool OpenSpecialFile(TFileLine& line, IOftpSpecialFiles& specialFiles);
    /// Whose files must not share a date and time: the partner's, its group's, and per virtual name where set.
    std::string SendingDateKey(const std::string& virtualName) const;
    void Announce(const TFileLine& line, const std::string& name, std::int64_t size, int bufferSize);

    L3AbstractOFTPLine& line_;
    TGroupFileList& group_;
    FileInHand file_; ///< the file offered
    const TOFTPPartnerRead& partner_;
    Terms terms_;
    TFileList* files_ = nullptr;
    std::size_t index_ = 0;
    TFileLine* current_ = nullptr;
    bool special_ = false; ///< the file opened has a reserved name, and goes as the OFTP 2 security prepared it
    OutgoingData data_;
    std::unique_ptr<TFileStreamEx> sendFile_;
    FileClaim claim_; ///< no other session sends the file at the same time
    bool recordSending_ = false;
    std::int64_t fileSize_ = 0;
    TakenFiles taken_;
};

} // namespace qx5
