/*
 * Builds a ZIP archive in two phases. Add copies each file into a spool and records where its
 * bytes lie; Commit then has Compress feed those ranges to libzip, which writes a temporary file
 * beside the archive. Only a finished temporary is moved over the archive's name, so a failure or
 * a stop leaves the old one in place.
 */
#include "platform/archive/zip_writer.h"

#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

#include <zip.h>

namespace qx5 {
namespace {

using ZipHandle = std::unique_ptr<zip_t, void (*)(zip_t*)>;

[[noreturn]] void Fail(const Path& archive, const char* reason) {
    throw Exception(Format(TrCommon("Cannot write the archive \"%s\": %s"), archive, reason));
}

ZipHandle Open(const Path& file) {
    int code = 0;
    ZipHandle zip(zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code), zip_discard);
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const ScopeExit release([&] { zip_error_fini(&error); });
        Fail(file, zip_error_strerror(&error));
    }
    return zip;
}

// libzip calls this while zip_close runs, and any result but 0 cancels the writing.
int StopRequested(zip_t*, void* stop) {
    return static_cast<std::stop_token*>(stop)->stop_requested();
}

} // namespace

ZipWriter::ZipWriter(Path archive, std::string comment)
    : archive_(std::move(archive)), comment_(std::move(comment)),
      spool_(HiddenTempName(archive_.parent_path()), FileMode::CreateNew, FileRights::OwnerOnly) {
    // The open descriptor keeps the content alive without a name, so the spool vanishes with the
    // process however that ends.
    DeleteFile(spool_.FileName());
}

void ZipWriter::Add(const Path& file, const std::string& name) {
    TFileStreamEx source(file);
    const SystemTime modified = StatFile(file).value_or(FileInfo{}).modified;
    const std::int64_t offset = spool_.Position();
    const std::int64_t size = CopyStream(source, spool_, source.Size());
    // Entries change only after the copy succeeded. A replaced entry's bytes stay in the spool
    // unused: after files of 100 and 50 bytes, a new version of the first starts at offset 150.
    std::erase_if(entries_, [&](const Entry& entry) { return entry.name == name; });
    entries_.push_back({name, offset, size, modified});
}

bool ZipWriter::Commit(const std::stop_token& stop) {
    const Path temporary = HiddenTempName(archive_.parent_path());
    const ScopeExit cleanUp([&] {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    });
    // libzip keeps the rights of the file that it replaces, and writes nothing when there is no entry.
    TFileStreamEx(temporary, FileMode::CreateNew, FileRights::OwnerOnly).Write(Bytes("PK\x05\x06") + Bytes(18, '\0'));
    if (!entries_.empty() && !Compress(temporary, stop))
        return false;
    // Synced before the move, so that a power cut cannot leave the archive's name on content that
    // never reached the disk.
    TFileStreamEx(temporary, FileMode::ReadWrite).Sync();
    MoveFileReplacing(temporary, archive_);
    return true;
}

bool ZipWriter::Compress(const Path& target, const std::stop_token& stop) {
    // The spool has no name left, but this path opens it anew, with a read position apart from the
    // one that Add writes at.
    const std::string spool = Format("/proc/self/fd/%d", spool_.Handle());
    ZipHandle zip = Open(target);
    for (const Entry& entry : entries_) {
        // To libzip a length of 0 means the rest of the file.
        zip_source_t* source = entry.size > 0 ? zip_source_file(zip.get(), spool.c_str(), entry.offset, entry.size)
                                              : zip_source_buffer(zip.get(), nullptr, 0, 0);
        const zip_int64_t index = source ? zip_file_add(zip.get(), entry.name.c_str(), source, ZIP_FL_ENC_GUESS) : -1;
        if (index < 0) {
            // The archive takes over a source only when adding it succeeds; until then it must be
            // freed here.
            zip_source_free(source);
            Fail(archive_, zip_strerror(zip.get()));
        }
        zip_file_set_mtime(zip.get(), index, std::chrono::system_clock::to_time_t(entry.modified), 0);
        zip_set_file_compression(zip.get(), index, ZIP_CM_DEFLATE, 6);
    }
    zip_set_archive_comment(zip.get(), comment_.data(), static_cast<zip_uint16_t>(comment_.size()));
    std::stop_token token = stop;
    zip_register_cancel_callback_with_state(zip.get(), StopRequested, nullptr, &token);
    // The sources are read only now, so the spool and `token` must live until this call returns.
    // Success frees the handle, hence the release; after a failure zip_discard still has to do it.
    if (zip_close(zip.get()) == 0) {
        zip.release();
        return true;
    }
    if (!stop.stop_requested())
        Fail(archive_, zip_strerror(zip.get()));
    return false;
}

} // namespace qx5
