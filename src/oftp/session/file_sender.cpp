/*
 * Walks a session's list of files with a cursor, `index_` and `current_`, and takes each file
 * through offer, answer, data and end. `SelectNext` tests entries until one is open, `Offer`
 * composes what the partner is asked, `Opened` starts the data at the agreed position or turns the
 * file down, and `Closed` hands a file that was taken to `taken_`. Whichever step finishes with a
 * file moves the cursor on itself, so a caller that stepped again would skip one. `Start` has to
 * come first, because stepping and appending dereference `files_`.
 */
#include "oftp/session/file_sender.h"

#include "common/errors/fault_report.h"
#include "common/errors/oftp_errors.h"
#include "common/events/odette_interface.h"
#include "filterengine/flags/ext_dir_info.h"
#include "filterengine/flags/ext_file_info.h"
#include "foundation/text.h"
#include "oftp/session/error_specifiers.h"
#include "oftp/session/held_files.h"
#include "oftp/session/special_files.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {

// Keeps only a pointer to `files`, so the list must outlive the sending. An empty list leaves
// `current_` null, and `SelectNext` then gives false at once.
void FileSender::Start(TFileList& files, Terms terms) {
    files_ = &files;
    terms_ = std::move(terms);
    taken_.SetOutDir(terms_.outDir);
    index_ = 0;
    current_ = files_->Count() > 0 ? &files_->GetFileLine(0) : nullptr;
}

// Moves the cursor to the first file added, wherever it stood: with three files in the list and
// two added, `index_` becomes 3. With nothing added, `current_` becomes null and the selection
// ends.
void FileSender::Append(std::vector<std::unique_ptr<TFileLine>> files) {
    const std::size_t first = files_->Count();
    for (auto& file : files)
        files_->AddFile(std::move(file));
    index_ = first;
    current_ = first < files_->Count() ? &files_->GetFileLine(first) : nullptr;
}

// Gives null past the end. The index goes on counting there, and `current_` is what tells that no
// file is left.
TFileLine* FileSender::Next() {
    ++index_;
    current_ = index_ < files_->Count() ? &files_->GetFileLine(index_) : nullptr;
    return current_;
}

// Compares for equality, so a file drops out in both directions: one encrypted for a partner that
// no longer wants it, and a plain one for a partner that now does. It leaves the cursor alone, so
// on a list already started, `index_` and `current_` could point at the wrong entry.
std::size_t FileSender::DropUnfitFiles(TFileList& files) const {
    return files.RemoveIf([this](TFileLine& line) {
        const SingleFileCheck check;
        return line.RefusedForGood() || line.GetBool(TExtFileFlag::eff_Encrypted) != partner_.GetOutCryptFiles() ||
               line.GetBool(TExtFileFlag::eff_Signed) != partner_.GetOutSignFiles() ||
               line.GetBool(TExtFileFlag::eff_GZip) != partner_.GetOutGZip() ||
               line.GetBool(TExtFileFlag::eff_Ebcdic) != Funcs().ebcDicSend;
    });
}

void FileSender::MakeCoder(const oftp::Agreement& agreed) {
    FileCoderOptions options;
    options.defaultFormat = Funcs().fileFormat;
    const bool records =
        options.defaultFormat == TOdetFileFormat::offFixed || options.defaultFormat == TOdetFileFormat::offVariable;
    // Records are kept only with a record size and with data that goes out unchanged by signing,
    // encryption or GZip. Fixed format with a size of 80 and none of the three stays fixed; the
    // same with GZip becomes unstructured.
    if (records &&
        (Funcs().maxRecSize == 0 || partner_.GetOutSignFiles() || partner_.GetOutCryptFiles() || partner_.GetOutGZip()))
        options.defaultFormat = TOdetFileFormat::offUnstructured;
    options.bufferSize = static_cast<std::size_t>(agreed.bufferSize);
    // Clamped before the cast, since a negative size would turn into a huge unsigned one.
    options.maxRecordSize = static_cast<std::size_t>(std::max(Funcs().maxRecSize, 0));
    options.compression = agreed.compression;
    options.ebcdic = Funcs().ebcDicSend;
    data_.Prepare(options);
}

