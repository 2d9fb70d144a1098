#include "common/errors/fault_report.h"
#include "common/errors/oftp_errors.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "foundation/text.h"
#include "oftp/files/file_name_patterns.h"
#include "oftp/session/error_specifiers.h"
#include "oftp/session/odette_session.h"
#include "oftp/session/special_files.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

#include <cstring>

// The steps of a session while it is speaker: choose, offer and send files (RFC 5024, 5.3.3 to 5.3.9).

namespace qx5 {

namespace {

std::int64_t UnitsOf(std::int64_t bytes) {
    return (bytes + 1023) / 1024;
}

TOdetFileFormat FormatOf(char format) {
    switch (format) {
    case 'F': return TOdetFileFormat::offFixed;
    case 'V': return TOdetFileFormat::offVariable;
    case 'T': return TOdetFileFormat::offText;
    default: return TOdetFileFormat::offUnstructured;
    }
}

} // namespace

TFileLine* OdetteSession::NextOutLine() {
    ++outIndex_;
    flOut_ = outIndex_ < listOut_->Count() ? &listOut_->GetFileLine(outIndex_) : nullptr;
    return flOut_;
}

std::size_t OdetteSession::TestOutDir() {
    return listOut_->RemoveIf([this](TFileLine& line) {
        return line.GetBool(TExtFileFlag::eff_Encrypted) != partner_.GetOutCryptFiles() ||
               line.GetBool(TExtFileFlag::eff_Signed) != partner_.GetOutSignFiles() ||
               line.GetBool(TExtFileFlag::eff_GZip) != partner_.GetOutGZip() ||
               line.GetBool(TExtFileFlag::eff_Ebcdic) != Funcs().ebcDicSend;
    });
}

void OdetteSession::IdleSpeaker() {
    line_.connSuccess = true;
    isReceiving_ = false;
    file_.special = false;
    NoteAuthenticatedPartner();
    // A file that is refused here has moved `flOut_` on already.
    while (flOut_) {
        if (flOut_->TransferState() != TFileTransferState::ftsNone)
            NextOutLine();
        else if (TestFile(*flOut_))
            break;
    }
    auto& events = OdetteInterface();
    char format = Funcs().SendingFormat();
    if (flOut_ && (format == 'F' || format == 'V') && Funcs().maxRecSize < 1) {
        format = 'U';
        events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::InvalidRecordSize);
    }
    if (flOut_ && od_->Agreed().mode == 'R') {
        events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::PartnerIsSender);
        CloseSendFile();
        flOut_ = nullptr;
    }
    if (flOut_ && outDir_.string().size() < 4) {
        events.InternalError(Conn(), {}, ErrorClass::Warning, InternalErrors::NoOutDir);
        CloseSendFile();
        flOut_ = nullptr;
    }
    if (flOut_) {
        OfferFile(format);
        return;
    }
    if (!SendAllEerp())
        return;
    if (cdReceived_) {
        Release(oftp::EsidReason::Normal, {});
        events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::EndNoError);
        doServer_ = StepId::WaitDisconnect;
        return;
    }
    od_->Handle(oftp::ChangeDirectionRequest{});
    doServer_ = StepId::IdleListener;
}

