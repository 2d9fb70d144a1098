/*
 * Answers the SFTP requests of one logged-in partner, who sees a single folder "/" holding the
 * files that wait for him. `Feed` cuts the byte stream into packets, `HandlePacket` demands the
 * version exchange first, and `Dispatch` unpacks each request for its handler, which returns a
 * framed answer. At most one file is open at a time, in `file_`; its byte ranges decide in
 * `CloseFile` whether the transfer succeeded. A file fetched completely moves to a backup folder
 * and is remembered in `downloaded_`, while an uploaded one is published only after a complete
 * transfer.
 */
#include "sftp/sftp_server_session.h"

#include "common/errors/fault_report.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "common/transfer/incoming_edi.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"
#include "platform/text_match.h"
#include "sftp/sftp_long_name.h"

namespace qx5 {
namespace {

using namespace sftp;

constexpr std::string_view kUsersGroup = "edi-users";
// Reported for every file and for the root, whatever the disk says.
constexpr std::uint32_t kFilePermissions = 0644;
// Caps the names in one answer: a folder of 150 files takes three answers of 64, 64 and 22 names.
constexpr std::size_t kEntriesPerReply = 64;
/// A received file is on disk before its close is answered; starting the disk early keeps that wait short.
constexpr std::int64_t kWriteBackStep = 16 << 20;

/// Where a path points in the one folder "/": `valid` when it names no other folder; an empty name is the root.
struct PathName {
    bool valid = false;
    std::string name;
};

// Splits at both kinds of slash and takes the last part as the name; each part before it must be
// empty or ".". So "/a.txt" and "./a.txt" give "a.txt", "/in/a.txt" is not valid, and "", "/" and
// "/.." all mean the root.
PathName TestAndExtractFileName(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Running one step past the end adds the last part too, so `parts` holds at least one entry,
    // even for an empty path.
    for (std::size_t i = 0; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    PathName result{true, std::string(parts.back())};
    if (result.name == "." || result.name == "..")
        result.name.clear();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (!parts[i].empty() && parts[i] != ".")
            result.valid = false;
    return result;
}

std::int64_t UnixSeconds(SystemTime time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

} // namespace

SftpServerSession::SftpServerSession(SftpAccount account, ConnectionId connection, TGPID jobId,
                                     std::string productVersion)
    : account_(std::move(account)), connection_(connection), jobId_(jobId), productVersion_(std::move(productVersion)) {
    // Paths are looked up in this list, so it must be filled even for a client that opens a file
    // without listing the folder first.
    outDir_.LoadDir(account_.outDir);
}

SftpServerSession::~SftpServerSession() {
    End();
}

// Treats a file that is still open as one that the client did not close. Calling it again does
// nothing, which lets the destructor repeat it.
void SftpServerSession::End() {
    if (file_)
        CloseFile(false);
}

// Takes data in pieces of any size: one call may complete several packets or none, and the answers
// come back joined in the order of the requests. A packet is a four-byte length and that many
// bytes, so a length of 5 uses up 9 bytes.
std::string SftpServerSession::Feed(std::string_view data) {
    input_.append(data);
    std::string answers;
    std::size_t used = 0;
    while (input_.size() - used >= 4) {
        WireReader header(std::string_view(input_).substr(used, 4));
        const std::uint32_t length = header.U32();
        // Without a byte there is no packet type, and the upper limit keeps `input_` from growing
        // while it waits for an endless packet. The length cannot be trusted to find the next
        // packet, so the session fails.
        if (length == 0 || length > kMaxPacketSize)
            throw EWireFormatError(Format("An SFTP packet of %d bytes", length));
        // The rest of this packet has not come yet; its start stays in `input_` for the next call.
        if (input_.size() - used - 4 < length)
            break;
        answers += HandlePacket(std::string_view(input_).substr(used + 4, length));
        used += 4 + length;
    }
    // Removed only after the loop, because the handlers work on views into this buffer.
    input_.erase(0, used);
    return answers;
}

std::string SftpServerSession::HandlePacket(std::string_view packet) {
    WireReader in(packet);
    const std::uint8_t type = in.Byte();
    // The version request is the one packet without a request id, so it branches off before the id
    // is read.
    if (type == kInit)
        return Init(in);
    if (!initialised_)
        throw EWireFormatError("An SFTP request before the version was agreed");
    const std::uint32_t id = in.U32();
    return Dispatch(type, id, in);
}

std::string SftpServerSession::Init(WireReader& in) {
    if (initialised_)
        throw EWireFormatError("A second SFTP version request");
    initialised_ = true;
    // The lower of both versions wins: a client that offers 3 gets 3, one that offers 9 gets 6.
    // Every later answer depends on this value.
    version_ = std::min(in.U32(), kMaxVersion);
    WireWriter vendor;
    // The vendor's fields are packed into one string, as the version packet carries extensions as
    // pairs of name and value.
    vendor.String("Velmora Software").String("!QX5").String(productVersion_).U64(0);
    WireWriter out;
    out.Byte(kVersion).U32(version_).String("vendor-id").String(vendor.Data());
    WireWriter framed;
    // Writing the packet as a string puts its length in front, which is just the framing that SFTP
    // needs.
    framed.String(out.Data());
    return framed.Take();
}

// Reads the fields of a request in their wire order. The string views point into the packet and
// hold only until the handler returns.
std::string SftpServerSession::Dispatch(std::uint8_t type, std::uint32_t id, WireReader& in) {
    switch (type) {
    case kOpendir: return OpenDir(id, in.String());
    case kReaddir: return ReadDir(id, in.String());
    case kClose: return CloseHandle(id, in.String());
    case kStat:
    case kLstat: return Stat(id, in.String());
    case kFstat: return FStat(id, in.String());
    case kRealpath: return RealPath(id, in.String());
    case kOpen: {
        // Read in a statement of its own, since C++ does not fix the order in which the arguments
        // of a call are evaluated. `Read` and `Write` requests need the same care.
        const std::string_view path = in.String();
        return Open(id, path, ReadOpenFlags(in, version_));
    }
    case kRead: {
        const std::string_view handle = in.String();
        const std::uint64_t offset = in.U64();
        return Read(id, handle, offset, in.U32());
    }
    case kWrite: {
        const std::string_view handle = in.String();
        const std::uint64_t offset = in.U64();
        return Write(id, handle, offset, in.String());
    }
    case kRemove: return Remove(id, in.String());
    case kExtended: {
        const std::string_view name = in.String();
        return Extended(id, name, in);
    }
    default: return Status(id, kOpUnsupported, "Operation unsupported");
    }
}

// Only the root can be listed. A partner who may not fetch gets a listing without entries, not an
// error.
std::string SftpServerSession::OpenDir(std::uint32_t id, std::string_view path) {
    const PathName target = TestAndExtractFileName(path);
    if (!target.valid || !target.name.empty())
        return NoSuchPath(id);
    Listing listing;
    if (account_.mayFetch) {
        // Picks up files that were put into the folder since the list was last read.
        outDir_.RefreshFromDir(account_.outDir);
        for (const auto& line : outDir_)
            listing.entries.push_back(line.get());
    }
    // Folder and file handles draw on the same counter and differ in their first letter, so a
    // closed handle is not confused with a later one.
    const std::string handle = "D" + std::to_string(nextHandle_++);
    listings_.emplace(handle, std::move(listing));
    WireWriter body;
    body.String(handle);
    return Packet(kHandle, id, body.Data());
}

std::string SftpServerSession::ReadDir(std::uint32_t id, std::string_view handle) {
    const auto found = listings_.find(handle);
    if (found == listings_.end())
        return InvalidHandle(id);
    Listing& listing = found->second;
    // `next` moves on with each entry sent, so the client repeats its request until this status
    // tells it that the listing is done.
    if (listing.next >= listing.entries.size())
        return Status(id, kEof, listing.entries.empty() ? "No files" : "No more files");
    WireWriter body;
    const std::size_t count = std::min(kEntriesPerReply, listing.entries.size() - listing.next);
    body.U32(static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const TFileLine& entry = *listing.entries[listing.next++];
        const sftp::Attributes attributes = EntryAttributes(entry);
        const std::string name = entry.PhysicalFileName();
        const DateTime time = DateTime::FromSystemUtc(
            std::chrono::system_clock::time_point(std::chrono::seconds(attributes.modifyTime.value_or(0))));
        // The long name is built in any case, but `NameEntry` sends it only to clients below
        // version 4.
        body.Raw(NameEntry(name, attributes,
                           SftpLongName(account_.localUser, static_cast<std::int64_t>(attributes.size.value_or(0)),
                                        time, name, Now())));
    }
    return Packet(kName, id, body.Data());
}

std::string SftpServerSession::CloseHandle(std::uint32_t id, std::string_view handle) {
    // The open file is tried first, then the listings.
    if (file_ && file_->handle == handle) {
        CloseFile(true);
        return Status(id, kOk, "");
    }
    if (listings_.erase(std::string(handle)) > 0)
        return Status(id, kOk, "");
    return InvalidHandle(id);
}

std::string SftpServerSession::Stat(std::uint32_t id, std::string_view path) {
    const PathName target = TestAndExtractFileName(path);
    // A partner who may not fetch is told that nothing exists, the root included.
    if (!account_.mayFetch || !target.valid)
        return Status(id, kNoSuchFile, "No such file or directory");
    WireWriter body;
    if (target.name.empty()) {
        WriteAttributes(body, RootAttributes(), version_);
        return Packet(kAttrs, id, body.Data());
    }
    const TFileLine* entry = FindOutgoing(target.name);
    if (!entry)
        return Status(id, kNoSuchFile, "No such file or directory");
    WriteAttributes(body, EntryAttributes(*entry), version_);
    return Packet(kAttrs, id, body.Data());
}

// Knows the open file only, so a folder handle is refused. For an upload it gives the size that
// the file has reached so far.
std::string SftpServerSession::FStat(std::uint32_t id, std::string_view handle) {
    if (!file_ || file_->handle != handle)
        return InvalidHandle(id);
    sftp::Attributes attributes;
    attributes.size =
        static_cast<std::uint64_t>(file_->incoming ? file_->incomingFile->File().Size() : file_->reader->Size());
    attributes.permissions = kFilePermissions;
    WireWriter body;
    WriteAttributes(body, attributes, version_);
    return Packet(kAttrs, id, body.Data());
}

// The root resolves for every partner, a file only for one who may fetch it. The answer carries
// the name as the entry spells it, not as the client asked for it.
std::string SftpServerSession::RealPath(std::uint32_t id, std::string_view path) {
    const PathName target = TestAndExtractFileName(path);
    std::string resolved;
    if (target.valid && target.name.empty())
        resolved = "/";
    else if (target.valid && account_.mayFetch && FindOutgoing(target.name))
        resolved = "/" + FindOutgoing(target.name)->PhysicalFileName();
    if (resolved.empty())
        return Status(id, kNoSuchFile, "No such file or directory");
    // Apart from the type no attribute is set; up to version 3 that leaves only an empty flag
    // word.
    sftp::Attributes none;
    none.type = resolved == "/" ? FileType::Directory : FileType::Regular;
    WireWriter body;
    body.U32(1).Raw(NameEntry(resolved, none, resolved));
    return Packet(kName, id, body.Data());
}

std::string SftpServerSession::Open(std::uint32_t id, std::string_view path, const sftp::OpenFlags& flags) {
    if (file_)
        return Status(id, kPermissionDenied, "You are not allowed to open more than one file at once");
    const PathName target = TestAndExtractFileName(path);
    if (!target.valid)
        return NoSuchPath(id);
    // Sorts requests into pure reading and creating a file to write. Read with write matches
    // neither, and neither does writing without a create flag, as existing files are not changed;
    // both are answered as unsupported.
    const bool reading = flags.read && !flags.write && !flags.append && !flags.create && !flags.truncate &&
                         !flags.openOrCreate && !flags.atomicAppend;
    const bool writing =
        (flags.create || flags.openOrCreate) && (flags.write || flags.append || flags.truncate || flags.atomicAppend);
    if (reading)
        return OpenForReading(id, target.name);
    if (writing)
        return OpenForWriting(id, target.name);
    return Status(id, kOpUnsupported, "Operation unsupported");
}

std::string SftpServerSession::OpenForReading(std::uint32_t id, const std::string& name) {
    // Only names in the list are opened, so what the client sends is not turned into a path here.
    TFileLine* entry = account_.mayFetch ? FindOutgoing(name) : nullptr;
    if (!entry)
        return Status(id, kNoSuchFile, "No such file");
    OpenFile file;
    file.handle = "F" + std::to_string(nextHandle_++);
    file.info.name = file.info.vName = entry->PhysicalFileName();
    file.info.direction = TFileDirection::fdOutgoing;
    file.info.dateTime = entry->GetDateTime();
    file.info.folder = account_.outDir;
    file.info.partnerKey = account_.keyCode;
    file.info.partnerDesc = account_.name;
    file.info.fileId = entry->GID();
    const auto stat = StatFile(entry->FullFileName());
    file.info.size = stat ? stat->size : 0;
    // Announced before the file is opened, so that a failure to open belongs to a transfer and can
    // be closed with `EndSendingFile`.
    OdetteInterface().StartSendingFile(connection_, file.info, 0);
    try {
        file.reader = std::make_unique<TFileStreamEx>(entry->FullFileName());
    } catch (const std::exception& error) {
        OdetteInterface().InternalError(connection_, FaultText(error), ErrorClass::Error,
                                        InternalErrors::FileAccessError, 0, file.info.fileId);
        OdetteInterface().EndSendingFile(connection_, false);
        return Status(id, kFailure, "Internal error");
    }
    // Stored only now: after a failed open `file_` is still empty and the client may open another
    // file.
    file_ = std::move(file);
    WireWriter body;
    body.String(file_->handle);
    return Packet(kHandle, id, body.Data());
}

// Creates the folder and the file, and only then announces the transfer under the name that the
// file really got. `vName` keeps the name that the client gave.
std::string SftpServerSession::OpenForWriting(std::uint32_t id, const std::string& name) {
    // The name becomes a local file name, so it must be one as it stands.
    if (!IsSafeFileName(name))
        return Status(id, kPermissionDenied, "Invalid file name");
    OpenFile file;
    file.incoming = true;
    file.handle = "F" + std::to_string(nextHandle_++);
    file.info.name = file.info.vName = name;
    file.info.direction = TFileDirection::fdIncoming;
    file.info.dateTime = Now();
    file.info.folder = file.info.targetDir = account_.inDir;
    file.info.partnerKey = account_.keyCode;
    file.info.partnerDesc = account_.name;
    try {
        ForceDirectories(account_.inDir);
    } catch (const EOSError& error) {
        // The usual start has not been sent yet, so it is made up for here; the error and the end
        // then have a transfer to belong to. The next failure branch does the same.
        OdetteInterface().StartReceivingFile(connection_, file.info, 0, 0);
        OdetteInterface().InternalError(
            connection_,
            report::MissingFolder{.folder = account_.inDir.native(), .reason = SysErrorMessage(error.Code())},
            ErrorClass::Error, InternalErrors::NoInDir);
        OdetteInterface().EndReceivingFile(connection_, false, {}, 0);
        return Status(id, kFailure, "Internal error");
    }
    try {
        file.incomingFile = std::make_unique<IncomingFile>(account_.inDir, name);
    } catch (const std::exception& error) {
        OdetteInterface().StartReceivingFile(connection_, file.info, 0, 0);
        OdetteInterface().InternalError(connection_, FaultText(error), ErrorClass::Error,
                                        InternalErrors::FileAccessError);
        OdetteInterface().EndReceivingFile(connection_, false, {}, 0);
        return Status(id, kFailure, "Internal error");
    }
    file.info.name = file.incomingFile->Name();
    // Needs the final name, so it follows the creation of the file, and it comes before the start
    // event, which carries the id.
    file.info.fileId = TFileList::GetNewUniqueFileID(file.incomingFile->FullName(), jobId_);
    OdetteInterface().StartReceivingFile(connection_, file.info, 0, 0);
    if (file.incomingFile->Renamed())
        OdetteInterface().InternalError(connection_,
                                        report::Renamed{.from = (account_.inDir / name).native(), .to = file.info.name},
                                        ErrorClass::Hint, InternalErrors::ieLocalFileRenamed, 0, file.info.fileId);
    file_ = std::move(file);
    WireWriter body;
    body.String(file_->handle);
    return Packet(kHandle, id, body.Data());
}

std::string SftpServerSession::Read(std::uint32_t id, std::string_view handle, std::uint64_t offset,
                                    std::uint32_t length) {
    if (!file_ || file_->handle != handle)
        return InvalidHandle(id);
    if (file_->incoming)
        return Status(id, kPermissionDenied, "The file is open for writing");
    // Asked anew for each request, so the limit follows the file as it is now.
    const auto size = static_cast<std::uint64_t>(file_->reader->Size());
    if (offset >= size)
        return Status(id, kEof, "Reading beyond end of file");
    // Short reads are allowed; the client asks again for the rest.
    std::string data(static_cast<std::size_t>(std::min<std::uint64_t>({length, kMaxReadSize, size - offset})), '\0');
    try {
        data.resize(file_->reader->ReadAt(static_cast<std::int64_t>(offset), data));
    } catch (const std::exception& error) {
        return Status(id, kFailure, std::string("File read error: ") + error.what());
    }
    // Notes what was really read, which can be less than was asked for. `CloseFile` needs these
    // ranges to tell whether the client has fetched the whole file.
    file_->ranges.Add(offset, data.size());
    // Counts the bytes transferred, so a part that is read twice counts twice; completeness is
    // judged by the ranges instead.
    file_->bytes += static_cast<std::int64_t>(data.size());
    OdetteInterface().TransmissionStatus(connection_, file_->bytes);
    WireWriter body;
    body.String(data);
    return Packet(kData, id, body.Data());
}

std::string SftpServerSession::Write(std::uint32_t id, std::string_view handle, std::uint64_t offset,
                                     std::string_view data) {
    if (!file_ || file_->handle != handle)
        return InvalidHandle(id);
    if (!file_->incoming)
        return Status(id, kPermissionDenied, "The file is open for reading");
    try {
        // Subtracting from the maximum avoids the overflow that adding the size to the offset
        // could cause. Beyond this check the end of the data fits a signed 64-bit offset.
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - data.size())
            throw EStreamError("The offset lies beyond any file");
        file_->incomingFile->File().WriteAt(static_cast<std::int64_t>(offset), data);
    } catch (const std::exception& error) {
        // Stays set for the rest of the transfer: even if the client repeats the write with
        // success, the file is not published.
        file_->writeFailed = true;
        const std::string text = std::string("File write error: ") + error.what();
        OdetteInterface().InternalError(connection_, text, ErrorClass::Error, InternalErrors::FileAccessError, 0,
                                        file_->info.fileId);
        return Status(id, kFailure, text);
    }
    file_->ranges.Add(offset, data.size());
    file_->bytes += static_cast<std::int64_t>(data.size());
    // True when this block has crossed a multiple of the step. Going from 16700000 to 16800000
    // bytes passes 16777216, so the quotient changes from 0 to 1 and the disk is started.
    if (file_->bytes / kWriteBackStep != (file_->bytes - static_cast<std::int64_t>(data.size())) / kWriteBackStep)
        file_->incomingFile->File().StartWriteBack();
    OdetteInterface().TransmissionStatus(connection_, file_->bytes);
    return Status(id, kOk, "");
}

// Touches nothing on disk. A fetched file has already moved to the backup folder, so deleting it
// only confirms what happened, and a second request for the same download finds nothing. A file
// still waiting is refused, which keeps clients from removing what they have not fetched.
std::string SftpServerSession::Remove(std::uint32_t id, std::string_view path) {
    const PathName target = TestAndExtractFileName(path);
    if (target.valid && !target.name.empty()) {
        const auto done =
            std::ranges::find_if(downloaded_, [&](const std::string& n) { return SameText(n, target.name); });
        if (done != downloaded_.end()) {
            downloaded_.erase(done);
            return Status(id, kOk, "");
        }
        if (account_.mayFetch && FindOutgoing(target.name))
            return Status(id, kPermissionDenied, "You have to download a file before you are allowed to delete it");
    }
    return Status(id, kNoSuchFile, "No such file or directory");
}

// Two check requests share one layout and differ in whether `target` is a handle or a path.
std::string SftpServerSession::Extended(std::uint32_t id, std::string_view name, WireReader& in) {
    if (name == "vendor-id")
        return Status(id, kOk, "");
    if (name != "check-file-name" && name != "check-file-handle")
        return Status(id, kOpUnsupported, "Operation unsupported");
    // All fields are read before anything is judged, in the order in which they are sent.
    const std::string_view target = in.String();
    CheckFileRequest request;
    request.algorithms = in.String();
    request.start = in.U64();
    request.length = in.U64();
    request.blockSize = in.U32();
    if (name == "check-file-handle") {
        if (!file_ || file_->handle != target)
            return Status(id, kFailure, "Operation failed");
        const Path file = file_->incoming ? file_->incomingFile->File().FileName() : file_->reader->FileName();
        return CheckFile(id, file, request);
    }
    const PathName path = TestAndExtractFileName(target);
    if (!path.valid)
        return Status(id, kNoSuchFile, "No such file or directory");
    // Hashes exist for files only, and the root has a status code of its own.
    if (path.name.empty())
        return Status(id, kFileIsADirectory, "");
    Path file;
    if (const TFileLine* entry = account_.mayFetch ? FindOutgoing(path.name) : nullptr)
        file = entry->FullFileName();
    else if (std::ranges::any_of(downloaded_, [&](const std::string& n) { return SameText(n, path.name); }))
        file = account_.outDir / kOutgoingBackupFolder / path.name;
    else
        return Status(id, kNoSuchFile, "No such file or directory");
    return CheckFile(id, file, request);
}

std::string SftpServerSession::CheckFile(std::uint32_t id, const Path& file, const CheckFileRequest& request) {
    const CheckFileAnswer answer = CheckFileHashes(file, request);
    if (!answer.error.empty())
        return Status(id, kFailure, answer.error);
    WireWriter body;
    // The hashes are appended as they are, without a length, so they must be the last field.
    body.String("check-file").String(answer.algorithm).Raw(answer.hashes);
    WireWriter out;
    out.Byte(kExtendedReply).U32(id).Raw(body.Data());
    WireWriter framed;
    framed.String(out.Data());
    return framed.Take();
}

// Needs an open file. An upload succeeds only if the client closed it, no write failed and the
// ranges have no gap: bytes 0 to 99 and 200 to 299 alone make it fail. A download is judged by its
// ranges only, so one that was read completely counts even if the connection broke before the
// close.
void SftpServerSession::CloseFile(bool clientClosed) {
    if (file_->incoming) {
        std::string reason;
        if (!clientClosed)
            reason = Tr("The connection ended before the file was closed.");
        else if (file_->writeFailed)
            reason = Tr("Writing the file failed.");
        else if (!file_->ranges.CoversExactly(file_->ranges.End()))
            reason = Tr("The file was not written without gaps.");
        FinishIncoming(reason.empty(), reason);
    } else {
        FinishOutgoing(file_->ranges.CoversExactly(static_cast<std::uint64_t>(file_->reader->Size())));
    }
    // Last, because both finishing methods still work on `file_`.
    file_.reset();
}

void SftpServerSession::FinishOutgoing(bool success) {
    // Taken before the reader goes, which is closed so that the file is no longer held open when
    // it is moved.
    const Path path = file_->reader->FileName();
    file_->reader.reset();
    OdetteInterface().EndSendingFile(connection_, success);
    if (!success)
        return;
    TFileLine* entry = outDir_.Find(path);
    if (!entry)
        return;
    const Path backup = account_.outDir / kOutgoingBackupFolder;
    // On failure the file stays in the list and out of `downloaded_`, so the client can fetch it
    // again and is not yet allowed to delete it. An older backup of the same name is replaced.
    if (!entry->MoveFileTo(backup, {.keepExtInfo = false, .forceDirectory = true, .namesake = Namesake::Replace})) {
        OdetteInterface().InternalError(
            connection_,
            report::FileMove{.file = file_->info.name, .folder = backup.native(), .error = entry->LastError()},
            ErrorClass::Error, InternalErrors::FileMoveError, 0, file_->info.fileId);
        return;
    }
    // From now on `Remove` accepts this name, and check requests look for it in the backup folder.
    downloaded_.push_back(file_->info.name);
    // Compares addresses, so just this entry goes; `entry` must not be used after it.
    outDir_.RemoveIf([entry](TFileLine& line) { return &line == entry; });
}

void SftpServerSession::FinishIncoming(bool success, const std::string& reason) {
    OpenFile& file = *file_;
    if (success) {
        try {
            const std::string reported = file.info.name;
            // Publishing may have to change the name once more, so the name is taken from the
            // result and a difference is reported. An exception here turns the transfer into a
            // failed one.
            file.info.name = file.incomingFile->Publish();
            if (file.info.name != reported)
                OdetteInterface().InternalError(
                    connection_, report::Renamed{.from = (account_.inDir / reported).native(), .to = file.info.name},
                    ErrorClass::Hint, InternalErrors::ieLocalFileRenamed, 0, file.info.fileId);
        } catch (const std::exception& error) {
            success = false;
            OdetteInterface().InternalError(connection_, FaultText(error), ErrorClass::Error,
                                            InternalErrors::FileAccessError, 0, file.info.fileId);
        }
    } else {
        OdetteInterface().InternalError(connection_, reason, ErrorClass::Error, InternalErrors::FileAccessError, 0,
                                        file.info.fileId);
    }
    file.incomingFile.reset(); // an unpublished file vanishes
    // Sent for failed transfers too, then with a byte count of zero, so that each start has its
    // end.
    OdetteInterface().EndReceivingFile(connection_, success, {}, success ? file.bytes : 0);
    // Handed on last, when the file lies under its final name and its end has been announced.
    if (success && account_.ediActive)
        if (auto* edi = FindService<IIncomingEdi>())
            edi->PutIncoming(account_.inDir / file.info.name, account_.keyCode, file.info.fileId, jobId_);
}

TFileLine* SftpServerSession::FindOutgoing(std::string_view name) const {
    // The list may be older than the folder, so a file deleted meanwhile is treated as missing.
    // The list keeps ownership of the entry returned.
    for (const auto& line : outDir_)
        if (SameText(line->PhysicalFileName(), name) && FileExists(line->FullFileName()))
            return line.get();
    return nullptr;
}

// A file that cannot be queried is described with size 0 and time 0 and does not make the listing
// fail. The time of the last change serves for all three times.
sftp::Attributes SftpServerSession::EntryAttributes(const TFileLine& entry) const {
    sftp::Attributes attributes;
    const auto stat = StatFile(entry.FullFileName());
    const std::int64_t time = stat ? UnixSeconds(stat->modified) : 0;
    attributes.size = stat ? static_cast<std::uint64_t>(stat->size) : 0;
    attributes.permissions = kFilePermissions;
    attributes.accessTime = attributes.modifyTime = attributes.createTime = time;
    attributes.owner = account_.localUser;
    attributes.group = kUsersGroup;
    return attributes;
}

sftp::Attributes SftpServerSession::RootAttributes() const {
    sftp::Attributes attributes;
    attributes.type = FileType::Directory;
    attributes.permissions = kFilePermissions;
    attributes.size = static_cast<std::uint64_t>(outDir_.GetSize());
    // The folder's own times are not used: its newest file gives the change time and its oldest
    // file the creation time.
    attributes.modifyTime = attributes.accessTime = UnixSeconds(outDir_.GetNewestFileTime().ToSystem());
    attributes.createTime = UnixSeconds(outDir_.GetOldestFileTime().ToSystem());
    attributes.owner = "nobody";
    attributes.group = "nogroup";
    return attributes;
}

// Up to version 3 a second, readable line follows the name; sending it to a later version would
// shift the attributes.
std::string SftpServerSession::NameEntry(const std::string& name, const sftp::Attributes& attributes,
                                         const std::string& longName) {
    WireWriter entry;
    entry.String(name);
    if (version_ < 4)
        entry.String(longName);
    WriteAttributes(entry, attributes, version_);
    return entry.Take();
}

std::string SftpServerSession::Status(std::uint32_t id, std::uint32_t code, std::string_view message) {
    WireWriter body;
    body.U32(code);
    // The text and its language tag belong to the answer only from version 3 on, and a client may
    // have agreed on less.
    if (version_ >= 3)
        body.String(message).String("en");
    return Packet(kStatus, id, body.Data());
}

std::string SftpServerSession::NoSuchPath(std::uint32_t id) {
    // Clients below version 4 do not know the finer code, so they get the general one.
    // `InvalidHandle` does the same.
    return Status(id, version_ < 4 ? kNoSuchFile : kNoSuchPath, "No such file or directory");
}

std::string SftpServerSession::InvalidHandle(std::uint32_t id) {
    return Status(id, version_ < 4 ? kFailure : kInvalidHandle, "Invalid handle");
}

std::string SftpServerSession::Packet(std::uint8_t type, std::uint32_t id, std::string_view body) {
    WireWriter out;
    // The length covers the type byte and the four bytes of the id but not itself: a body of 12
    // bytes gives 17, and 21 bytes go out.
    out.U32(static_cast<std::uint32_t>(body.size() + 5)).Byte(type).U32(id).Raw(body);
    return out.Take();
}

} // namespace qx5
