#pragma once

#include "jobs/eerp/eerp_manager.h"
#include "jobs/eerp/received_files.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/session/file_in_hand.h"
#include "oftp/session/group_file_list.h"
#include "oftp/session/receipt_queueing.h"
#include "oftp/session/reception_place.h"
#include "platform/crypto.h"

#include <optional>

namespace qx5 {

/// Books the files that a session receives: recognises a file offered again (RFC 5024, 5.3.3), gives a whole file its
/// name, notes it in the record of received files, queues its receipt when nothing else will (`ReceiptQueueing`), and
/// hands it to the EDI processing. It owns the lists of the files booked, which the session hands over at its end, and
/// the receipts' queueing. One thread.
class FileBooking {
public:
    /// How a file offered again was taken: its first copy stands, and the data just received is dropped.
    enum class Taken { No, AcknowledgedAgain, Completed, Failed };

    FileBooking(const L3AbstractOFTPLine& line, TGroupFileList& group, const FileInHand& file, ReceptionPlace& place)
        : line_(line), group_(group), file_(file), place_(place), receipts_(line) {}
    FileBooking(const FileBooking&) = delete;
    FileBooking& operator=(const FileBooking&) = delete;

    /// Whether the file offered was received before: refused as a duplicate when the partner had its receipt, else
    /// not, with the first copy kept when it stands.
    std::optional<oftp::FileRefusal> RecogniseReOffer();
    /// The copy stored of the file offered again, when it stands.
    const ReceivedFile* FirstCopy() const { return firstCopy_ ? &*firstCopy_ : nullptr; }
    /// Whether the data received in `data` is the first copy; a copy that a kill left published but not booked is
    /// booked now.
    Taken TakenBefore(const Path& data, const HashSink* hash);
    /// Chooses the name of the file received whole in `data` and notes it in the record of received files, where a
    /// file that gets the name is known from then on; false when that failed (reported, and the data deleted).
    bool Name(const Path& data);
    /// Then, once the data is on disk, gives the file that name, books it and stores its receipt when nothing else
    /// will: at once when the record of received files could not take it, else once the answer has left
    /// (`ReceiptQueueing::Waiting`).
    bool Publish(const Path& data, const HashSink* hash);
    /// Queues the file for the EDI processing when its partner has that on; reserved files never go.
    void HandToEdi();
    /// The queueing of the receipts of the files booked: the receipt of the file published last may wait there.
    ReceiptQueueing& Receipts() { return receipts_; }
    const ReceiptQueueing& Receipts() const { return receipts_; }
    /// The file in hand is done with.
    void Forget() { firstCopy_.reset(); }

    /// The files booked, a list for each member.
    TGroupedList& Booked() { return booked_; }

private:
    /// A file booked, with the receipt that it is owed, if any.
    struct Booking {
        std::optional<TEERPInfo> receipt;
    };

    ConnectionId Conn() const { return line_.ConnId(); }
    /// Notes the next free name in the record.
    void NameFree();
    /// Reports why the file in `data` cannot be taken, and deletes it.
    void Unnamed(const Path& data, const std::exception& error);
    /// Books the file published, with the receipt that it is owed when nothing else will queue one; none when that
    /// failed (reported, and the file deleted).
    std::optional<Booking> Book(const HashSink* hash);
    /// Notes the file published in the record of received files, once it is booked, with the receipt that it is owed;
    /// false when the record could not take it (reported).
    bool NoteStored(const ReceivedFile& file, std::optional<TEERPInfo> receipt);
    /// Queues the receipt of the file booked, once the file lasts under its name; `recorded` when the record keeps
    /// it. False when it cannot be queued: the file is then not taken.
    bool QueueReceipt(const TEERPInfo& receipt, bool recorded);
    /// Takes back the file booked last: out of its list, off the disk and out of the record.
    void Unbook();

    const L3AbstractOFTPLine& line_;
    TGroupFileList& group_;
    const FileInHand& file_;
    ReceptionPlace& place_;
    ReceiptQueueing receipts_;
    TGroupedList booked_;
    std::optional<ReceivedFile> firstCopy_; ///< the first copy stored of a file offered again
    ReceivedFile named_;                    ///< the entry of the file being published
    std::string wanted_;                    ///< the name that it was to have
    /// The file booked last, in its list.
    struct LastBooked {
        TFileList* list = nullptr;
        Path file;
    } lastBooked_;
};

} // namespace qx5
