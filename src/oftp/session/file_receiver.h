#pragma once

#include "jobs/eerp/eerp_manager.h"
#include "jobs/eerp/received_files.h"
#include "oftp/files/restart_files.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/session/file_booking.h"
#include "oftp/session/file_in_hand.h"
#include "oftp/session/group_file_list.h"
#include "oftp/session/incoming_data.h"
#include "oftp/session/oftp_security_provider.h"
#include "oftp/session/reception_end.h"
#include "oftp/session/reception_notice.h"
#include "oftp/session/reception_restart.h"
#include "oftp/session/reception_spare.h"
#include "platform/claim_table.h"

#include <functional>
#include <optional>

namespace qx5 {

/// The files that the partner sends in one session (RFC 5024, 5.3.3 to 5.3.9): answers each offer with SFPA or SFNA,
/// receives the data under a hidden name or into the part parked from a broken session, and answers the file's end
/// with EFPA only once the file is on disk whole and booked. A broken reception is parked for a restart where one was
/// agreed (`ReceptionRestart`); the end of a file is answered by `ReceptionEnd`. It owns the file in hand and the
/// answer to it, which its parts read; the machine and the group are the session's. One thread.
class FileReceiver {
public:
    /// What the receiver uses of its session at a step.
    struct Parts {
        const oftp::Agreement& agreed;
        IOftpSpecialFiles* specialFiles; ///< the files with reserved names, when the session has OFTP 2 security
        bool blockedAccount = false;     ///< the partner lacks the authentication certificate that it needs
    };

    FileReceiver(L3AbstractOFTPLine& line, TGroupFileList& group, IncomingData::MidFileSyncs midSyncs = {})
        : line_(line), group_(group), booking_(line, group, file_, place_), incoming_(midSyncs),
          restart_(line, file_, place_, incoming_), ending_(line, file_, place_, incoming_, booking_) {}

    /// Answers the file offered: takes it or refuses it with a reason.
    oftp::FileAnswer Answer(const oftp::FileOffer& offer, const Parts& parts);
    /// Decodes the subrecords of a DATA block; false for one that runs past the block.
    bool Decode(const DataBlock& block) { return incoming_.Decode(block); }
    /// Hashes and writes what `Decode` gave.
    void Store() { incoming_.Store(); }
    /// Holds a DATA block whose subrecords fit it, to be written with the others of its window (`IncomingData`).
    void Hold(PooledBlock block) { incoming_.Hold(std::move(block)); }
    bool Holds() const { return incoming_.Holds(); }
    bool HeldFull() const { return incoming_.HeldFull(); }
    void StoreHeld() { incoming_.StoreHeld(); }
    /// The answer to the end of the file, whose data ended as `end` announces: accepted only for a file that is on
    /// disk whole and booked.
    oftp::FileAnswer End(const oftp::FileEnd& end, const Parts& parts);
    /// The file answered last has a name reserved for the OFTP 2 security.
    bool Special() const { return file_.Special(); }
    /// Parks the partial file for a restart when that was agreed, else deletes it.
    void Abort(const Parts& parts);
    /// Deletes the partial file, when nothing else can be done with it.
    void Discard() const;
    /// The receipt of the file answered last waits to be queued until the answer has left (`ReceiptQueueing`).
    bool ReceiptWaiting() const { return booking_.Receipts().Waiting(); }
    void QueueWaitingReceipt() { booking_.Receipts().QueueWaiting(); }
    /// No file is to come in this session: the spares made for the next one go.
    void DiscardSpare() {
        spare_.Discard();
        booking_.Receipts().DiscardSpare();
    }

    bool Receiving() const { return incoming_.IsOpen(); }
    std::int64_t Received() const { return incoming_.Received(); }
    /// The files received whole, a list for each member of the group.
    TGroupedList& Booked() { return booking_.Booked(); }

private:
    ConnectionId Conn() const { return line_.ConnId(); }
    /// Takes the offer in hand, to come in blocks of `bufferSize`, and sets what it and its group member decide about
    /// the reception; gives the member's special functions.
    TSpecialFuncs BeginOffer(const oftp::FileOffer& offer, int bufferSize);
    /// The answer is SFNA with `reason`; `report` announces the file and logs why.
    void Refuse(oftp::AnswerReason reason, bool report);
    /// The answer is SFNA as `refusal` says, announced and logged.
    void Refuse(const oftp::FileRefusal& refusal);
    /// A file with a reserved name, for the OFTP 2 security.
    void TakeSpecialOffer(IOftpSpecialFiles& specialFiles);
    /// A reserved name from a partner whose certificate exchange and setups are off.
    void RefuseReservedName();
    void TakeOrdinaryOffer(const TSpecialFuncs& funcs, bool tryRestart, char level);
    /// Whether the offered file fits into the space left in the folder that takes it.
    /// The size that the offer announces, at least a kilobyte.
    std::uintmax_t OfferedBytes() const;
    /// False while another session receives the offered file into the same folder.
    bool ClaimReception(char level);
    /// Opens the file offered under a hidden name: the parked part with `restart`, when it can be taken up.
    bool OpenFile(bool restart, bool special);
    void Announce() const { notice_.Announce(file_.Offer(), place_); }
    IncomingData::Records Records() const;

    L3AbstractOFTPLine& line_;
    TGroupFileList& group_;
    FileInHand file_;
    oftp::FileAnswer answer_; ///< to the offer, then to the end of the file
    ReceptionPlace place_;
    ReceptionNotice notice_{line_, group_};
    FileBooking booking_;
    IncomingData incoming_;
    ReceptionRestart restart_; ///< the part of the file offered that a broken session parked
    ReceptionEnd ending_;
    FileClaim claim_;      ///< held until the file is published, parked or deleted
    ReceptionSpare spare_; ///< for the next file, made while the data of this one come
    bool ebcdic_ = false;
};

} // namespace qx5
