#include "common/errors/oftp_errors.h"
#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "ediprocessing/vda_od_interface.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "oftp/files/file_name_patterns.h"
#include "oftp/protocol/data_decoder.h"
#include "oftp/session/odette_session.h"
#include "oftp/session/special_files.h"
#include "partners/mandant_manager.h"
#include "platform/claim_table.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

// The steps of a session while it is listener: answer offers, write the data, book the file (RFC 5024, 5.3.3 to
// 5.3.9). A file is received under a hidden name and gets its own only when it is whole.

namespace qx5 {

namespace {

constexpr int kReasonUnspecified = 99;
constexpr int kReasonWrongByteCount = 11;
constexpr int kReasonAccessMethodFailure = 12;

bool RestartInRecords(const oftp::FileOffer& offer) {
    return offer.format == 'F' && offer.envelope == 0;
}

bool EnsureFolder(const Path& folder) {
    try {
        ForceDirectories(folder);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

RestartIdentity IdentityOf(const oftp::FileOffer& offer, char level) {
    AnsiString time = offer.time;
    if (level >= oftp::kLevel14)
        time += Format("%04d", offer.timeCount).c_str();
    return {offer.fileName, offer.date, time};
}

/// Stands for a file under reception, so that no two sessions receive the same file into one folder at once.
Path ReceptionKey(const Path& folder, const RestartIdentity& identity) {
    const AnsiString id = identity.name + '\0' + identity.date + '\0' + identity.time;
    return folder / ("~Receiving." + ToHex(AsBytes(id)));
}

} // namespace

DateTime OdetteSession::OfferedDateTime() {
    const std::string text = ToUtf8(od_->offer.date) + ToUtf8(od_->offer.time);
    if (auto time = StrToDateTimeFmt("YYYYMMDDhhmmss", text))
        return *time;
    OdetteInterface().InternalError(Conn(), ToUtf8(od_->offer.date) + " " + ToUtf8(od_->offer.time),
                                    ErrorClass::Warning, InternalErrors::DateConvertError);
    return Now();
}

void OdetteSession::IdleListener() {
    line_.connSuccess = true;
    isReceiving_ = true;
    const UserOut out = od_->Handle(UserIn::f_none);
    switch (out) {
    case UserOut::f_start_file_ind: ReceiveOffer(); break;
    case UserOut::f_eerp_ind: EvaluateReceipt(false); break;
    case UserOut::f_nerp_ind: EvaluateReceipt(true); break;
    case UserOut::f_cd_ind:
        od_->cdRequired = false;
        cdReceived_ = true;
        Run(StepId::IdleSpeaker);
        break;
    case UserOut::f_abort_ind: {
        // Only a regular end, or a partner that drops an idle line after the last file, count as success.
        const bool regularEnd = od_->reason == AbortReason::releaseInd && od_->reasonCode == 0;
        const bool droppedWhenIdle = od_->reason == AbortReason::disconnectedData && line_.lastError == 0 &&
                                     line_.GetL3Type() != TL3Type::l3tISDN;
        line_.connSuccess = regularEnd || droppedWhenIdle;
        ErrorOut(true);
        Run(StepId::WaitDisconnect);
        break;
    }
    default: break;
    }
}

bool OdetteSession::TestPostProcNeed() {
    TOFTPPartnerRead& member = groupList_.Reader();
    needsPostProc_ = member.GetInCryptFiles() || member.GetInSignFiles() ||
                     (member.GetInGZip() && od_->offer.compression > 0) || member.GetSpecialFuncs().ebcDicReceive ||
                     switchLF_;
    return needsPostProc_;
}

int OdetteSession::CheckOffer() {
    const auto& offer = od_->offer;
    TOFTPPartnerRead& member = groupList_.Reader();
    if (!MandantManager().FindID(offer.dest)) {
        od_->description = "Unknown destination ID.";
        return 2;
    }
    if (offer.compression == 1 && !member.GetInGZip())
        return 18;
    const bool inCrypt = member.GetInCryptFiles(), inSign = member.GetInSignFiles();
    if (offer.secLevel == 0) {
        if (inCrypt)
            return 17;
        return inSign ? 20 : 0;
    }
    const bool unknownSuite = offer.cipherSuite < 1 || offer.cipherSuite > 7;
    int refusal = 0;
    switch (offer.secLevel) {
    case 1: refusal = !inCrypt ? 16 : inSign ? 20 : 0; break;
    case 2: refusal = !inSign ? 19 : inCrypt ? 17 : 0; break;
    default: refusal = inCrypt && inSign ? 0 : inCrypt ? 19 : 16; break;
    }
    return refusal != 0 ? refusal : unknownSuite ? 15 : 0;
}

void OdetteSession::ReceiveOffer() {
    auto& events = OdetteInterface();
    auto& offer = od_->offer;
    od_->reasonCode = 0;
    od_->answerRetry = false;
    const std::string virtualName = ToUtf8(offer.fileName);
    fname_ = oname_ = virtualName;
    specialFile_ = IsReservedFileName(virtualName);
    groupList_.FindSFIDinGroup(offer.orig, offer.dest);
    TOFTPPartnerRead& member = groupList_.Reader();
    memberKey_ = groupList_.SelectedKeyCode();
    const TSpecialFuncs funcs = member.GetSpecialFuncs();
    const Path memberIn = groupList_.InDir();
    switchLF_ = funcs.recordsWithLF && offer.format == 'F';
    inDir_ = TestPostProcNeed() ? memberIn / std::string(kIncomingBackupFolder) : memberIn;
    ebcdicReceive_ = funcs.ebcDicReceive && !specialFile_;
    const bool tryRestart = offer.restartPos > 0 && od_->vRestart && !specialFile_;
    offeredTime_ = OfferedDateTime();
    receiveGPID_ = 0;
    writeFailed_ = false;
    typeVReceive_ = 0;
    auto refuse = [&](int reason, bool report) {
        od_->startFile = false;
        od_->reasonCode = reason;
        if (report) {
            AnnounceReception();
            if (reason == 2)
                events.InternalError(Conn(), ToUtf8(offer.dest), ErrorClass::Error, InternalErrors::InvalidDestination,
                                     reason);
            else
                events.InternalError(Conn(), virtualName, ErrorClass::Error, InternalErrors::FileParamsWrong, reason);
        }
    };

    od_->startFile = true;
    od_->description.clear();
    if (specialFile_ && specialFiles_) {
        if (const int reason = specialFiles_->CheckOffer(offer); reason != 0) {
            refuse(reason, true);
        } else {
            const Path target = specialFiles_->ReceivePath(offer, memberKey_);
            inDir_ = target.parent_path();
            fname_ = target.filename();
            needsPostProc_ = false;
            offer.restartPos = 0;
            od_->startFile = EnsureFolder(inDir_) && OpenReceiveFile(false, true);
            if (!od_->startFile)
                refuse(kReasonUnspecified, false);
        }
    } else if (specialFile_) {
        // Certificate exchange and communication setups need OFTP 2 security, which this build lacks.
        od_->description = "ACX / PDX not active.";
        events.InternalError(Conn(),
                             Format(Tr("\"%s\" is a reserved file name for AXC/PDX which is deactived for this "
                                       "partner. File rejected."),
                                    virtualName),
                             ErrorClass::Error);
        specialFile_ = false;
        refuse(kReasonUnspecified, true);
    } else if (blockedAccount_) {
        od_->description = "Account blocked: no valid authentication certificate.";
        refuse(kReasonUnspecified, true);
        od_->answerRetry = true;
    } else if (!EnsureFolder(inDir_)) {
        AnnounceReception();
        events.InternalError(Conn(), inDir_.string() + "|" + SysErrorMessage(errno), ErrorClass::Error,
                             InternalErrors::NoInDir);
        refuse(kReasonUnspecified, false);
    } else if (const int reason = CheckOffer(); reason != 0) {
        refuse(reason, true);
    } else if (!ClaimReception()) {
        // A partner that calls again at once after a cut may find the session of the cut call still holding the
        // part it received, not yet parked: taken now, the file would start again from 0. It comes back once the
        // part is parked, and then only the rest is sent.
        od_->description = "File is still being received in another session.";
        refuse(kReasonUnspecified, true);
        od_->answerRetry = true;
    } else {
        typeVReceive_ = offer.format != 'V' ? 0 : (offer.compression == 1 || offer.secLevel != 0) ? -1 : 1;
        reRec_.reset();
        if (tryRestart) {
            auto record = GetRestart(inDir_);
            if (record && IsRestartFile(*record, IdentityOf(offer, od_->vProtVersion)) && offer.format != 'V' &&
                record->RecordMode() == RestartInRecords(offer)) {
                offer.restartPos = std::min(offer.restartPos, record->count);
                fname_ = record->dosName.filename();
                receiveGPID_ = record->gpid;
                reRec_ = std::move(record);
            }
        }
        if (!reRec_)
            offer.restartPos = 0;
        if (!reRec_ && !funcs.patternInput.empty()) {
            try {
                fname_ = GetPartnerReceiveFilename(memberKey_, funcs.patternInput,
                                                   {virtualName, ToUtf8(offer.dest), ToUtf8(offer.orig)});
            } catch (const std::exception&) {
                fname_ = virtualName;
            }
        }
        fname_ = TFileCoder::CheckFileName(fname_);
        od_->startFile = OpenReceiveFile(reRec_.has_value());
        if (!od_->startFile) {
            recvClaim_.reset();
            refuse(kReasonUnspecified, false);
        }
    }
    hash_.reset();
    if (od_->startFile && od_->vProtVersion >= oftp::kLevel20 && offer.cipherSuite != 0)
        hash_ = std::make_unique<HashSink>(OFTP2CipherToSBHash(static_cast<TOFTP2CipherSuite>(offer.cipherSuite)));
    if (od_->startFile && reRec_)
        HashKeptPart();
    events.AcceptReceivingFile(Conn(), od_->startFile, od_->description, od_->reasonCode);
    od_->Handle(UserIn::f_start_file_rs);
    if (od_->startFile)
        doServer_ = StepId::ReceiveData;
}

bool OdetteSession::ClaimReception() {
    recvClaim_ = Claims().TryClaim(ReceptionKey(inDir_, IdentityOf(od_->offer, od_->vProtVersion)));
    return recvClaim_ != nullptr;
}

bool OdetteSession::NameTaken(const std::string& name) const {
    const Path memberIn = groupList_.InDir();
    // A file waiting for its post-processing in "Backup" will be published under that name too.
    return FileExists(inDir_ / name) || FileExists(memberIn / name) ||
           FileExists(memberIn / std::string(kIncomingBackupFolder) / name);
}

bool OdetteSession::OpenReceiveFile(bool restart, bool special) {
    auto& events = OdetteInterface();
    const TGPID jobId = line_.GetJobID();
    recvData_ = HiddenTempName(inDir_);
    if (restart && BeginRestartJob(*reRec_, recvData_)) {
        const bool records = reRec_->RecordMode();
        const std::int64_t position = od_->offer.restartPos * reRec_->StepSize();
        AnnounceReception();
        events.InternalError(Conn(), std::to_string(od_->offer.restartPos), ErrorClass::Hint,
                             records ? InternalErrors::DoRestartRecords : InternalErrors::DoRestart);
        try {
            recvFile_ = std::make_unique<TFileStreamEx>(recvData_, FileMode::ReadWrite);
            MoveToRestartPos(*reRec_, *recvFile_, od_->offer.restartPos);
            recvSink_.emplace(*recvFile_);
            recvBytes_ = position;
            return true;
        } catch (const std::exception& error) {
            events.InternalError(Conn(), fname_ + "|" + Describe(error), ErrorClass::Error,
                                 InternalErrors::FileAccessError);
            recvFile_.reset();
            DeleteFile(recvData_);
            return false;
        }
    }
    reRec_.reset();
    od_->offer.restartPos = 0;
    const std::string wanted = fname_;
    if (!special && (!TFileCoder::IsUsableFileName(fname_) || NameTaken(fname_))) {
        do
            fname_ = TFileCoder::GetNextFileName(fname_);
        while (NameTaken(fname_));
    }
    receiveGPID_ = TFileList::GetNewUniqueFileID(inDir_ / fname_, jobId);
    AnnounceReception();
    if (fname_ != wanted)
        events.InternalError(Conn(), (inDir_ / wanted).string() + "|" + fname_, ErrorClass::Hint,
                             InternalErrors::ieLocalFileRenamed);
    try {
        recvFile_ = std::make_unique<TFileStreamEx>(recvData_, FileMode::CreateNew);
        recvSink_.emplace(*recvFile_);
    } catch (const EOSError& error) {
        events.InternalError(Conn(), fname_, ErrorClass::Error, InternalErrors::FileAccessError, error.Code());
        od_->answerRetry = false;
        return false;
    }
    recvBytes_ = 0;
    return true;
}

void OdetteSession::AnnounceReception() {
    TOFTPFileInfo info;
    const auto& offer = od_->offer;
    TOFTPPartnerRead& member = groupList_.Reader();
    info.direction = TFileDirection::fdIncoming;
    info.name = fname_;
    info.folder = inDir_;
    info.targetDir = groupList_.InDir();
    info.vName = ToUtf8(offer.fileName);
    info.sfidDest = ToUtf8(offer.dest);
    info.sfidOrig = ToUtf8(offer.orig);
    info.partnerKey = memberKey_;
    info.partnerDesc = member.GetName();
    info.specialFunctions = member.SpecialFuncsToList();
    info.size = offer.fileSize1K * 1024;
    info.dateTime = offeredTime_;
    info.description = offer.description;
    info.fileId = receiveGPID_;
    OdetteInterface().StartReceivingFile(Conn(), std::move(info), needsPostProc_ ? FILEFLAG_NEEDSPOSTPROC : 0,
                                         od_->vBufSize);
}

void OdetteSession::HashKeptPart() {
    if (!hash_ || !recvFile_)
        return;
    // The partner's receipt covers the whole file: the part kept from the broken session counts too.
    std::string buffer(64 * 1024, '\0');
    for (std::int64_t at = 0; at < recvBytes_;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(buffer.size(), recvBytes_ - at));
        const std::size_t got = recvFile_->ReadAt(at, std::span<char>(buffer.data(), want));
        if (got == 0)
            break;
        hash_->Write(BytesView(buffer.data(), got));
        at += static_cast<std::int64_t>(got);
    }
}

void OdetteSession::ReceiveData() {
    const UserOut out = od_->Handle(UserIn::f_none);
    switch (out) {
    case UserOut::f_data_ind: {
        DataBlock* block = std::exchange(od_->currData, nullptr);
        const bool decoded = block && DecodeBlock(*block);
        if (block)
            line_.FreeData(*block);
        // The partner goes on sending while the block is hashed and written.
        if (decoded && od_->creditRequired)
            od_->Handle(UserIn::f_set_credit_rq);
        if (block)
            StoreDecoded();
        if (!decoded) {
            // A subrecord that runs past its block: nothing after it can be trusted.
            AbortReception();
            od_->reason = AbortReason::wrongDataBlock;
            Release(6, "Invalid subrecord in DATA");
            ErrorOut(false);
            Run(StepId::WaitDisconnect);
            return;
        }
        ReportProgress(recvBytes_);
        break;
    }
    case UserOut::f_close_file_ind: EndOfFile(); break;
    case UserOut::f_abort_ind:
        AbortReception();
        line_.connSuccess = false;
        od_->transferSuccess = false;
        ErrorOut(false);
        Run(StepId::WaitDisconnect);
        break;
    default: break;
    }
}

bool OdetteSession::DecodeBlock(const DataBlock& block) {
    decoded_.clear();
    const bool whole = oftp::DecodeDataBlock(block.Data(), [this](BytesView bytes, bool endOfRecord) {
        recvBytes_ += static_cast<std::int64_t>(bytes.size());
        lastBlock_ = endOfRecord;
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
        } catch (const std::exception&) {
            writeFailed_ = true;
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
    ReportProgress(recvBytes_, true);
    if (typeVReceive_ == 1 && !record_.empty() && !writeFailed_) {
        // The last record lacks its end mark: it is kept as it came.
        if (hash_)
            hash_->Write(record_);
        try {
            WriteReceived(record_);
        } catch (const std::exception&) {
            writeFailed_ = true;
        }
        record_.clear();
    }
    try {
        if (!writeFailed_)
            SyncReceived();
    } catch (const std::exception&) {
        writeFailed_ = true;
    }
    recvSink_.reset();
    recvFile_.reset();
    od_->transferSuccess = false;
    if (writeFailed_) {
        // A file that is not on disk whole must not be acknowledged.
        DeleteFile(recvData_);
        od_->reasonCode = kReasonAccessMethodFailure;
        od_->description = "File cannot be written";
        events.InternalError(Conn(), (inDir_ / fname_).string(), ErrorClass::Error, InternalErrors::FileAccessError, 0,
                             receiveGPID_);
        events.EndReceivingFile(Conn(), false, od_->description, recvBytes_, od_->reasonCode);
    } else if (recvBytes_ != od_->fileEnd.unitCount) {
        DeleteFile(recvData_);
        od_->reasonCode = kReasonWrongByteCount;
        od_->description = Format("Bytes received = %d; Bytes in EFID = %d", recvBytes_, od_->fileEnd.unitCount);
        events.ExternalError(Conn(),
                             Format(Tr("Wrong file size ( received bytes: %d / expected bytes: %d )"), recvBytes_,
                                    od_->fileEnd.unitCount),
                             AbortReason::fileWrongSize, 0, "Wiederholung");
        events.EndReceivingFile(Conn(), false, od_->description, recvBytes_, od_->reasonCode);
    } else if (specialFile_) {
        try {
            // A reserved file replaces the last one of its kind and is processed at once.
            MoveFileReplacing(recvData_, inDir_ / fname_);
            specialFiles_->Received(inDir_ / fname_, od_->offer, memberKey_);
            od_->transferSuccess = true;
            events.EndReceivingFile(Conn(), true, {}, recvBytes_, 0);
        } catch (const std::exception& error) {
            DeleteFile(recvData_);
            od_->reasonCode = kReasonAccessMethodFailure;
            od_->description = "File cannot be stored";
            events.InternalError(Conn(), Describe(error), ErrorClass::Error, InternalErrors::CertExchange);
            events.EndReceivingFile(Conn(), false, od_->description, recvBytes_, od_->reasonCode);
        }
    } else if (PublishReceivedFile()) {
        od_->transferSuccess = true;
        od_->description.clear();
        HandToEdi();
        events.EndReceivingFile(Conn(), true, {}, recvBytes_, 0);
    } else {
        od_->reasonCode = kReasonAccessMethodFailure;
        od_->description = "File cannot be stored";
        events.EndReceivingFile(Conn(), false, od_->description, recvBytes_, od_->reasonCode);
    }
    od_->cdRequired = specialFile_ || (forceCD_ && (flOut_ != nullptr || groupList_.EERPAvailable(Receipts::All)));
    specialFile_ = false;
    reRec_.reset();
    recvClaim_.reset();
    hash_.reset();
    od_->Handle(UserIn::f_close_file_rs);
    doServer_ = StepId::IdleListener;
}

bool OdetteSession::PublishReceivedFile() {
    auto& events = OdetteInterface();
    const auto& offer = od_->offer;
    const std::string wanted = fname_;
    while (!MoveFileNoReplace(recvData_, inDir_ / fname_)) {
        if (!FileExists(recvData_))
            return false;
        fname_ = TFileCoder::GetNextFileName(fname_);
    }
    if (fname_ != wanted)
        events.InternalError(Conn(), (inDir_ / wanted).string() + "|" + fname_, ErrorClass::Hint,
                             InternalErrors::ieLocalFileRenamed);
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
        events.InternalError(Conn(), Describe(error), ErrorClass::Error, InternalErrors::EERPStore);
        const Path published = booked.FullFileName();
        list.RemoveFile(published);
        DeleteFile(published);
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
            Conn(), Format(Tr("Error passing file to Module EDI: [%s] %s"), ClassName(error), error.what()),
            ErrorClass::Error, InternalErrors::NoError, 0, receiveGPID_);
    }
}

void OdetteSession::AbortReception() {
    if (!recvFile_)
        return;
    auto& events = OdetteInterface();
    const auto& offer = od_->offer;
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
    if (od_->vRestart && !writeFailed_) {
        events.InternalError(Conn(), ToUtf8(offer.fileName), ErrorClass::Hint, InternalErrors::PrepareRestart);
        const BrokenReception broken{IdentityOf(offer, od_->vProtVersion), inDir_ / fname_, receiveGPID_, recvBytes_,
                                     recvData_};
        parked = RestartInRecords(offer) && offer.maxRecSize > 0 ? PrepareRecFileForRestart(broken, offer.maxRecSize)
                                                                 : PrepareFileForRestart(broken);
    }
    if (!parked)
        DeleteFile(recvData_);
    recvClaim_.reset();
    line_.connSuccess = false;
}

} // namespace qx5
