#include "oftp/session/file_booking.h"

#include "common/errors/fault_report.h"
#include "common/errors/oftp_errors.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "ediprocessing/vda_od_interface.h"
#include "foundation/text.h"
#include "jobs/eerp/eerp_manager.h"
#include "jobs/files/file_coder.h"
#include "oftp/session/error_specifiers.h"
#include "partners/mandant_manager.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {

using oftp::AnswerReason;

std::optional<oftp::FileRefusal> FileBooking::RecogniseReOffer() {
    firstCopy_.reset();
    const VirtualFileId id = file_.Id();
    std::optional<ReceivedFile> first;
    try {
        first = ReceivedFiles().Find(place_.memberKey, id);
    } catch (const std::exception&) {
        // Reported by the record; without it the file is taken as a new one.
    }
    std::optional<TEERPInfo> owed;
    if (!first || first->state == ReceivedFile::State::Stored)
        owed = EERPManager().FindOwedEERP(place_.memberKey, id);
    if (!first) {
        // Stored before the record was kept: its owed receipt tells it.
        if (owed)
            firstCopy_ = ReceivedFile{.id = id,
                                      .path = owed->inDir / owed->physFileName,
                                      .stored = {.size = owed->fileSize},
                                      .gpid = owed->gpid,
                                      .state = ReceivedFile::State::Stored,
                                      .receiptAtReception = true};
        return std::nullopt;
    }
    if (first->state == ReceivedFile::State::Publishing) {
        // A kill in the midst of publishing: the file got its name, or it was never stored and comes as a new one.
        if (first->stored.inode != 0 && StoredFileId::Of(first->path) == first->stored)
            firstCopy_ = std::move(first);
        return std::nullopt;
    }
    // Our EFPA got lost: the copy stored is whole, and the partner has not had its receipt. The record keeps a receipt
    // until the partner has confirmed it, also one not yet queued.
    if (owed || first->receipt || !first->receiptAtReception) {
        firstCopy_ = std::move(first);
        return std::nullopt;
    }
    return oftp::FileRefusal{.reasonCode = AnswerReason::DuplicateFile, .description = "Duplicate file."};
}

FileBooking::Taken FileBooking::TakenBefore(const Path& data, const HashSink* hash) {
    if (!firstCopy_)
        return Taken::No;
    std::error_code error;
    const auto size = std::filesystem::file_size(data, error);
    if (error || static_cast<std::int64_t>(size) != firstCopy_->stored.size)
        return Taken::No; // the same name, date and time, but another content: kept beside the first
    DeleteFile(data);
    Taken taken = Taken::AcknowledgedAgain;
    if (firstCopy_->state == ReceivedFile::State::Publishing) {
        // Published before a kill, but not booked: what the kill left undone is done now, once.
        place_.folder = firstCopy_->path.parent_path();
        place_.name = firstCopy_->path.filename();
        place_.gpid = firstCopy_->gpid;
        const bool owed = EERPManager().FindOwedEERP(place_.memberKey, firstCopy_->id).has_value();
        std::optional<Booking> booked;
        if (!owed && !(booked = Book(hash)))
            return Taken::Failed;
        const bool recorded = NoteStored(*firstCopy_, booked ? booked->receipt : std::nullopt);
        if (booked && booked->receipt && !QueueReceipt(*booked->receipt, recorded))
            return Taken::Failed;
        taken = owed ? Taken::AcknowledgedAgain : Taken::Completed;
    }
    OdetteInterface().InternalError(
        Conn(),
        Format(Tr("\"%s\" was stored whole in an earlier session, whose acknowledgement the partner did not get. It "
                  "is acknowledged again and not stored twice."),
               firstCopy_->path.string()),
        ErrorClass::Hint, InternalErrors::NoError, 0, firstCopy_->gpid);
    return taken;
}

bool FileBooking::Name(const Path& data) {
    // The record names the file before it gets its name: a kill in between leaves no file unknown to it.
    wanted_ = place_.name;
    named_ = ReceivedFile{.id = file_.Id(), .stored = StoredFileId::Of(data), .gpid = place_.gpid};
    try {
        NameFree();
        return true;
    } catch (const std::exception& error) {
        Unnamed(data, error);
        return false;
    }
}

