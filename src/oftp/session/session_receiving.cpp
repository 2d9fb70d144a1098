#include "common/errors/fault_report.h"
#include "common/errors/oftp_errors.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "ediprocessing/vda_od_interface.h"
#include "foundation/text.h"
#include "jobs/eerp/received_files.h"
#include "oftp/protocol/data_decoder.h"
#include "oftp/session/error_specifiers.h"
#include "oftp/session/odette_session.h"
#include "oftp/session/special_files.h"
#include "partners/mandant_manager.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

// The steps of a session while it is listener, once it took a file (session_offer.cpp): write the data, book the
// file (RFC 5024, 5.3.4 to 5.3.9). A file is received under a hidden name and gets its own only when it is whole.

namespace qx5 {

namespace {

using oftp::AnswerReason;
using oftp::EsidReason;

} // namespace

void OdetteSession::IdleListener() {
    line_.connSuccess = true;
    isReceiving_ = true;
    NoteAuthenticatedPartner();
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (const auto* offered = std::get_if<oftp::StartFileIndication>(&out)) {
        offer_ = offered->offer;
        ReceiveOffer();
    } else if (const auto* received = std::get_if<oftp::ReceiptIndication>(&out)) {
        receipts_.Evaluate(received->receipt, ReceiptParts(), outDir_);
    } else if (oftp::Is<oftp::ChangeDirectionIndication>(out)) {
        cdRequired_ = false;
        cdReceived_ = true;
        Run(StepId::IdleSpeaker);
    } else if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        // Only a regular end, or a partner that drops an idle line after the last file, count as success.
        const AbortReason reason = abort->end.reason;
        const bool regularEnd = reason == AbortReason::releaseInd && abort->end.reasonCode == Code(EsidReason::Normal);
        const bool droppedWhenIdle =
            reason == AbortReason::disconnectedData && line_.lastError == 0 && line_.GetL3Type() != TL3Type::l3tISDN;
        line_.connSuccess = regularEnd || droppedWhenIdle;
        ErrorOut(true, abort->end);
        Run(StepId::WaitDisconnect);
    }
}

void OdetteSession::ReceiveData() {
    oftp::Indication out = od_->Handle(oftp::Poll{});
    if (auto* data = std::get_if<oftp::DataIndication>(&out)) {
        const bool decoded = DecodeBlock(*data->block);
        data->block.Reset();
        // The partner goes on sending while the block is hashed and written.
        if (decoded && data->creditRequired)
            od_->Handle(oftp::CreditRequest{});
        StoreDecoded();
        if (!decoded) {
            // A subrecord that runs past its block: nothing after it can be trusted.
            AbortReception();
            Release(EsidReason::InvalidData, "Invalid subrecord in DATA", AbortReason::wrongDataBlock);
            ErrorOut(false);
            Run(StepId::WaitDisconnect);
            return;
        }
        report_.Progress(recvBytes_);
    } else if (const auto* ended = std::get_if<oftp::CloseFileIndication>(&out)) {
        fileEnd_ = ended->end;
        EndOfFile();
    } else if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        AbortReception();
        line_.connSuccess = false;
        answer_.accepted = false;
        ErrorOut(false, abort->end);
        Run(StepId::WaitDisconnect);
    }
}

bool OdetteSession::DecodeBlock(const DataBlock& block) {
    decoded_.clear();
    const bool whole = oftp::DecodeDataBlock(block.Data(), [this](BytesView bytes, bool endOfRecord) {
        recvBytes_ += static_cast<std::int64_t>(bytes.size());
        if (typeVReceive_ != 1) {
            decoded_ += bytes;
            return;
        }
        // Each record is written with a line end, which the hash does not cover: it was not sent.
        record_ += bytes;
        if (!endOfRecord)
            return;
        if (hash_)
            hash_->Write(record_);
        decoded_ += record_;
        decoded_ += ebcdicReceive_ ? std::string_view("\r\x25") : std::string_view("\r\n");
        record_.clear();
    });
    return whole;
}

void OdetteSession::StoreDecoded() {
    if (typeVReceive_ != 1 && hash_)
        hash_->Write(decoded_);
    if (!writeFailed_ && !decoded_.empty()) {
        try {
            WriteReceived(decoded_);
        } catch (const std::exception& error) {
            writeFailed_ = true;
            writeNoRoom_ = IsOutOfSpace(error);
        }
    }
}