bool OdetteSession::TestFile(TFileLine& line) {
    auto& events = OdetteInterface();
    const std::string virtualName = line.GetVirtualFileName();
    // Where the file is: the partner's outgoing folder, unless its job's preparation has put it elsewhere.
    const Path file = line.FullFileName().is_absolute() ? line.FullFileName() : outDir_ / line.PhysicalFileName();
    if (IsReservedFileName(virtualName) && specialFiles_)
        return OpenSpecialFile(line);
    if (IsReservedFileName(virtualName)) {
        // Certificates and communication setups go only with OFTP 2 security, which this build lacks.
        events.InternalError(Conn(),
                             Format(Tr("\"%s\" needs the OFTP 2 certificate exchange, which is not available. The "
                                       "file is not sent."),
                                    virtualName),
                             ErrorClass::Error, InternalErrors::NoError, 0, line.GID());
        NextOutLine();
        return false;
    }
    if (!line.Validate()) {
        events.InternalError(Conn(), line.LastError(), ErrorClass::Error, InternalErrors::FileHasChanged, 0,
                             line.GID());
        line.SetTransferState(TFileTransferState::ftsInvalid);
        NextOutLine();
        return false;
    }
    if (line.FileSize() == 0) {
        events.InternalError(Conn(), file.string(), ErrorClass::Error, InternalErrors::EmptyFileError, 0, line.GID());
        line.SetTransferState(TFileTransferState::ftsError);
        NextOutLine();
        return false;
    }
    sendClaim_ = Claims().TryClaim(file);
    if (!sendClaim_ || !FileExists(file)) {
        sendClaim_.reset();
        // Another session, maybe with the same partner, is sending it now.
        events.DebugOut(Conn(), Format(Tr("\"%s\" is being sent in another session."), file.string()));
        NextOutLine();
        return false;
    }
    try {
        if (timestampCurrentTime_)
            line.UseUniqueFileDate(SendingDateKey(virtualName));
        sendFile_ = std::make_unique<TFileStreamEx>(file, FileMode::Read);
    } catch (const EOSError& error) {
        events.InternalError(Conn(), file.string(), ErrorClass::Error, InternalErrors::FileAccessError, error.Code(),
                             line.GID());
        sendClaim_.reset();
        NextOutLine();
        return false;
    }
    return true;
}

bool OdetteSession::OpenSpecialFile(TFileLine& line) {
    file_.special = true;
    const auto prepared = specialFiles_->PrepareToSend(line);
    try {
        if (prepared) {
            sendFile_ = std::make_unique<TFileStreamEx>(*prepared, FileMode::Read);
            return true;
        }
    } catch (const EOSError& error) {
        OdetteInterface().InternalError(Conn(), prepared->string(), ErrorClass::Error, InternalErrors::FileAccessError,
                                        error.Code(), line.GID());
    }
    file_.special = false;
    NextOutLine();
    return false;
}

std::string OdetteSession::SendingDateKey(const std::string& virtualName) const {
    std::string key =
        Funcs().sendingDateGroup && !partner_.GetGroup().empty() ? partner_.GetGroup() : partner_.GetKeyCode();
    if (Funcs().sendingDateFile)
        key += "_" + virtualName;
    return key;
}

void OdetteSession::OfferFile(char format) {
    TFileLine& line = *flOut_;
    auto& offer = file_.offer;
    offer = {};
    const std::string virtualName = line.GetVirtualFileName();
    const std::string name = OfferedName(virtualName);
    offer.fileName = ToAnsi(name);
    const std::int64_t size = file_.special && sendFile_ ? sendFile_->Size() : line.FileSize();
    offer.fileSize1K = UnitsOf(size);
    offer.origSize = UnitsOf(line.GetInt(TExtFileVar::efv_UncompressedFileSize));
    offer.date = ToAnsi(line.GetEERPDate());
    offer.time = ToAnsi(line.GetEERPTime());
    if (line.GetInt(TExtFileVar::efv_dtExtension) == 0)
        line.SetInt(TExtFileVar::efv_dtExtension, 1);
    offer.timeCount = static_cast<int>(line.GetInt(TExtFileVar::efv_dtExtension));
    offer.dest = line.GetSFID().empty() ? sfidDest_ : ToAnsi(line.GetSFID());
    const std::string ownSFID(Trim(line.GetOwnSFID()));
    offer.orig = !ownSFID.empty() ? ToAnsi(ownSFID) : !Trim(Funcs().ownSFID).empty() ? Funcs().ownSFID : GetOwnSSID();
    offer.format = format;
    offer.maxRecSize = Funcs().maxRecSize;
    offer.description = line.GetStr(TExtFileVar::efv_Description);
    SetOfferedProtection(virtualName);
    recordSending_ = (format == 'V' || format == 'F') && offer.secLevel == 0 && !partner_.GetOutGZip();
    offer.restartPos = OfferedRestartPosition(format, size);
    if (name != virtualName) {
        line.SetVirtualFileName(name);
        line.SetSFID(ToUtf8(offer.dest));
        line.SetOwnSFID(ToUtf8(offer.orig));
    }
    AnnounceSending(line, name, size);
    od_->Handle(oftp::StartFileRequest{offer});
    doServer_ = StepId::WaitFileOpen;
    cdReceived_ = false;
}