void FileBooking::NameFree() {
    place_.name = FreeReceptionName(group_, place_.folder, place_.name);
    named_.path = place_.File();
    ReceivedFiles().Put(place_.memberKey, named_);
}

void FileBooking::Unnamed(const Path& data, const std::exception& error) {
    // Without its entry the file would not be told from a new one when offered again: it is not taken.
    DeleteFile(data);
    OdetteInterface().InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError, 0,
                                    place_.gpid);
}

bool FileBooking::Publish(const Path& data, const HashSink* hash) {
    auto& events = OdetteInterface();
    try {
        while (!MoveFileNoReplace(data, named_.path, FolderSync::ByCaller)) {
            if (!FileExists(data))
                return false;
            NameFree();
        }
    } catch (const std::exception& error) {
        Unnamed(data, error);
        return false;
    }
    if (place_.name != wanted_)
        events.InternalError(Conn(), report::Renamed{.from = (place_.folder / wanted_).native(), .to = place_.name},
                             ErrorClass::Hint, InternalErrors::ieLocalFileRenamed);
    const std::optional<Booking> booked = Book(hash);
    if (!booked)
        return false;
    try {
        // The name lasts before the record says stored: an entry that keeps a receipt then always names a file that
        // we had, and its receipt is owed even once the file has been taken away.
        SyncFolder(place_.folder);
    } catch (const std::exception& error) {
        events.InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError, 0,
                             place_.gpid);
        Unbook();
        return false;
    }
    const bool recorded = NoteStored(named_, booked->receipt);
    // Only a file that lasts under its name is owed a receipt. One that the record keeps is on disk already: its
    // queue's file can wait until our EFPA has left.
    if (booked->receipt && recorded) {
        receipts_.Wait(std::move(*booked->receipt));
        return true;
    }
    return !booked->receipt || QueueReceipt(*booked->receipt, recorded);
}

bool FileBooking::NoteStored(const ReceivedFile& file, std::optional<TEERPInfo> receipt) {
    const TSpecialFuncs funcs = group_.Reader().GetSpecialFuncs();
    ReceivedFile stored = file;
    stored.state = ReceivedFile::State::Stored;
    stored.receiptAtReception = funcs.blindEERP || !place_.needsPostProc;
    stored.receipt = std::move(receipt);
    // The receipt that the file is owed reaches the disk with this change, which is written at once, and stays in it
    // until the partner has confirmed it: the queue's own file of it then needs no sync. Without one, a file that the
    // record still shows as publishing is recognised as stored all the same while its receipt is owed
    // (`TakenBefore`), so the change can wait for the record's next one, as long as it is on disk before the receipt
    // leaves. A file that waits for its post-processing has no receipt yet to tell it: its change is written now.
    const auto when = stored.receiptAtReception && !stored.receipt ? ReceivedFiles::Durability::WithNextChange
                                                                   : ReceivedFiles::Durability::Now;
    try {
        ReceivedFiles().Put(place_.memberKey, stored, when);
    } catch (const std::exception& error) {
        // The file is stored and booked: it is acknowledged, and an offer again is recognised as one.
        OdetteInterface().InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError, 0,
                                        place_.gpid);
        return false;
    }
    return true;
}