void OdetteSession::WriteReceived(BytesView data) {
    constexpr std::int64_t kWriteBackStep = 16 << 20;
    const std::int64_t before = recvBytes_ - static_cast<std::int64_t>(data.size());
    recvSink_->Write(data);
    // The disk starts early on a large file, so that the sync before EFPA has less left to do.
    if (before / kWriteBackStep != recvBytes_ / kWriteBackStep)
        recvFile_->StartWriteBack();
}

void OdetteSession::SyncReceived() {
    recvSink_->Flush();
    recvFile_->Sync();
}

void OdetteSession::EndOfFile() {
    auto& events = OdetteInterface();
    report_.Progress(recvBytes_, true);
    if (typeVReceive_ == 1 && !record_.empty() && !writeFailed_) {
        // The last record lacks its end mark: it is kept as it came.
        if (hash_)
            hash_->Write(record_);
        try {
            WriteReceived(record_);
        } catch (const std::exception& error) {
            writeFailed_ = true;
            writeNoRoom_ = IsOutOfSpace(error);
        }
        record_.clear();
    }
    try {
        if (!writeFailed_)
            SyncReceived();
    } catch (const std::exception& error) {
        writeFailed_ = true;
        writeNoRoom_ = IsOutOfSpace(error);
    }
    recvSink_.reset();
    recvFile_.reset();
    answer_.accepted = false;
    if (writeFailed_) {
        // A file that is not on disk whole must not be acknowledged.
        DeleteFile(recvData_);
        // RFC 5024, 5.3.6: a file that finds no room is too big; the partner may send it again later.
        answer_.refusal.reasonCode = Code(writeNoRoom_ ? AnswerReason::FileTooBig : AnswerReason::AccessMethodFailure);
        answer_.refusal.description = writeNoRoom_ ? "Not enough disk space." : "File cannot be written";
        events.InternalError(Conn(), (inDir_ / fname_).string(), ErrorClass::Error, InternalErrors::FileAccessError, 0,
                             receiveGPID_);
        events.EndReceivingFile(Conn(), false, answer_.refusal.description, recvBytes_, answer_.refusal.reasonCode);
    } else if (recvBytes_ != fileEnd_.unitCount) {
        DeleteFile(recvData_);
        answer_.refusal.reasonCode = Code(AnswerReason::InvalidByteCount);
        answer_.refusal.description = Format("Bytes received = %d; Bytes in EFID = %d", recvBytes_, fileEnd_.unitCount);
        events.ExternalError(
            Conn(),
            Format(Tr("Wrong file size ( received bytes: %d / expected bytes: %d )"), recvBytes_, fileEnd_.unitCount),
            AbortReason::fileWrongSize, 0, oftp::kRetry);
        events.EndReceivingFile(Conn(), false, answer_.refusal.description, recvBytes_, answer_.refusal.reasonCode);
    } else if (specialFile_) {
        try {
            // A reserved file replaces the last one of its kind and is processed at once.
            MoveFileReplacing(recvData_, inDir_ / fname_);
            specialFiles_->Received(inDir_ / fname_, offer_, memberKey_);
            answer_.accepted = true;
            events.EndReceivingFile(Conn(), true, {}, recvBytes_, 0);
        } catch (const std::exception& error) {
            DeleteFile(recvData_);
            answer_.refusal.reasonCode = Code(AnswerReason::AccessMethodFailure);
            answer_.refusal.description = "File cannot be stored";
            events.InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::CertExchange);
            events.EndReceivingFile(Conn(), false, answer_.refusal.description, recvBytes_, answer_.refusal.reasonCode);
        }
    } else if (const Taken taken = TakenBefore(); taken == Taken::AcknowledgedAgain || taken == Taken::Completed) {
        answer_.accepted = true;
        answer_.refusal.description.clear();
        if (taken == Taken::Completed)
            HandToEdi();
        events.EndReceivingFile(Conn(), true, {}, recvBytes_, 0);
    } else if (taken == Taken::No && PublishReceivedFile()) {
        answer_.accepted = true;
        answer_.refusal.description.clear();
        HandToEdi();
        events.EndReceivingFile(Conn(), true, {}, recvBytes_, 0);
    } else {
        answer_.refusal.reasonCode = Code(AnswerReason::AccessMethodFailure);
        answer_.refusal.description = "File cannot be stored";
        events.EndReceivingFile(Conn(), false, answer_.refusal.description, recvBytes_, answer_.refusal.reasonCode);
    }
    cdRequired_ = specialFile_ || (forceCD_ && (flOut_ != nullptr || groupList_.EERPAvailable(Receipts::All)));
    specialFile_ = false;
    reRec_.reset();
    reOffered_.reset();
    recvClaim_.reset();
    hash_.reset();
    od_->Handle(oftp::CloseFileResponse{answer_, std::exchange(cdRequired_, false)});
    doServer_ = StepId::IdleListener;
}

