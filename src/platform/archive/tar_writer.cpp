/*
 * Packs files into a new tar archive through libarchive. Duplicate names and an existing target
 * are refused before anything is written; then each file is stored as a header followed by its
 * data in chunks. The commit comes last, so an error on the way leaves by exception before it.
 */
#include "platform/archive/tar_writer.h"

#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"

#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <set>

namespace qx5 {
namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_write_free)>;
using EntryPtr = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;
constexpr std::size_t kChunk = 64 * 1024;

// Exceptions must not cross the C library; -1 makes the running call fail, and Check throws again.
la_ssize_t WriteToStream(archive*, void* target, const void* data, std::size_t size) {
    try {
        static_cast<Stream*>(target)->Write({static_cast<const char*>(data), size});
        return static_cast<la_ssize_t>(size);
    } catch (const std::exception&) {
        return -1;
    }
}

void Check(archive* writer, int result) {
    // The codes fall with severity from OK at 0, so warnings pass, while failed and fatal results
    // throw.
    if (result < ARCHIVE_WARN)
        throw ETarWriteError(archive_error_string(writer) ? archive_error_string(writer) : "tar archive error");
}

} // namespace

void WriteTarArchive(const Path& archivePath, const std::vector<TarSource>& members) {
    std::set<std::string> names;
    for (const TarSource& member : members)
        if (!names.insert(member.name).second)
            throw ETarWriteError(Format(Tr("\"%s\" would be stored twice in the archive."), member.name));
    if (FileExists(archivePath))
        throw ETarWriteError(Format("The file \"%s\" already exists", archivePath));
    DurableFile file(archivePath);
    // Declared after the file, so it is freed first; freeing may still write to the file through
    // the callback.
    const ArchivePtr writer(archive_write_new(), archive_write_free);
    Check(writer.get(), archive_write_set_format_pax_restricted(writer.get()));
    Check(writer.get(), archive_write_open(writer.get(), &file, nullptr, WriteToStream, nullptr));
    std::string buffer(kChunk, '\0');
    for (const TarSource& member : members) {
        const auto info = StatFile(member.file);
        if (!info)
            throw ETarWriteError(Format("\"%s\" cannot be read", member.file));
        TFileStreamEx source(member.file);
        const EntryPtr entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), member.name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), source.Size());
        archive_entry_set_mtime(entry.get(), std::chrono::system_clock::to_time_t(info->modified), 0);
        Check(writer.get(), archive_write_header(writer.get(), entry.get()));
        while (const std::size_t read = source.ReadSome(buffer)) {
            // The result is a byte count here and no status, so a negative one is passed on as
            // fatal.
            if (archive_write_data(writer.get(), buffer.data(), read) < 0)
                Check(writer.get(), ARCHIVE_FATAL);
        }
    }
    // Closing writes the end of the archive and can fail too, so it must come before the commit.
    Check(writer.get(), archive_write_close(writer.get()));
    // The target may have appeared since the first test.
    if (!file.CommitNoReplace())
        throw ETarWriteError(Format("The file \"%s\" already exists", archivePath));
}

} // namespace qx5