bool FileSender::SelectNext(const Parts& parts) {
    special_ = false;
    // A file that is refused here has moved `current_` on already.
    while (current_) {
        // An entry with a transfer state has been dealt with, as sent, invalid or rejected, so it
        // is passed over without a test.
        if (current_->TransferState() != TFileTransferState::ftsNone)
            Next();
        else if (TestFile(*current_, parts))
            break;
    }
    return current_ != nullptr;
}

// Closes first, so that a file taken earlier is still settled, and then drops the cursor. `index_`
// keeps its place.
void FileSender::Stop() {
    Close();
    current_ = nullptr;
}

// True leaves `sendFile_` open with `current_` still on the line. Each way to false calls `Next`
// exactly once, on which the loop in `SelectNext` relies. The checks on the line come before the
// claim, so a file that fails them is never claimed here.
bool FileSender::TestFile(TFileLine& line, const Parts& parts) {
    const SingleFileCheck check; // the file's entry is read a dozen times here
    auto& events = OdetteInterface();
    const std::string virtualName = line.GetVirtualFileName();
    // Where the file is: the partner's outgoing folder, unless its job's preparation has put it elsewhere.
    const Path file = line.FullFileName().is_absolute() ? line.FullFileName() : terms_.outDir / line.PhysicalFileName();
    // A reserved file leaves here, before the validation, the size check and the claim: what is
    // opened for it is the file that the security prepares, not the line's own.
    if (IsReservedFileName(virtualName) && parts.specialFiles)
        return OpenSpecialFile(line, *parts.specialFiles);
    if (IsReservedFileName(virtualName)) {
        // Certificates and communication setups go only with OFTP 2 security, which this build lacks.
        events.InternalError(Conn(),
                             Format(Tr("\"%s\" needs the OFTP 2 certificate exchange, which is not available. The "
                                       "file is not sent."),
                                    virtualName),
                             ErrorClass::Error, InternalErrors::NoError, 0, line.GID());
        Next();
        return false;
    }
    if (!line.Validate()) {
        events.InternalError(Conn(), line.LastError(), ErrorClass::Error, InternalErrors::FileHasChanged, 0,
                             line.GID());
        // The state makes `SelectNext` pass over the line should the cursor meet it again.
        line.SetTransferState(TFileTransferState::ftsInvalid);
        Next();
        return false;
    }
    if (line.FileSize() == 0) {
        events.InternalError(Conn(), file.string(), ErrorClass::Error, InternalErrors::EmptyFileError, 0, line.GID());
        // Said once: it waits for the operator like a file that the partner refused, and no later session offers it
        // while it stays empty.
        line.Hold(Format(Tr("The file \"%s\" is empty and is held until it has content, or is deleted."), file));
        Next();
        return false;
    }
    // The claim comes before the look at the disk. A session that held it before may have moved
    // the file away meanwhile, and only under the claim does finding the file mean that no other
    // claimant is about to move it.
    claim_ = Claims().TryClaim(file);
    if (!claim_ || !FileExists(file)) {
        claim_.reset();
        // Another session, maybe with the same partner, is sending it now.
        events.DebugOut(Conn(), Format(Tr("\"%s\" is being sent in another session."), file.string()));
        Next();
        return false;
    }
    try {
        // The date must be settled before `DeliveredBefore`, which looks for a receipt by the
        // line's date and time.
        if (terms_.uniqueDates)
            line.UseUniqueFileDate(SendingDateKey(virtualName));
        if (DeliveredBefore(line)) {
            claim_.reset();
            Next();
            return false;
        }
        sendFile_ = std::make_unique<TFileStreamEx>(file, FileMode::Read);
    } catch (const EOSError& error) {
        events.InternalError(Conn(), file.string(), ErrorClass::Error, InternalErrors::FileAccessError, error.Code(),
                             line.GID());
        // The claim is given back, as nothing is sent under it. The line gets no transfer state
        // here, unlike one that fails its validation.
        claim_.reset();
        Next();
        return false;
    }
    return true;
}

void FileSender::RefusedForGood(TFileLine& line, int reasonCode, const std::string& reason) {
    // Offered again, it would be refused again, in every session with the partner.
    line.Refuse(reasonCode, reason);
    OdetteInterface().InternalError(Conn(),
                                    Format(Tr("The partner asked not to offer \"%s\" again, and it is held: %s. Send "
                                              "it again once the partner expects it, or delete it."),
                                           line.FullFileName(), reason),
                                    ErrorClass::Warning, InternalErrors::NoError, 0, line.GID());
}