std::string OdetteSession::OfferedName(const std::string& virtualName) const {
    if (!listOut_->fixedFileNames || listOut_->fixedFileNames->Lines().empty())
        return virtualName;
    try {
        return GetPartnerSendingFilename(partnerName_, virtualName);
    } catch (const std::exception&) {
        return virtualName;
    }
}

void OdetteSession::SetOfferedProtection(const std::string& virtualName) {
    auto& offer = file_.offer;
    offer.signedEERP = partner_.GetOutSignEERP();
    offer.secLevel = (partner_.GetOutSignFiles() ? 2 : 0) + (partner_.GetOutCryptFiles() ? 1 : 0);
    if (partner_.GetOutGZip()) {
        offer.compression = 1;
        offer.envelope = 1;
    }
    offer.cipherSuite = static_cast<int>(partner_.GetCipherSuite());
    if (offer.secLevel != 0)
        offer.envelope = 1;
    if (!file_.special)
        return;
    // Reserved files carry their own protection, if any; the exchange sets what their offer says.
    offer.format = 'U';
    offer.secLevel = offer.compression = offer.envelope = 0;
    offer.signedEERP = false;
    if (virtualName == kCommunicationSetupFile && partner_.GetOutSignFiles()) {
        offer.secLevel = 2;
        offer.envelope = 1;
    }
}

std::int64_t OdetteSession::OfferedRestartPosition(char format, std::int64_t size) const {
    if (!od_->Agreed().restart || format == 'V')
        return 0;
    if (file_.RestartInRecords() && file_.offer.maxRecSize > 0) {
        const std::int64_t records = size / file_.offer.maxRecSize;
        return records > 0 ? records - 1 : 0;
    }
    return size / 1024 - (size % 1024 == 0 && size > 0 ? 1 : 0);
}

void OdetteSession::AnnounceSending(const TFileLine& line, const std::string& name, std::int64_t size) {
    const auto& offer = file_.offer;
    TOFTPFileInfo info;
    info.direction = TFileDirection::fdOutgoing;
    info.name = line.PhysicalFileName();
    info.folder = line.FilePath();
    info.targetDir = line.FilePath();
    info.vName = name;
    info.description = offer.description;
    info.dateTime = line.GetDateTime();
    info.size = size;
    info.fileId = line.GID();
    info.sfidDest = ToUtf8(offer.dest);
    info.sfidOrig = ToUtf8(offer.orig);
    info.partnerKey = partner_.GetKeyCode();
    info.partnerDesc = partnerName_;
    OdetteInterface().StartSendingFile(Conn(), std::move(info), od_->Agreed().bufferSize);
}

void OdetteSession::CloseSendFile() {
    nextBlock_.Reset();
    sendFile_.reset();
}

void OdetteSession::WaitFileOpen() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    auto& events = OdetteInterface();
    if (oftp::Is<oftp::AbortIndication>(out)) {
        line_.connSuccess = false;
        CloseSendFile();
        events.EndSendingFile(Conn(), false);
        ErrorOut(false);
        Run(StepId::WaitDisconnect);
        return;
    }
    const auto* confirm = std::get_if<oftp::StartFileConfirm>(&out);
    if (!confirm)
        return;
    file_.answer = confirm->answer;
    auto& offer = file_.offer;
    offer.restartPos = file_.answer.restartPos;
    if (!file_.answer.accepted) {
        CloseSendFile();
        flOut_->SetTransferState(TFileTransferState::ftsRejected);
        events.ExternalError(
            Conn(), FileError(file_.answer.refusal.reasonCode, file_.answer.refusal.description, ToUtf8(offer.dest)),
            AbortReason::fileRejected, file_.answer.refusal.reasonCode, oftp::kRetry);
        events.AcceptSendingFile(Conn(), false, file_.answer.refusal.description, file_.answer.refusal.reasonCode);
        NextOutLine();
        Run(StepId::IdleSpeaker);
        return;
    }
    std::int64_t start = 0, records = 0;
    if (offer.restartPos > 0) {
        if (file_.RestartInRecords()) {
            events.InternalError(Conn(), std::to_string(offer.restartPos), ErrorClass::Hint,
                                 InternalErrors::DoRestartRecords);
            start = offer.restartPos * offer.maxRecSize;
            records = offer.restartPos;
        } else {
            events.InternalError(Conn(), std::to_string(offer.restartPos), ErrorClass::Hint, InternalErrors::DoRestart);
            start = offer.restartPos * 1024;
        }
    }
    // A reserved file may go out in another form than the line's, a setup signed, say.
    fileSize_ = file_.special ? sendFile_->Size() : flOut_->FileSize();
    try {
        if (od_->Agreed().compression && !recordSending_)
            coder_->StartCompRead(*sendFile_, FormatOf(offer.format), start, fileSize_);
        else
            coder_->StartRead(*sendFile_, recordSending_ ? FormatOf(offer.format) : TOdetFileFormat::offUnstructured,
                              records, start, fileSize_);
    } catch (const std::exception& error) {
        events.InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError, 0,
                             flOut_->GID());
    }
    events.AcceptSendingFile(Conn(), true);
    Run(StepId::SendData);
}

