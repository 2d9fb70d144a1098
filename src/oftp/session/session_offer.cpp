/*
 * Decides whether an offered file is taken, opens it, and answers the partner. ReceiveOffer lets
 * BeginOffer set up the state of this offer, runs a chain of checks of which the first to fail
 * refuses, and leaves it to AnswerOffer to send answer_ in either case. An ordinary file is
 * received under recvClaim_, which keeps other sessions from receiving the same one into that
 * folder. For such a file, reRec_ means that it goes on from a parked part and reOffered_ that a
 * copy was stored before; not both are set when it is opened. Data go to a hidden name, while
 * fname_ holds the name meant for the file.
 */
#include "common/errors/fault_report.h"
#include "common/errors/oftp_errors.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "jobs/eerp/eerp_manager.h"
#include "oftp/files/file_name_patterns.h"
#include "oftp/session/odette_session.h"
#include "oftp/session/special_files.h"
#include "partners/mandant_manager.h"
#include "platform/claim_table.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

// How a session that is listener answers an offered file with SFPA or SFNA (RFC 5024, 5.3.3), and opens the
// file that it takes: under a hidden name, or the part parked from a broken session for a restart.

namespace qx5 {

namespace {

using oftp::AnswerReason;

// Turns the exception into false, so that a folder which cannot be made leads to a refusal instead
// of unwinding the session.
bool EnsureFolder(const Path& folder) {
    try {
        ForceDirectories(folder);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

/// Stands for a file under reception, so that no two sessions receive the same file into one folder at once.
Path ReceptionKey(const Path& folder, const RestartIdentity& identity) {
    // The zero bytes keep the parts apart: without them, name "A1" with date "2" and name "A" with
    // date "12" would give the same key. Hexadecimal makes a path of whatever bytes the name
    // holds.
    const AnsiString id = identity.name + '\0' + identity.date + '\0' + identity.time;
    return folder / ("~Receiving." + ToHex(AsBytes(id)));
}

} // namespace

void OdetteSession::ReceiveOffer() {
    const TSpecialFuncs funcs = BeginOffer();
    // Has to follow BeginOffer, which sets specialFile_. A restart needs a position above 0, the
    // agreement of both sides and an ordinary file.
    const bool tryRestart = offer_.restartPos > 0 && od_->Agreed().restart && !specialFile_;
    // BeginOffer has cleared answer_, so acceptance is set after it; a branch that refuses turns
    // it back through RefuseOffer.
    answer_.accepted = true;
    if (specialFile_ && specialFiles_) {
        TakeSpecialOffer();
    } else if (specialFile_) {
        RefuseReservedName();
    } else if (blockedAccount_) {
        answer_.refusal.description = "Account blocked: no valid authentication certificate.";
        RefuseOffer(AnswerReason::Unspecified, true);
        answer_.refusal.retry = true;
    } else if (!EnsureFolder(inDir_)) {
        AnnounceReception();
        OdetteInterface().InternalError(Conn(), ReportParts{inDir_.native(), SysErrorMessage(errno)}.Joined(),
                                        ErrorClass::Error, InternalErrors::NoInDir);
        RefuseOffer(AnswerReason::Unspecified, false);
    } else if (!RoomForOffer()) {
        // A full disk is a fault here, not the partner's: it may offer the file again later.
        // RFC 5024, 5.3.4: "file size is too big" is also the answer when it does not fit into the space left.
        answer_.refusal.description = "Not enough disk space.";
        RefuseOffer(AnswerReason::FileTooBig, true);
        answer_.refusal.retry = true;
    } else if (const auto reason = CheckOffer()) {
        RefuseOffer(*reason, true);
    } else if (!ClaimReception()) {
        // A partner that calls again at once after a cut may find the session of the cut call still holding the
        // part it received, not yet parked: taken now, the file would start again from 0. It comes back once the
        // part is parked, and then only the rest is sent.
        answer_.refusal.description = "File is still being received in another session.";
        RefuseOffer(AnswerReason::Unspecified, true);
        answer_.refusal.retry = true;
    } else {
        TakeOrdinaryOffer(funcs, tryRestart);
    }
    AnswerOffer();
}

// The order counts here: the group must have selected its member before the member's functions and
// folder are read, and switchLF_ must be set before TestPostProcNeed, which reads it and so
// decides whether inDir_ is the backup folder.
TSpecialFuncs OdetteSession::BeginOffer() {
    const auto& offer = offer_;
    answer_ = {};
    fname_ = ToUtf8(offer.fileName);
    specialFile_ = IsReservedFileName(fname_);
    groupList_.FindSFIDinGroup(offer.orig, offer.dest);
    memberKey_ = groupList_.SelectedKeyCode();
    TSpecialFuncs funcs = groupList_.Reader().GetSpecialFuncs();
    const Path memberIn = groupList_.InDir();
    switchLF_ = funcs.recordsWithLF && offer.format == 'F';
    inDir_ = TestPostProcNeed() ? memberIn / std::string(kIncomingBackupFolder) : memberIn;
    ebcdicReceive_ = funcs.ebcDicReceive && !specialFile_;
    offeredTime_ = OfferedDateTime();
    receiveGPID_ = 0;
    writeFailed_ = false;
    writeNoRoom_ = false;
    typeVReceive_ = 0;
    return funcs;
}

// Sets the flag and the code; a description or leave to retry is the caller's to fill in. Without
// `report` neither the announcement nor the error event is written, as when OpenReceiveFile has
// already reported both.
void OdetteSession::RefuseOffer(AnswerReason reason, bool report) {
    answer_.accepted = false;
    answer_.refusal.reasonCode = Code(reason);
    if (!report)
        return;
    AnnounceReception();
    if (reason == AnswerReason::InvalidDestination)
        OdetteInterface().InternalError(Conn(), ToUtf8(offer_.dest), ErrorClass::Error,
                                        InternalErrors::InvalidDestination, Code(reason));
    else
        OdetteInterface().InternalError(Conn(), ToUtf8(offer_.fileName), ErrorClass::Error,
                                        InternalErrors::FileParamsWrong, Code(reason));
}

// ReceivePath decides the place, so folder, name and post-processing set by BeginOffer are
// replaced. The position goes to 0 because a special file is received from its beginning, and
// AnswerOffer sends that position to the partner.
void OdetteSession::TakeSpecialOffer() {
    if (const auto reason = specialFiles_->CheckOffer(offer_))
        return RefuseOffer(*reason, true);
    const Path target = specialFiles_->ReceivePath(offer_, memberKey_);
    inDir_ = target.parent_path();
    fname_ = target.filename();
    needsPostProc_ = false;
    offer_.restartPos = 0;
    answer_.accepted = EnsureFolder(inDir_) && OpenReceiveFile(false, true);
    if (!answer_.accepted)
        RefuseOffer(AnswerReason::Unspecified, false);
}

void OdetteSession::RefuseReservedName() {
    // Certificate exchange and communication setups need OFTP 2 security, which this build lacks.
    answer_.refusal.description = "ACX / PDX not active.";
    OdetteInterface().InternalError(Conn(),
                                    Format(Tr("\"%s\" is a reserved file name for AXC/PDX which is deactived for "
                                              "this partner. File rejected."),
                                           ToUtf8(offer_.fileName)),
                                    ErrorClass::Error);
    specialFile_ = false;
    RefuseOffer(AnswerReason::Unspecified, true);
}

void OdetteSession::TakeOrdinaryOffer(const TSpecialFuncs& funcs, bool tryRestart) {
    auto& offer = offer_;
    // 0 means no variable-length records, 1 records that can be told apart as they arrive, and -1
    // records that are hidden by compression or protection until post-processing. Format 'V' with
    // compression 0 and secLevel 2 gives -1.
    typeVReceive_ = offer.format != 'V' ? 0 : (offer.compression == 1 || offer.secLevel != 0) ? -1 : 1;
    reRec_.reset();
    if (tryRestart)
        FindParkedPart();
    // Without a part to continue, the partner must send from the start, whatever position it
    // offered.
    if (!reRec_)
        offer.restartPos = 0;
    reOffered_.reset();
    if (!reRec_) {
        if (const auto reason = RecogniseReOffer()) {
            // A claim kept after the refusal would make the next offer of this file look as if it
            // were still being received.
            recvClaim_.reset();
            return RefuseOffer(*reason, true);
        }
    }
    // A restarted file keeps the name from its record and a re-offered one gets that of the stored
    // copy, so the pattern applies to new files only. If it cannot be worked out, the partner's
    // own name is used rather than the file refused.
    if (!reRec_ && !reOffered_ && !funcs.patternInput.empty()) {
        const std::string virtualName = ToUtf8(offer.fileName);
        try {
            fname_ = GetPartnerReceiveFilename(memberKey_, funcs.patternInput,
                                               {virtualName, ToUtf8(offer.dest), ToUtf8(offer.orig)});
        } catch (const std::exception&) {
            fname_ = virtualName;
        }
    }
    // The name may still be the partner's own at this point, so it goes through CheckFileName
    // before it becomes part of a path.
    fname_ = TFileCoder::CheckFileName(fname_);
    answer_.accepted = OpenReceiveFile(reRec_.has_value());
    if (!answer_.accepted) {
        recvClaim_.reset();
        RefuseOffer(AnswerReason::Unspecified, false);
    }
}

// The key for received files and owed receipts, in UTF-8. Restarts and claims use OfferIdentity
// instead, which keeps the bytes as offered.
VirtualFileId OdetteSession::OfferedId() const {
    const auto& offer = offer_;
    return {ToUtf8(offer.fileName), ToUtf8(offer.date), ToUtf8(offer.time), offer.timeCount};
}

// Returns a reason only for a real duplicate. Otherwise reOffered_ tells the caller whether a copy
// was stored before, whose name the file then takes again, or whether it is new.
std::optional<AnswerReason> OdetteSession::RecogniseReOffer() {
    const VirtualFileId id = OfferedId();
    std::optional<ReceivedFile> first;
    try {
        first = ReceivedFiles().Find(memberKey_, id);
    } catch (const std::exception&) {
        // Reported by the record; without it the file is taken as a new one.
    }
    std::optional<TEERPInfo> owed;
    // A record in the state Publishing is judged by the file on disk alone, so no owed receipt is
    // looked up for it.
    if (!first || first->state == ReceivedFile::State::Stored)
        owed = EERPManager().FindOwedEERP(memberKey_, id);
    if (!first) {
        // Stored before the record was kept: its owed receipt tells it.
        if (owed)
            reOffered_ = ReceivedFile{.id = id,
                                      .path = owed->inDir / owed->physFileName,
                                      .stored = {.size = owed->fileSize},
                                      .gpid = owed->gpid,
                                      .state = ReceivedFile::State::Stored,
                                      .receiptAtReception = true};
        return std::nullopt;
    }
    // A record in this state does not prove that the file got its name. The file at its path must
    // be the very one noted, with an inode other than 0; another file that happens to have the
    // name leaves the offer a new one.
    if (first->state == ReceivedFile::State::Publishing) {
        // A kill in the midst of publishing: the file got its name, or it was never stored and comes as a new one.
        if (first->stored.inode != 0 && StoredFileId::Of(first->path) == first->stored)
            reOffered_ = std::move(first);
        return std::nullopt;
    }
    // Our EFPA got lost: the copy stored is whole, and the partner has not had its receipt.
    if (owed || !first->receiptAtReception) {
        reOffered_ = std::move(first);
        return std::nullopt;
    }
    // Reached when the copy is stored, its receipt was due at reception and none is owed any more.
    answer_.refusal.description = "Duplicate file.";
    return AnswerReason::DuplicateFile;
}

// Leaves reRec_ empty unless the record fits, which the caller takes as a start from 0. The units
// must agree, because a count of records would point to the wrong place if it were read as a count
// of other steps.
void OdetteSession::FindParkedPart() {
    auto& offer = offer_;
    auto record = GetRestart(inDir_);
    if (!record || !IsRestartFile(*record, OfferIdentity()) || offer.format == 'V' ||
        record->RecordMode() != RestartInRecords())
        return;
    // Neither side can go on beyond what it has: 900 offered and 640 recorded give 640, while 500
    // offered gives 500. Name and number come from the record too, so the file stays the same one
    // as before the break.
    offer.restartPos = std::min(offer.restartPos, record->count);
    fname_ = record->dosName.filename();
    receiveGPID_ = record->gpid;
    reRec_ = std::move(record);
}

void OdetteSession::AnswerOffer() {
    hash_.reset();
    // Made for each offer anew and only where the level and the cipher suite call for it;
    // HashKeptPart does nothing when hash_ is empty.
    if (answer_.accepted && od_->Agreed().level >= oftp::kLevel20 && offer_.cipherSuite != 0)
        hash_ = std::make_unique<HashSink>(OFTP2CipherToSBHash(static_cast<TOFTP2CipherSuite>(offer_.cipherSuite)));
    // A hash depends on the order of the bytes, so the kept part has to go in before new data
    // arrive.
    if (answer_.accepted && reRec_)
        HashKeptPart();
    OdetteInterface().AcceptReceivingFile(Conn(), answer_.accepted, answer_.refusal.description,
                                          answer_.refusal.reasonCode);
    // Read this late because OpenReceiveFile sets the position to 0 when the parked part cannot be
    // taken up after all.
    answer_.restartPos = offer_.restartPos;
    od_->Handle(oftp::StartFileResponse{answer_});
    if (answer_.accepted)
        doServer_ = StepId::ReceiveData;
}

// From level 1.4 on the counter is appended to the time with at least four digits, so 120000 with
// counter 7 becomes 1200000007, and two files of the same second stay distinct.
RestartIdentity OdetteSession::OfferIdentity() const {
    const auto& offer = offer_;
    AnsiString time = offer.time;
    if (od_->Agreed().level >= oftp::kLevel14)
        time += Format("%04d", offer.timeCount).c_str();
    return {offer.fileName, offer.date, time};
}

// Inside an envelope the fixed records are not visible in the data as they arrive, so positions
// cannot count them.
bool OdetteSession::RestartInRecords() const {
    return offer_.format == 'F' && offer_.envelope == 0;
}

// A date that cannot be read is no ground to refuse the file: a warning is written and the current
// time stands in.
DateTime OdetteSession::OfferedDateTime() {
    const std::string text = ToUtf8(offer_.date) + ToUtf8(offer_.time);
    if (auto time = StrToDateTimeFmt("YYYYMMDDhhmmss", text))
        return *time;
    OdetteInterface().InternalError(Conn(), ToUtf8(offer_.date) + " " + ToUtf8(offer_.time), ErrorClass::Warning,
                                    InternalErrors::DateConvertError);
    return Now();
}

// Judged by the partner's settings more than by the offer: where encryption is demanded, the
// answer is true even for a plain file, which CheckOffer refuses later. Compression counts only
// when the partner may use it and the offer does. BeginOffer must have set switchLF_ before.
bool OdetteSession::TestPostProcNeed() {
    TOFTPPartnerRead& member = groupList_.Reader();
    needsPostProc_ = member.GetInCryptFiles() || member.GetInSignFiles() ||
                     (member.GetInGZip() && offer_.compression > 0) || member.GetSpecialFuncs().ebcDicReceive ||
                     switchLF_;
    return needsPostProc_;
}

// The offer has to match the partner's settings in both directions: less protection than demanded
// is refused, and so is more than was set up. The first mismatch found gives the reason.
std::optional<AnswerReason> OdetteSession::CheckOffer() {
    using enum AnswerReason;
    const auto& offer = offer_;
    TOFTPPartnerRead& member = groupList_.Reader();
    if (!MandantManager().FindID(offer.dest)) {
        answer_.refusal.description = "Unknown destination ID.";
        return InvalidDestination;
    }
    if (offer.compression == 1 && !member.GetInGZip())
        return CompressionNotAllowed;
    const bool inCrypt = member.GetInCryptFiles(), inSign = member.GetInSignFiles();
    if (offer.secLevel == 0) {
        if (inCrypt)
            return UnencryptedFileNotAllowed;
        if (inSign)
            return UnsignedFileNotAllowed;
        return std::nullopt;
    }
    const bool unknownSuite = offer.cipherSuite < 1 || offer.cipherSuite > 7;
    std::optional<AnswerReason> refusal;
    // With encryption set up but not signing, level 1 passes, level 2 ends in
    // SignedFileNotAllowed, and so does level 3, whose encryption is accepted but not its
    // signature.
    switch (offer.secLevel) {
    case 1:
        if (!inCrypt)
            refusal = EncryptedFileNotAllowed;
        else if (inSign)
            refusal = UnsignedFileNotAllowed;
        break;
    case 2:
        if (!inSign)
            refusal = SignedFileNotAllowed;
        else if (inCrypt)
            refusal = UnencryptedFileNotAllowed;
        break;
    default:
        if (!inCrypt)
            refusal = EncryptedFileNotAllowed;
        else if (!inSign)
            refusal = SignedFileNotAllowed;
        break;
    }
    // The suite is judged last, so that a wrong kind of protection is named ahead of an unknown
    // suite.
    if (!refusal && unknownSuite)
        refusal = CipherSuiteNotSupported;
    return refusal;
}

// The offered size counts blocks of 1024 bytes and is raised to at least 1, which also keeps a
// negative one from turning huge in the cast: 0 asks for 1024 bytes, 250 for 256000. If the free
// space cannot be found out, the offer passes.
bool OdetteSession::RoomForOffer() const {
    const std::optional<std::uintmax_t> free = FreeSpace(inDir_);
    const auto wanted = static_cast<std::uintmax_t>(std::max<std::int64_t>(offer_.fileSize1K, 1)) * 1024;
    return !free || *free >= wanted;
}

// Comes after the other checks in ReceiveOffer, so that an offer refused by them takes no claim.
bool OdetteSession::ClaimReception() {
    recvClaim_ = Claims().TryClaim(ReceptionKey(inDir_, OfferIdentity()));
    return recvClaim_ != nullptr;
}

bool OdetteSession::NameTaken(const std::string& name) const {
    const Path memberIn = groupList_.InDir();
    // A file waiting for its post-processing in "Backup" will be published under that name too.
    return FileExists(inDir_ / name) || FileExists(memberIn / name) ||
           FileExists(memberIn / std::string(kIncomingBackupFolder) / name);
}

// When BeginRestartJob fails, control falls through to the making of a new file, with the position
// set back to 0. A part that was taken up but cannot be opened refuses the offer instead.
bool OdetteSession::OpenReceiveFile(bool restart, bool special) {
    auto& events = OdetteInterface();
    const TGPID jobId = line_.GetJobID();
    recvData_ = HiddenTempName(inDir_);
    if (restart && BeginRestartJob(*reRec_, recvData_)) {
        const bool records = reRec_->RecordMode();
        // Turns the position into bytes: 300 steps of 80 bytes give 24000.
        const std::int64_t position = offer_.restartPos * reRec_->StepSize();
        AnnounceReception();
        events.InternalError(Conn(), std::to_string(offer_.restartPos), ErrorClass::Hint,
                             records ? InternalErrors::DoRestartRecords : InternalErrors::DoRestart);
        try {
            recvFile_ = std::make_unique<TFileStreamEx>(recvData_, FileMode::ReadWrite);
            MoveToRestartPos(*reRec_, *recvFile_, offer_.restartPos);
            recvSink_.emplace(*recvFile_);
            recvBytes_ = position;
            return true;
        } catch (const std::exception& error) {
            events.InternalError(Conn(), ReportParts{fname_, FaultText(error)}.Joined(), ErrorClass::Error,
                                 InternalErrors::FileAccessError);
            // The stream is closed before the deletion, as some platforms do not let an open file
            // go.
            recvFile_.reset();
            DeleteFile(recvData_);
            return false;
        }
    }
    reRec_.reset();
    offer_.restartPos = 0;
    if (reOffered_)
        fname_ = reOffered_->path.filename();
    const std::string wanted = fname_;
    // A special file keeps the name that ReceivePath gave it, and a re-offered one that of its
    // stored copy, though it is taken. For the others the first step to a new name is
    // unconditional, because the present one has just failed the test.
    if (!special && !reOffered_ && (!TFileCoder::IsUsableFileName(fname_) || NameTaken(fname_))) {
        do
            fname_ = TFileCoder::GetNextFileName(fname_);
        while (NameTaken(fname_));
    }
    // The number is requested for the final path, and the announcement carries it, so both have to
    // wait until the name is settled.
    receiveGPID_ = TFileList::GetNewUniqueFileID(inDir_ / fname_, jobId);
    AnnounceReception();
    if (fname_ != wanted)
        events.InternalError(Conn(), ReportParts{(inDir_ / wanted).native(), fname_}.Joined(), ErrorClass::Hint,
                             InternalErrors::ieLocalFileRenamed);
    try {
        recvFile_ = std::make_unique<TFileStreamEx>(recvData_, FileMode::CreateNew);
        recvSink_.emplace(*recvFile_);
    } catch (const EOSError& error) {
        events.InternalError(Conn(), fname_, ErrorClass::Error, InternalErrors::FileAccessError, error.Code());
        answer_.refusal.retry = false;
        return false;
    }
    recvBytes_ = 0;
    return true;
}

// Takes the members as they stand, so name, folder and number should be settled before. For an
// offer refused early the number is still the 0 from BeginOffer. The two folders differ while a
// file waits for its post-processing.
void OdetteSession::AnnounceReception() {
    TOFTPFileInfo info;
    const auto& offer = offer_;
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
                                         od_->Agreed().bufferSize);
}

void OdetteSession::HashKeptPart() {
    if (!hash_ || !recvFile_)
        return;
    // The partner's receipt covers the whole file: the part kept from the broken session counts too.
    std::string buffer(64 * 1024, '\0');
    // A part of 150000 bytes is read in pieces of 65536, 65536 and 18928. A short read moves on by
    // what it got, and an empty one ends the loop, which would otherwise never finish on a file
    // shorter than recvBytes_.
    for (std::int64_t at = 0; at < recvBytes_;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(buffer.size(), recvBytes_ - at));
        const std::size_t got = recvFile_->ReadAt(at, std::span<char>(buffer.data(), want));
        if (got == 0)
            break;
        hash_->Write(BytesView(buffer.data(), got));
        at += static_cast<std::int64_t>(got);
    }
}

} // namespace qx5