OdetteSession::Taken OdetteSession::TakenBefore() {
    if (!reOffered_)
        return Taken::No;
    std::error_code error;
    const auto size = std::filesystem::file_size(recvData_, error);
    if (error || static_cast<std::int64_t>(size) != reOffered_->stored.size)
        return Taken::No; // the same name, date and time, but another content: kept beside the first
    DeleteFile(recvData_);
    Taken taken = Taken::AcknowledgedAgain;
    if (reOffered_->state == ReceivedFile::State::Publishing) {
        // Published before a kill, but not booked: what the kill left undone is done now, once.
        inDir_ = reOffered_->path.parent_path();
        fname_ = reOffered_->path.filename();
        receiveGPID_ = reOffered_->gpid;
        const bool booked = EERPManager().FindOwedEERP(memberKey_, reOffered_->id).has_value();
        if (!booked && !BookReceivedFile())
            return Taken::Failed;
        NoteStored(*reOffered_);
        taken = booked ? Taken::AcknowledgedAgain : Taken::Completed;
    }
    OdetteInterface().InternalError(
        Conn(),
        Format(Tr("\"%s\" was stored whole in an earlier session, whose acknowledgement the partner did not get. It "
                  "is acknowledged again and not stored twice."),
               reOffered_->path.string()),
        ErrorClass::Hint, InternalErrors::NoError, 0, reOffered_->gpid);
    return taken;
}

bool OdetteSession::PublishReceivedFile() {
    auto& events = OdetteInterface();
    const std::string wanted = fname_;
    // The record names the file before it gets its name: a kill in between leaves no file unknown to it.
    ReceivedFile file{.id = OfferedId(), .stored = StoredFileId::Of(recvData_), .gpid = receiveGPID_};
    try {
        for (;;) {
            while (NameTaken(fname_))
                fname_ = TFileCoder::GetNextFileName(fname_);
            file.path = inDir_ / fname_;
            ReceivedFiles().Put(memberKey_, file);
            if (MoveFileNoReplace(recvData_, file.path))
                break;
            if (!FileExists(recvData_))
                return false;
        }
    } catch (const std::exception& error) {
        // Without its entry the file would not be told from a new one when offered again: it is not taken.
        DeleteFile(recvData_);
        events.InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError, 0,
                             receiveGPID_);
        return false;
    }
    if (fname_ != wanted)
        events.InternalError(Conn(), ReportParts{(inDir_ / wanted).native(), fname_}.Joined(), ErrorClass::Hint,
                             InternalErrors::ieLocalFileRenamed);
    if (!BookReceivedFile())
        return false;
    NoteStored(file);
    return true;
}

void OdetteSession::NoteStored(const ReceivedFile& file) {
    const TSpecialFuncs funcs = groupList_.Reader().GetSpecialFuncs();
    ReceivedFile stored = file;
    stored.state = ReceivedFile::State::Stored;
    stored.receiptAtReception = funcs.blindEERP || !needsPostProc_;
    try {
        ReceivedFiles().Put(memberKey_, stored);
    } catch (const std::exception& error) {
        // The file is stored and booked: it is acknowledged, and an offer again is recognised as one.
        OdetteInterface().InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError, 0,
                                        receiveGPID_);
    }
}