// Looks for a receipt under the name that the partner would be offered, not the line's own, with
// its date, time and counter. A file counts as delivered only when the booking succeeds as well;
// if that fails, the answer is false and the caller goes on as for a file without a receipt.
bool FileSender::DeliveredBefore(TFileLine& line) {
    TSentFileFlags offer{.virtualName = OfferedName(*files_, terms_.partnerName, line.GetVirtualFileName()),
                         .fileDate = line.GetEERPDate(),
                         .fileTime = line.GetEERPTime(),
                         .fileTimeCounter = static_cast<int>(line.GetInt(TExtFileVar::efv_dtExtension))};
    bool kept = group_.TakeKeptReceipt(offer);
    // A counter of 7 is looked up as 7 and then as 1; a counter of 1 is looked up once.
    if (!kept && offer.fileTimeCounter != 1) {
        offer.fileTimeCounter = 1; // as a receipt below OFTP 1.4 comes back
        kept = group_.TakeKeptReceipt(offer);
    }
    if (!kept || !held_files::BookDelivered(Conn(), terms_.outDir, line))
        return false;
    line.SetTransferState(TFileTransferState::ftsSendSuccess);
    return true;
}

// Nothing prepared and a file that cannot be opened end alike, with `special_` cleared and the
// cursor moved on. Only the failed opening is reported here.
bool FileSender::OpenSpecialFile(TFileLine& line, IOftpSpecialFiles& specialFiles) {
    special_ = true;
    const auto prepared = specialFiles.PrepareToSend(line);
    try {
        if (prepared) {
            sendFile_ = std::make_unique<TFileStreamEx>(*prepared, FileMode::Read);
            return true;
        }
    } catch (const EOSError& error) {
        OdetteInterface().InternalError(Conn(), prepared->string(), ErrorClass::Error, InternalErrors::FileAccessError,
                                        error.Code(), line.GID());
    }
    special_ = false;
    Next();
    return false;
}

// For group "G1", partner key "P7" and file "ORDERS", the key is "G1" with dates by group, "P7"
// without, and "G1_ORDERS" when dates also go by file. An empty group falls back to the partner's
// key.
std::string FileSender::SendingDateKey(const std::string& virtualName) const {
    std::string key =
        Funcs().sendingDateGroup && !partner_.GetGroup().empty() ? partner_.GetGroup() : partner_.GetKeyCode();
    if (Funcs().sendingDateFile)
        key += "_" + virtualName;
    return key;
}

// Needs a file opened by `SelectNext`, as `current_` is dereferenced unchecked. The offer is
// stored in `file_` first, and the restart position is worked out and added afterwards.
void FileSender::Offer(char format, const Parts& parts) {
    const SingleFileCheck check; // the offer reads the file's entry some twenty times
    TFileLine& line = *current_;
    const std::string virtualName = line.GetVirtualFileName();
    const std::string name = OfferedName(*files_, terms_.partnerName, virtualName);
    // A reserved file is measured as prepared, since its size may differ from that of the line.
    const std::int64_t size = special_ && sendFile_ ? sendFile_->Size() : line.FileSize();
    file_.Offered(ComposeOffer(line, {.partner = partner_,
                                      .name = name,
                                      .size = size,
                                      .format = format,
                                      .special = special_,
                                      .sfidDest = terms_.sfidDest,
                                      .ownSSID = terms_.ownSSID}),
                  special_);
    const auto& offer = file_.Offer();
    // Kept for a receipt that comes after this session, should the file stay in the outgoing folder.
    line.SetBool(TExtFileFlag::eff_signedEERPrequest, offer.signedEERP);
    // Sending by records needs a record format and content that leaves as it is, so a security
    // level or GZip rules it out. `Opened` reads this flag to choose between compression and
    // records.
    recordSending_ =
        (format == 'V' || format == 'F') && offer.secLevel == oftp::SecurityLevel::None && !partner_.GetOutGZip();
    file_.RestartAt(parts.machine.Agreed().restart ? file_.RestartPosition(format, size) : 0);
    // The line takes over the offered name together with both identifiers of the offer. When the
    // name is unchanged, none of the three is written.
    if (name != virtualName) {
        line.SetVirtualFileName(name);
        line.SetSFID(ToUtf8(offer.dest));
        line.SetOwnSFID(ToUtf8(offer.orig));
    }
    // A date given by the sending, or a name given by the partner's pattern, is known to the file's flags alone: on
    // disk before the offer goes out, so that a receipt that comes after a kill finds the file held here.
    if (terms_.uniqueDates || name != virtualName)
        ExtFileInfo().Flush(line.FilePath());
    Announce(line, name, size, parts.machine.Agreed().bufferSize);
}