void OdetteSession::SendData() {
    doServer_ = StepId::SendData;
    oftp::Indication out = oftp::Ready{};
    bool failed = false;
    // Only a window that is used up keeps the next block waiting.
    bool creditRequired = false;
    while (!creditRequired && !oftp::Is<oftp::AbortIndication>(out) && (nextBlock_ || !coder_->Complete())) {
        if (!nextBlock_ && !FillNextBlock(failed))
            break;
        out = od_->Handle(oftp::DataRequest{std::move(nextBlock_), nextBlockSize_});
        creditRequired = oftp::Is<oftp::Busy>(out);
    }
    // The block after the credit is made while the credit travels, so that it leaves the moment the credit is here.
    if (!failed && creditRequired && !nextBlock_ && !coder_->Complete())
        FillNextBlock(failed);
    report_.Progress(coder_->ActFileSize(), coder_->Complete() && !nextBlock_);
    if (failed) {
        // The file cannot be read to its end: the session ends so that the partner does not book a short file.
        line_.connSuccess = false;
        Release(oftp::EsidReason::LocalEmergencyCloseDown, "File cannot be read");
        CloseSendFile();
        OdetteInterface().EndSendingFile(Conn(), false);
        Run(StepId::WaitDisconnect);
        return;
    }
    if (oftp::Is<oftp::AbortIndication>(out)) {
        SendFailed(true);
        return;
    }
    if (creditRequired) {
        doServer_ = StepId::WaitDataContinue;
        return;
    }
    if (nextBlock_ || !coder_->Complete())
        return;
    const oftp::FileEnd end{od_->Agreed().compression && !recordSending_ ? 0 : coder_->FileRecCount(),
                            coder_->ActFileSize()};
    od_->Handle(oftp::CloseFileRequest{end});
    doServer_ = StepId::WaitCloseFile;
}

bool OdetteSession::FillNextBlock(bool& failed) {
    // While every block waits to be sent the next step goes on, so that the pool is never overrun.
    if (line_.BlocksInUse() >= L3AbstractOFTPLine::kPoolSize)
        return false;
    PooledBlock block = line_.GetMem();
    if (!block)
        return false;
    try {
        const BytesView data = coder_->FillDataBlock();
        std::memcpy(block->Room().data(), data.data(), data.size());
        nextBlock_ = std::move(block);
        nextBlockSize_ = data.size();
        return true;
    } catch (const std::exception& error) {
        block.Reset();
        OdetteInterface().InternalError(Conn(), ReportParts{flOut_->PhysicalFileName(), FaultText(error)}.Joined(),
                                        ErrorClass::Error, InternalErrors::CompressionError, 0, flOut_->GID());
        failed = true;
        return false;
    }
}

void OdetteSession::SendFailed(bool closeFile) {
    line_.connSuccess = false;
    if (closeFile)
        CloseSendFile();
    file_.special = false;
    auto& events = OdetteInterface();
    events.EndSendingFile(Conn(), false);
    if (od_->Agreed().restart && flOut_)
        events.InternalError(Conn(), flOut_->PhysicalFileName(), ErrorClass::Hint, InternalErrors::PrepareRestart);
    ErrorOut(false);
    Run(StepId::WaitDisconnect);
}

void OdetteSession::WaitDataContinue() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (oftp::Is<oftp::Ready>(out))
        SendData();
    else if (oftp::Is<oftp::AbortIndication>(out))
        SendFailed(true);
}

