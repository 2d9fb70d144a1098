/*
 * Records a job's files with their identities and flags on disk, and uses that record to put a
 * file list back. Write stores the stage, the outgoing folder and one block for each file;
 * ReadNote takes them back in the same order. Restore then looks for each file by identity and not
 * by path alone, books the noted flags at the place found and rebuilds the list. A job has one
 * journal file, named by its id, so a later Write replaces the earlier note.
 */
#include "jobs/list/preparation_journal.h"

#include "common/folders/dir_manager.h"
#include "filterengine/flags/ext_file_info.h"
#include "jobs/list/tagged_values.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/folder_listing.h"
#include "platform/format.h"

#include <sys/stat.h>

namespace qx5 {
namespace {

using Stage = PreparationJournal::Stage;
using Buffer = TExtFileFlagsBuf;

// The order here is the order in the journal, as WriteLine and ReadNote both walk this table.
// Moving, adding or removing an entry makes notes already on disk read wrongly.
constexpr std::string Buffer::*kBufferTexts[] = {
    &Buffer::cipherSuit,  &Buffer::dataSetLength,    &Buffer::dateExtension,
    &Buffer::description, &Buffer::eerpDate,         &Buffer::eerpTime,
    &Buffer::errorNum,    &Buffer::errorText,        &Buffer::fileHash,
    &Buffer::jid,         &Buffer::ownSfid,          &Buffer::partnerKey,
    &Buffer::sfid,        &Buffer::uncompressedSize, &Buffer::virtualFileName};

/// What a file keeps when it is renamed. Size and time alone would not do: a conversion may have both of its original.
struct Identity {
    std::string sizeAndTime; ///< empty for no file
    std::int64_t inode = 0;

    auto operator<=>(const Identity&) const = default;
};

struct NotedFile {
    Path file;
    Identity identity;
    Buffer entry;
};

struct Note {
    Stage stage = Stage::Originals;
    Path outDir;
    std::vector<NotedFile> files;
};

Path JournalFolder() {
    return DirMan().Decode("$DATA$\\Preparing");
}

// A file of 1200 bytes changed at second 50 and 7 nanoseconds gives "1200 50.000000007" beside its
// inode. When stat fails the result is empty, and two empty results compare equal, so Fetch rules
// out an empty noted identity first.
Identity IdentityOf(const Path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return {};
    return {Format("%d %d.%09d", info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec),
            static_cast<std::int64_t>(info.st_ino)};
}

void WriteLine(TaggedWriter& out, const TFileLine& line) {
    const TExtFileFlags entry(line.GID(), line.FilePath());
    // A file that has changed must not get its flags back.
    const Identity identity = entry.IsValid() ? IdentityOf(line.FullFileName()) : Identity();
    const Buffer buffer = entry.GetFileFlagBuf();
    out.String(line.FullFileName().native());
    out.String(identity.sizeAndTime);
    out.Integer(identity.inode);
    out.Integer(buffer.gpid);
    out.Integer(buffer.flags);
    for (const auto text : kBufferTexts)
        out.String(buffer.*text);
}

Note ReadNote(const Path& file) {
    const Bytes data = ReadFile(file);
    TaggedReader in(data);
    Note note;
    note.stage = in.Boolean() ? Stage::Converted : Stage::Originals;
    note.outDir = in.String();
    while (in.NextTag() != ValueTag::ListEnd) {
        NotedFile& noted = note.files.emplace_back();
        noted.file = in.String();
        noted.identity.sizeAndTime = in.String();
        noted.identity.inode = in.Int64();
        noted.entry.gpid = in.Int64();
        // Flags from 0x80000000 up do not fit Int32 and are written as Int64, which Integer()
        // would refuse.
        noted.entry.flags = static_cast<std::uint32_t>(in.Int64());
        for (const auto text : kBufferTexts)
            noted.entry.*text = in.String();
    }
    return note;
}

/// On its way back to the outgoing folder a file may get another name.
std::map<Identity, Path> FilesMovedBack(const Note& note) {
    std::map<Identity, Path> files;
    for (const std::string& name : DirContent(note.outDir))
        files.emplace(IdentityOf(note.outDir / name), note.outDir / name);
    return files;
}

// Tries the places in order: the noted path, the outgoing folder under whatever name, then the
// work folder. An original that was put away is first moved over the file of its name in the work
// folder. Gives nothing for a file noted without an identity.
std::optional<Path> Fetch(const NotedFile& noted, const Path& outDir, const std::map<Identity, Path>& movedBack) {
    if (noted.identity.sizeAndTime.empty())
        return std::nullopt;
    if (IdentityOf(noted.file) == noted.identity)
        return noted.file;
    if (const auto found = movedBack.find(noted.identity); found != movedBack.end())
        return found->second;
    const Path inWork = outDir / kPrepareFolder / noted.file.filename();
    if (const Path original = outDir / kOriginalFolder / noted.file.filename(); IdentityOf(original) == noted.identity)
        MoveFileReplacing(original, inWork);
    // A file that came from another file system has a new inode.
    return IdentityOf(inWork).sizeAndTime == noted.identity.sizeAndTime ? std::optional(inWork) : std::nullopt;
}

} // namespace

PreparationJournal::PreparationJournal(TGPID jobId) : file_(JournalFolder() / GPIDToString(jobId)) {}

bool PreparationJournal::Exists() const {
    return FileExists(file_);
}

void PreparationJournal::Write(Stage stage, const TFileList& files, const Path& outDir) const {
    TaggedWriter out;
    out.Boolean(stage == Stage::Converted);
    out.String(outDir.native());
    for (const auto& line : files)
        WriteLine(out, *line);
    // The note holds no file count; ReadNote stops at this tag.
    out.Tag(ValueTag::ListEnd);
    ForceDirectories(file_.parent_path());
    WriteFileDurably(file_, out.Data());
}

Stage PreparationJournal::Restore(TFileList& files) const {
    const Note note = ReadNote(file_);
    const auto movedBack = FilesMovedBack(note);
    // The lines are made anew, so the objects hung on the old ones are carried over by gpid.
    std::map<TGPID, std::any> userObjects;
    for (const auto& line : files)
        userObjects[line->GID()] = line->userObject;

    TFileList::Lines lines;
    for (const NotedFile& noted : note.files) {
        const TGPID gpid = noted.entry.gpid;
        const auto found = Fetch(noted, note.outDir, movedBack);
        if (found) {
            // Both calls concern the same gpid, so the entry at the noted path goes before the
            // noted flags are booked at the place found.
            ExtFileInfo().HandleDeleteFile(gpid, noted.file);
            ExtFileInfo().HandleNewFile(*found, noted.entry);
        }
        // A file that is not found stays in the job, whose next move reports it.
        TFileLine& line = *lines.emplace_back(std::make_unique<TFileLine>(found.value_or(noted.file), gpid));
        line.AttachExtInfo(gpid);
        line.userObject = userObjects[gpid];
    }
    // The list is cleared only now that the new lines exist, so an exception while reading the
    // note or moving files leaves the old lines in it.
    files.Clear();
    for (auto& line : lines)
        files.AddFile(std::move(line));
    return note.stage;
}

void PreparationJournal::DeleteAllBut(const std::set<TGPID>& jobIds) {
    const Path folder = JournalFolder();
    for (const std::string& name : DirContent(folder)) {
        // A name that is not an id parses as 0 and is deleted too, as long as the set does not
        // hold 0.
        if (!jobIds.contains(StringToGPIDDef(name, 0)))
            DeleteFile(folder / name);
    }
}

} // namespace qx5