std::optional<FileBooking::Booking> FileBooking::Book(const HashSink* hash) {
    const auto& offer = file_.Offer();
    TOFTPPartnerRead& member = group_.Reader();
    const TSpecialFuncs funcs = member.GetSpecialFuncs();
    auto line = std::make_unique<TFileLine>(place_.File(), place_.gpid);
    TFileList& list = booked_.ListFor(place_.memberKey, MandantManager().FindID(offer.dest).value_or(0));
    if (list.destPath.empty())
        list.destPath = group_.InDir();
    TFileLine& booked = list.AddFile(std::move(line), place_.needsPostProc ? ExtInfo::LoadOrCreate : ExtInfo::Skip);
    try {
        booked.SetStr(TExtFileVar::efv_PartnerKey, place_.memberKey);
        booked.SetSFID(ToUtf8(offer.orig));
        booked.SetOwnSFID(ToUtf8(offer.dest));
        booked.SetInt(TExtFileVar::efv_CipherSuit, static_cast<int>(offer.cipherSuite));
        booked.SetBool(TExtFileFlag::eff_GZip, offer.compression == oftp::FileCompression::Compressed);
        booked.SetBool(TExtFileFlag::eff_Ebcdic, funcs.ebcDicReceive);
        if (offer.format == 'V') {
            booked.SetBool(TExtFileFlag::eff_NeedsCRLF, false);
            booked.SetInt(TExtFileVar::efv_DataSetLength,
                          place_.records == VariableRecords::Packed ? -offer.maxRecSize : 0);
        } else {
            booked.SetBool(TExtFileFlag::eff_NeedsCRLF, place_.switchLF);
            booked.SetInt(TExtFileVar::efv_DataSetLength, offer.maxRecSize);
        }
        booked.SetBool(TExtFileFlag::eff_Signed, oftp::IsSigned(offer.secLevel));
        booked.SetBool(TExtFileFlag::eff_Encrypted, oftp::IsEncrypted(offer.secLevel));
        booked.SetBool(TExtFileFlag::eff_Envelope, false);
        booked.SetBool(TExtFileFlag::eff_signedEERPrequest, offer.signedEERP);
        booked.SetStr(TExtFileVar::efv_Description, offer.description);
        booked.SetInt(TExtFileVar::efv_UncompressedFileSize, offer.origSize);
        if (hash)
            booked.SetStr(TExtFileVar::efv_FileHash, ToHex(hash->Digest()));
        // The receipt repeats name, date, time and counter exactly as the partner sent them.
        booked.SetReceivedAs({ToUtf8(offer.fileName), ToUtf8(offer.date), ToUtf8(offer.time), offer.timeCount});
        booked.SetTransferState(TFileTransferState::ftsEERPOutstanding);
        if (funcs.blindEERP)
            booked.SetTransferState(TFileTransferState::ftsNone);
        lastBooked_ = {&list, booked.FullFileName()};
        if (funcs.blindEERP || !place_.needsPostProc) {
            TEERPInfo receipt = booked.ReceiptInfo();
            receipt.keyCode = place_.memberKey;
            return Booking{std::move(receipt)};
        }
    } catch (const std::exception& error) {
        OdetteInterface().InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::EERPStore);
        lastBooked_ = {&list, booked.FullFileName()};
        Unbook();
        return std::nullopt;
    }
    return Booking{};
}

bool FileBooking::QueueReceipt(const TEERPInfo& receipt, bool recorded) {
    try {
        // On disk through the record's entry of the file, which keeps it until the partner has confirmed it; by its
        // own syncs when the record could not take it.
        receipts_.Store(receipt, recorded ? TEERPManager::Durability::KeptElsewhere : TEERPManager::Durability::Now);
        return true;
    } catch (const std::exception& error) {
        OdetteInterface().InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::EERPStore);
        Unbook();
        return false;
    }
}

void FileBooking::Unbook() {
    lastBooked_.list->RemoveFile(lastBooked_.file);
    DeleteFile(lastBooked_.file);
    try {
        ReceivedFiles().Remove(place_.memberKey, file_.Id());
    } catch (const std::exception&) {
        // Left for a file that is gone, it makes the next offer a new file.
    }
}

void FileBooking::HandToEdi() {
    TOFTPPartnerRead& member = group_.Reader();
    if (!member.GetSpecialFuncs().ediActive) {
        SysWatch().Status(Format(Tr("EDI not enabled for \"%s\""), member.GetName()), 1);
        return;
    }
    TVDAOdInterface* edi = VDAOdInterface();
    if (!edi)
        return;
    const Path file = group_.InDir() / place_.name;
    try {
        // A file that post-processing has still to unpack waits for it in the EDI queue.
        if (place_.needsPostProc)
            edi->PutIncomingOnHold(file, place_.memberKey, place_.gpid, line_.GetJobID());
        else
            edi->PutIncoming(file, place_.memberKey, place_.gpid, line_.GetJobID());
    } catch (const std::exception& error) {
        OdetteInterface().InternalError(
            Conn(), Format(Tr("Error passing file to Module EDI: [%s] %s"), GradeText(GradeOf(error)), error.what()),
            ErrorClass::Error, InternalErrors::NoError, 0, place_.gpid);
    }
}

} // namespace qx5