void OdetteSession::WaitCloseFile() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (oftp::Is<oftp::AbortIndication>(out)) {
        SendFailed(true);
        return;
    }
    const auto* confirm = std::get_if<oftp::CloseFileConfirm>(&out);
    if (!confirm)
        return;
    file_.answer = confirm->answer;
    cdRequired_ = confirm->changeDirection;
    sendFile_.reset();
    auto& events = OdetteInterface();
    const auto& offer = file_.offer;
    events.EndSendingFile(Conn(), file_.answer.accepted, file_.answer.refusal.description,
                          file_.answer.refusal.reasonCode);
    if (file_.answer.accepted) {
        TFileLine& line = *flOut_;
        line.SetVirtualFileName(ToUtf8(offer.fileName));
        line.SetSFID(ToUtf8(offer.dest));
        line.SetOwnSFID(ToUtf8(offer.orig));
        line.SetTransferState(TFileTransferState::ftsSendSuccess);
        TSentFileFlags sent;
        sent.flags = (offer.signedEERP ? kSentSignedEERP : 0) | (file_.special ? kSentSpecialFile : 0);
        sent.fileID = line.GID();
        sent.fileSize = line.FileSize();
        sent.fileName = line.PhysicalFileName();
        sent.fileHash = line.GetStr(TExtFileVar::efv_FileHash);
        sent.virtualName = ToUtf8(offer.fileName);
        sent.fileDate = ToUtf8(offer.date);
        sent.fileTime = ToUtf8(offer.time);
        // Below OFTP 1.4 no counter goes over the wire, and the receipt comes back with 1.
        sent.fileTimeCounter = od_->Agreed().level >= oftp::kLevel14 ? offer.timeCount : 1;
        groupList_.AddFile(sent);
        const Path sentDir = outDir_ / std::string(kSentFolder);
        if (!line.MoveFileTo(sentDir, {false, true, Namesake::Replace}))
            events.InternalError(Conn(),
                                 ReportParts{line.PhysicalFileName(), sentDir.native(), line.LastError()}.Joined(),
                                 ErrorClass::Error, InternalErrors::FileMoveError);
    } else {
        events.ExternalError(
            Conn(), FileError(file_.answer.refusal.reasonCode, file_.answer.refusal.description, ToUtf8(offer.dest)),
            AbortReason::fileTransferFailed, file_.answer.refusal.reasonCode, oftp::kRetry);
    }
    file_.special = false;
    sendClaim_.reset();
    NextOutLine();
    if (cdRequired_) {
        cdRequired_ = false;
        doServer_ = StepId::IdleListener;
        return;
    }
    Run(StepId::IdleSpeaker);
}

} // namespace qx5

namespace qx5 {

// Receipts owed go out when the speaker has no file left.

SessionReceipts::Parts OdetteSession::ReceiptParts() {
    return {*od_, security_.get(), specialFiles_.get(), reportEnd_};
}

bool OdetteSession::SendAllEerp() {
    const SessionReceipts::Sent sent = receipts_.SendNext(ReceiptParts(), GetOwnSSID());
    if (sent == SessionReceipts::Sent::NoneOwed)
        return true;
    doServer_ = StepId::WaitRTR;
    cdReceived_ = false;
    if (sent == SessionReceipts::Sent::Failed) {
        ErrorOut(false);
        Run(StepId::WaitDisconnect);
    }
    return false;
}

void OdetteSession::WaitRTR() {
    using What = SessionReceipts::Answered::What;
    SessionReceipts::Answered answered = receipts_.AwaitRTR(ReceiptParts());
    switch (answered.what) {
    case What::Waiting: return;
    case What::Failed:
        ErrorOut(false);
        Run(StepId::WaitDisconnect);
        return;
    case What::FilesToSend: {
        const std::size_t first = listOut_->Count();
        for (auto& file : answered.files)
            listOut_->AddFile(std::move(file));
        outIndex_ = first;
        flOut_ = first < listOut_->Count() ? &listOut_->GetFileLine(first) : nullptr;
        Run(StepId::IdleSpeaker);
        return;
    }
    case What::Confirmed: break;
    }
    if (SendAllEerp()) {
        od_->Handle(oftp::ChangeDirectionRequest{});
        doServer_ = StepId::IdleListener;
    }
}

} // namespace qx5