bool OdetteSession::BookReceivedFile() {
    auto& events = OdetteInterface();
    const auto& offer = offer_;
    TOFTPPartnerRead& member = groupList_.Reader();
    const TSpecialFuncs funcs = member.GetSpecialFuncs();
    auto line = std::make_unique<TFileLine>(inDir_ / fname_, receiveGPID_);
    TFileList& list = listsIn_.ListFor(memberKey_, MandantManager().FindID(offer.dest).value_or(0));
    if (list.destPath.empty())
        list.destPath = groupList_.InDir();
    TFileLine& booked = list.AddFile(std::move(line), needsPostProc_ ? ExtInfo::LoadOrCreate : ExtInfo::Skip);
    try {
        booked.SetStr(TExtFileVar::efv_PartnerKey, memberKey_);
        booked.SetSFID(ToUtf8(offer.orig));
        booked.SetOwnSFID(ToUtf8(offer.dest));
        booked.SetInt(TExtFileVar::efv_CipherSuit, offer.cipherSuite);
        booked.SetBool(TExtFileFlag::eff_GZip, offer.compression == 1);
        booked.SetBool(TExtFileFlag::eff_Ebcdic, funcs.ebcDicReceive);
        if (offer.format == 'V') {
            booked.SetBool(TExtFileFlag::eff_NeedsCRLF, false);
            booked.SetInt(TExtFileVar::efv_DataSetLength, typeVReceive_ < 0 ? -offer.maxRecSize : 0);
        } else {
            booked.SetBool(TExtFileFlag::eff_NeedsCRLF, switchLF_);
            booked.SetInt(TExtFileVar::efv_DataSetLength, offer.maxRecSize);
        }
        booked.SetBool(TExtFileFlag::eff_Signed, (offer.secLevel & 2) != 0);
        booked.SetBool(TExtFileFlag::eff_Encrypted, (offer.secLevel & 1) != 0);
        booked.SetBool(TExtFileFlag::eff_Envelope, false);
        booked.SetBool(TExtFileFlag::eff_signedEERPrequest, offer.signedEERP);
        booked.SetStr(TExtFileVar::efv_Description, offer.description);
        booked.SetInt(TExtFileVar::efv_UncompressedFileSize, offer.origSize);
        if (hash_)
            booked.SetStr(TExtFileVar::efv_FileHash, ToHex(hash_->Digest()));
        // The receipt repeats name, date, time and counter exactly as the partner sent them.
        booked.SetReceivedAs({ToUtf8(offer.fileName), ToUtf8(offer.date), ToUtf8(offer.time), offer.timeCount});
        booked.SetTransferState(TFileTransferState::ftsEERPOutstanding);
        if (funcs.blindEERP) {
            booked.SetTransferState(TFileTransferState::ftsNone);
            booked.CreateEERP();
        } else if (!needsPostProc_) {
            booked.CreateEERP();
        }
    } catch (const std::exception& error) {
        events.InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::EERPStore);
        const Path published = booked.FullFileName();
        list.RemoveFile(published);
        DeleteFile(published);
        try {
            ReceivedFiles().Remove(memberKey_, OfferedId());
        } catch (const std::exception&) {
            // Left as publishing for a file that is gone, it makes the next offer a new file.
        }
        return false;
    }
    return true;
}

void OdetteSession::HandToEdi() {
    TOFTPPartnerRead& member = groupList_.Reader();
    if (!member.GetSpecialFuncs().ediActive) {
        SysWatch().Status(Format(Tr("EDI not enabled for \"%s\""), member.GetName()), 1);
        return;
    }
    TVDAOdInterface* edi = VDAOdInterface();
    if (!edi)
        return;
    const Path file = groupList_.InDir() / fname_;
    try {
        // A file that post-processing has still to unpack waits for it in the EDI queue.
        if (needsPostProc_)
            edi->PutIncomingOnHold(file, memberKey_, receiveGPID_, line_.GetJobID());
        else
            edi->PutIncoming(file, memberKey_, receiveGPID_, line_.GetJobID());
    } catch (const std::exception& error) {
        OdetteInterface().InternalError(
            Conn(), Format(Tr("Error passing file to Module EDI: [%s] %s"), GradeText(GradeOf(error)), error.what()),
            ErrorClass::Error, InternalErrors::NoError, 0, receiveGPID_);
    }
}

void OdetteSession::AbortReception() {
    if (!recvFile_)
        return;
    auto& events = OdetteInterface();
    const auto& offer = offer_;
    try {
        if (!writeFailed_)
            SyncReceived();
    } catch (const std::exception&) {
        writeFailed_ = true;
    }
    recvSink_.reset();
    recvFile_.reset();
    events.EndReceivingFile(Conn(), false, {}, recvBytes_, 0);
    bool parked = false;
    if (od_->Agreed().restart && !writeFailed_) {
        events.InternalError(Conn(), ToUtf8(offer.fileName), ErrorClass::Hint, InternalErrors::PrepareRestart);
        const BrokenReception broken{OfferIdentity(), inDir_ / fname_, receiveGPID_, recvBytes_, recvData_};
        parked = RestartInRecords() && offer.maxRecSize > 0 ? PrepareRecFileForRestart(broken, offer.maxRecSize)
                                                            : PrepareFileForRestart(broken);
    }
    if (!parked)
        DeleteFile(recvData_);
    recvClaim_.reset();
    line_.connSuccess = false;
}

} // namespace qx5