// The size is passed in because a reserved file's differs from the line's. Folder and target are
// the same, as an outgoing file is read where it lies.
void FileSender::Announce(const TFileLine& line, const std::string& name, std::int64_t size, int bufferSize) {
    const auto& offer = file_.Offer();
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
    info.partnerDesc = terms_.partnerName;
    OdetteInterface().StartSendingFile(Conn(), std::move(info), bufferSize);
}

// The file taken before is settled first. The data are then closed ahead of the stream that
// `Opened` gave them to read.
void FileSender::Close() {
    taken_.SettleOrReport();
    data_.Close();
    sendFile_.reset();
}

bool FileSender::Opened(const oftp::FileAnswer& answer, const Parts& parts) {
    // The files taken before have moved by now, most likely: their lines follow them while the partner waits for data.
    taken_.CatchUp();
    auto& events = OdetteInterface();
    // The partner's position replaces the offered one, and `offer` below refers to the same
    // object, so the start is computed from what the partner wants.
    file_.RestartAt(answer.restartPos);
    const auto& offer = file_.Offer();
    if (!answer.accepted) {
        Close();
        const std::string reason =
            FileError(Code(answer.refusal.reasonCode), answer.refusal.description, ToUtf8(offer.dest));
        current_->SetTransferState(TFileTransferState::ftsRejected);
        events.ExternalError(Conn(), reason, AbortReason::fileRejected, Code(answer.refusal.reasonCode), oftp::kRetry);
        // A receipt that a crossing call brought for an earlier copy, while this one was offered, books the file
        // that the partner now refuses as a duplicate.
        if (!answer.refusal.retry && !DeliveredBefore(*current_))
            RefusedForGood(*current_, Code(answer.refusal.reasonCode), reason);
        events.AcceptSendingFile(Conn(), false, answer.refusal.description, Code(answer.refusal.reasonCode));
        // Stepping comes last, because the lines above still need `current_`.
        Next();
        return false;
    }
    std::int64_t start = 0, records = 0;
    // The position counts records or kilobytes. Position 500 with records of 80 bytes starts at
    // byte 40000, and the record count goes on from 500; position 3 in kilobytes starts at byte
    // 3072 with no records counted.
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
    fileSize_ = file_.Special() ? sendFile_->Size() : current_->FileSize();
    const bool compressed = parts.machine.Agreed().compression && !recordSending_;
    try {
        // The offered format matters only to compressed data or records. A file offered as 'T'
        // without compression is read as 'U', a plain run of bytes.
        data_.Start(*sendFile_, {.format = compressed || recordSending_ ? offer.format : 'U',
                                 .compressed = compressed,
                                 .records = records,
                                 .start = start,
                                 .size = fileSize_,
                                 .name = current_->PhysicalFileName(),
                                 .gid = current_->GID()});
    } catch (const std::exception& error) {
        events.InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError, 0,
                             current_->GID());
    }
    events.AcceptSendingFile(Conn(), true);
    return true;
}

// The stream is released before `taken_` gets the file, which is to be moved. `current_` is needed
// until the end, so `Next` comes last.
void FileSender::Closed(const oftp::FileAnswer& answer, const oftp::Agreement& agreed) {
    sendFile_.reset();
    auto& events = OdetteInterface();
    const auto& offer = file_.Offer();
    events.EndSendingFile(Conn(), answer.accepted, answer.refusal.description, Code(answer.refusal.reasonCode));
    if (answer.accepted) {
        // The claim goes along with the file, so that it does not lapse here, before the move to
        // "sent". The reset below therefore releases only the claim of a file refused at its end.
        taken_.Took(*current_, offer, file_.Special(), agreed.level, std::move(claim_));
    } else {
        events.ExternalError(Conn(),
                             FileError(Code(answer.refusal.reasonCode), answer.refusal.description, ToUtf8(offer.dest)),
                             AbortReason::fileTransferFailed, Code(answer.refusal.reasonCode), oftp::kRetry);
    }
    special_ = false;
    claim_.reset();
    Next();
}

} // namespace qx5
