#include "oftp/session/file_receiver.h"
#include "oftp/session/no_room_report.h"

#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "common/transfer/oftp2_values.h"
#include "foundation/text.h"
#include "jobs/files/file_coder.h"
#include "jobs/files/file_list.h"
#include "oftp/files/file_name_patterns.h"
#include "oftp/session/special_files.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

// A file is received under a hidden name and gets its own only when it is whole.

namespace qx5 {

namespace {

using oftp::AnswerReason;

bool EnsureFolder(const Path& folder) {
    try {
        ForceDirectories(folder);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

/// Stands, in its folder, for a file under reception, so that no two sessions receive the same file into one folder
/// at once. No file bears the name.
Path ReceptionKey(const RestartIdentity& identity) {
    const AnsiString id = identity.name + '\0' + identity.date + '\0' + identity.time;
    return "~Receiving." + ToHex(AsBytes(id));
}

} // namespace

oftp::FileAnswer FileReceiver::Answer(const oftp::FileOffer& offer, const Parts& parts) {
    // The last file's receipt is in the queue before this offer is looked up in it.
    booking_.Receipts().QueueWaiting();
    const char level = parts.agreed.level;
    const TSpecialFuncs funcs = BeginOffer(offer, parts.agreed.bufferSize);
    auto& answer = answer_;
    const bool tryRestart = file_.Offer().restartPos > 0 && parts.agreed.restart && !file_.Special();
    answer.accepted = true;
    if (file_.Special() && parts.specialFiles) {
        TakeSpecialOffer(*parts.specialFiles);
    } else if (file_.Special()) {
        RefuseReservedName();
    } else if (parts.blockedAccount) {
        answer.refusal.description = "Account blocked: no valid authentication certificate.";
        Refuse(AnswerReason::Unspecified, true);
        answer.refusal.retry = true;
    } else if (!EnsureFolder(place_.folder)) {
        Announce();
        OdetteInterface().InternalError(
            Conn(), report::MissingFolder{.folder = place_.folder.native(), .reason = SysErrorMessage(errno)},
            ErrorClass::Error, InternalErrors::NoInDir);
        Refuse(AnswerReason::Unspecified, false);
    } else if (const std::optional<std::uintmax_t> free = FreeSpace(place_.folder); free && *free < OfferedBytes()) {
        // A full disk is a fault here, not the partner's: it may offer the file again later.
        // RFC 5024, 5.3.4: "file size is too big" is also the answer when it does not fit into the space left.
        answer.refusal.description = "Not enough disk space.";
        Refuse(AnswerReason::FileTooBig, false);
        Announce();
        ReportNoRoom(Conn(), {.file = ToUtf8(file_.Offer().fileName),
                              .folder = place_.folder,
                              .keyCode = place_.memberKey,
                              .jobId = line_.GetJobID(),
                              .free = free,
                              .needed = OfferedBytes()});
        answer.refusal.retry = true;
    } else if (const auto refusal = file_.CheckOffer(group_.Reader())) {
        Refuse(*refusal);
    } else if (!ClaimReception(level)) {
        // A partner that calls again at once after a cut may find the session of the cut call still holding the
        // part it received, not yet parked: taken now, the file would start again from 0. It comes back once the
        // part is parked, and then only the rest is sent.
        answer.refusal.description = "File is still being received in another session.";
        Refuse(AnswerReason::Unspecified, true);
        answer.refusal.retry = true;
    } else {
        TakeOrdinaryOffer(funcs, tryRestart, level);
    }
    if (answer.accepted && level >= oftp::kLevel20 && file_.Offer().cipherSuite != TOFTP2CipherSuite::ocsUnknown)
        incoming_.HashWith(OFTP2CipherToSBHash(file_.Offer().cipherSuite));
    // The spares are made while the file's data come, one for the data of the next file and one for this file's
    // receipt: made once it is stored, they would be made while the next offer looks into the same folders, and
    // making a file locks its folder, at times for a millisecond.
    // Only where the start's sweeps of spares look: a reserved file goes to a folder of its own.
    if (answer.accepted && !file_.Special()) {
        spare_.Prepare(place_.folder);
        booking_.Receipts().PrepareSpare();
    }
    OdetteInterface().AcceptReceivingFile(Conn(), answer.accepted, answer.refusal.description,
                                          Code(answer.refusal.reasonCode));
    answer.restartPos = file_.Offer().restartPos;
    return answer;
}

TSpecialFuncs FileReceiver::BeginOffer(const oftp::FileOffer& offer, int bufferSize) {
    answer_ = {};
    file_.Offered(offer, IsReservedFileName(ToUtf8(offer.fileName)));
    group_.FindSFIDinGroup(offer.orig, offer.dest);
    TSpecialFuncs funcs = group_.Reader().GetSpecialFuncs();
    place_ = PlaceOfOffer(offer, group_.Reader(), group_.InDir(), group_.SelectedKeyCode());
    ebcdic_ = funcs.ebcDicReceive && !file_.Special();
    notice_.Begin(offer, bufferSize);
    return funcs;
}

void FileReceiver::Refuse(const oftp::FileRefusal& refusal) {
    answer_.refusal.description = refusal.description;
    Refuse(refusal.reasonCode, true);
}

void FileReceiver::Refuse(AnswerReason reason, bool report) {
    auto& answer = answer_;
    answer.accepted = false;
    answer.refusal.reasonCode = reason;
    if (!report)
        return;
    Announce();
    if (reason == AnswerReason::InvalidDestination)
        OdetteInterface().InternalError(Conn(), ToUtf8(file_.Offer().dest), ErrorClass::Error,
                                        InternalErrors::InvalidDestination, Code(reason));
    else
        OdetteInterface().InternalError(Conn(), ToUtf8(file_.Offer().fileName), ErrorClass::Error,
                                        InternalErrors::FileParamsWrong, Code(reason));
}

void FileReceiver::TakeSpecialOffer(IOftpSpecialFiles& specialFiles) {
    if (const auto reason = specialFiles.CheckOffer(file_.Offer()))
        return Refuse(*reason, true);
    const Path target = specialFiles.ReceivePath(file_.Offer(), place_.memberKey);
    place_.folder = target.parent_path();
    place_.name = target.filename();
    place_.needsPostProc = false;
    file_.RestartAt(0);
    answer_.accepted = EnsureFolder(place_.folder) && OpenFile(false, true);
    if (!answer_.accepted)
        Refuse(AnswerReason::Unspecified, false);
}

void FileReceiver::RefuseReservedName() {
    // Certificate exchange and communication setups need OFTP 2 security, which this build lacks.
    answer_.refusal.description = "ACX / PDX not active.";
    OdetteInterface().InternalError(Conn(),
                                    Format(Tr("\"%s\" is a reserved file name for AXC/PDX which is deactived for "
                                              "this partner. File rejected."),
                                           ToUtf8(file_.Offer().fileName)),
                                    ErrorClass::Error);
    Refuse(AnswerReason::Unspecified, true);
}

void FileReceiver::TakeOrdinaryOffer(const TSpecialFuncs& funcs, bool tryRestart, char level) {
    const auto& offer = file_.Offer();
    const bool packed =
        offer.compression == oftp::FileCompression::Compressed || offer.secLevel != oftp::SecurityLevel::None;
    place_.records = offer.format != 'V' ? VariableRecords::NotVariable
                     : packed            ? VariableRecords::Packed
                                         : VariableRecords::OneByOne;
    restart_.Forget();
    restart_.Offered(level);
    booking_.Forget();
    const auto refusal = booking_.RecogniseReOffer();
    if (refusal || booking_.FirstCopy()) {
        // Received before: a part parked for it (a kill may have come between storing the file and letting the part
        // go) is no longer needed, and resuming it would store the file a second time.
        restart_.Arrived();
        tryRestart = false;
    }
    if (refusal) {
        claim_.reset();
        return Refuse(*refusal);
    }
    if (const auto part = tryRestart ? restart_.Find(level) : std::nullopt) {
        file_.RestartAt(part->restartPos);
        place_.name = part->name;
        place_.gpid = part->gpid;
    } else {
        file_.RestartAt(0);
    }
    if (!restart_.Found() && !booking_.FirstCopy() && !funcs.patternInput.empty()) {
        const std::string virtualName = ToUtf8(offer.fileName);
        try {
            place_.name = GetPartnerReceiveFilename(place_.memberKey, funcs.patternInput,
                                                    {virtualName, ToUtf8(offer.dest), ToUtf8(offer.orig)});
        } catch (const std::exception&) {
            place_.name = virtualName;
        }
    }
    place_.name = TFileCoder::CheckFileName(place_.name);
    answer_.accepted = OpenFile(restart_.Found(), false);
    if (!answer_.accepted) {
        claim_.reset();
        Refuse(AnswerReason::Unspecified, false);
    }
}

std::uintmax_t FileReceiver::OfferedBytes() const {
    return static_cast<std::uintmax_t>(std::max<std::int64_t>(file_.Offer().fileSize1K, 1)) * 1024;
}

bool FileReceiver::ClaimReception(char level) {
    claim_ = Claims().TryClaimName(place_.folder, ReceptionKey(file_.Identity(level)));
    return claim_ != nullptr;
}

IncomingData::Records FileReceiver::Records() const {
    return {.withLineEnds = place_.records == VariableRecords::OneByOne, .ebcdic = ebcdic_};
}

bool FileReceiver::OpenFile(bool restart, bool special) {
    auto& events = OdetteInterface();
    const TGPID jobId = line_.GetJobID();
    const Path hidden = HiddenTempName(place_.folder);
    if (restart && restart_.Begin(hidden)) {
        Announce();
        return restart_.Resume(hidden, Records());
    }
    // Without the parked part the file starts from its beginning.
    restart_.Forget();
    file_.RestartAt(0);
    if (const ReceivedFile* first = booking_.FirstCopy())
        place_.name = first->path.filename();
    const std::string wanted = place_.name;
    if (!special && !booking_.FirstCopy()) {
        const bool usable = TFileCoder::IsUsableFileName(place_.name);
        place_.name =
            FreeReceptionName(group_, place_.folder, usable ? place_.name : TFileCoder::GetNextFileName(place_.name));
    }
    place_.gpid = TFileList::GetNewUniqueFileID(place_.File(), jobId);
    Announce();
    if (place_.name != wanted)
        events.InternalError(Conn(), report::Renamed{.from = (place_.folder / wanted).native(), .to = place_.name},
                             ErrorClass::Hint, InternalErrors::ieLocalFileRenamed);
    try {
        if (special || !spare_.StartIn(incoming_, place_.folder, Records()))
            incoming_.Create(hidden, Records());
    } catch (const EOSError& error) {
        events.InternalError(Conn(), place_.name, ErrorClass::Error, InternalErrors::FileAccessError, error.Code());
        answer_.refusal.retry = false;
        return false;
    }
    return true;
}

oftp::FileAnswer FileReceiver::End(const oftp::FileEnd& end, const Parts& parts) {
    incoming_.StoreHeld();
    const std::optional<oftp::FileRefusal> refusal = ending_.Answer(end, parts.specialFiles);
    answer_.accepted = !refusal;
    if (refusal) {
        answer_.refusal.reasonCode = refusal->reasonCode;
        answer_.refusal.description = refusal->description;
    } else {
        answer_.refusal.description.clear();
    }
    incoming_.Close();
    if (answer_.accepted && parts.agreed.restart)
        restart_.Arrived();
    restart_.Forget();
    booking_.Forget();
    claim_.reset();
    return answer_;
}

void FileReceiver::Abort(const Parts& parts) {
    if (incoming_.IsOpen()) {
        const bool whole = incoming_.SyncForPark();
        OdetteInterface().EndReceivingFile(Conn(), false, {}, incoming_.Received(), 0);
        if (!restart_.Park(parts.agreed, whole))
            incoming_.Discard();
        claim_.reset();
        line_.SetConnSuccess(false);
    }
    // A broken reception ends the session: no file comes for the spares.
    DiscardSpare();
}

void FileReceiver::Discard() const {
    if (!incoming_.Data().empty())
        incoming_.Discard();
}

} // namespace qx5
