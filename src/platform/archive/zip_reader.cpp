/*
 * Reads a ZIP archive through libzip. The constructor opens the file and turns its whole directory
 * into entries, so listing them later needs no further reading. Extract finds an entry again by
 * the index stored in it, which is why an entry must come from the reader that it is given to.
 * Errors met after opening go through Fail, which adds the archive's name.
 */
#include "platform/archive/zip_reader.h"

#include "platform/error.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

#include <sys/stat.h>
#include <zip.h>

namespace qx5 {
namespace {

// The "version made by" of an entry written on a Unix system, whose external attributes carry the file's mode.
constexpr std::uint8_t kMadeOnUnix = ZIP_OPSYS_UNIX;

zip* Open(const Path& file) {
    int code = 0;
    zip* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    // zip_open leaves only a number behind, which needs a zip_error_t to become text. That object
    // owns the text, so it is released only after the exception has been built.
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const ScopeExit release([&] { zip_error_fini(&error); });
        throw Exception(Format(TrCommon("Cannot read the archive \"%s\": %s"), file, zip_error_strerror(&error)));
    }
    return archive;
}

} // namespace

// `archive_` is declared before `zip_`, so it is already filled when Open reads it.
ZipReader::ZipReader(Path archive) : archive_(std::move(archive)), zip_(Open(archive_), zip_discard) {
    const zip_int64_t count = zip_get_num_entries(zip_.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            Fail(zip_strerror(zip_.get()));
        ZipEntry entry{.index = static_cast<std::uint64_t>(i), .name = stat.name ? stat.name : ""};
        entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
        if (stat.valid & ZIP_STAT_MTIME)
            entry.modified = std::chrono::system_clock::from_time_t(stat.mtime);
        entry.directory = entry.name.ends_with('/') || entry.name.ends_with('\\');
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // The upper 16 bits hold the Unix mode: 0xA1FF0000 gives 0xA1FF, octal 120777, which is a
        // link. Entries made on other systems keep `symbolicLink` false.
        if (zip_file_get_external_attributes(zip_.get(), entry.index, 0, &system, &attributes) == 0 &&
            system == kMadeOnUnix)
            entry.symbolicLink = S_ISLNK(attributes >> 16);
        entries_.push_back(std::move(entry));
    }
}

ZipReader::~ZipReader() = default;

std::string ZipReader::Comment() const {
    int length = 0;
    const char* comment = zip_get_archive_comment(zip_.get(), &length, 0);
    return comment ? std::string(comment, static_cast<std::size_t>(length)) : std::string();
}

std::uint64_t ZipReader::Extract(const ZipEntry& entry, Stream& target,
                                 const std::function<void(std::uint64_t)>& progress) const {
    zip_file_t* file = zip_fopen_index(zip_.get(), entry.index, 0);
    if (!file)
        Fail(zip_strerror(zip_.get()));
    const ScopeExit close([&] { zip_fclose(file); });
    std::string buffer(256 * 1024, '\0');
    std::uint64_t total = 0;
    for (;;) {
        // A failure can show after earlier pieces have reached `target`, so the caller must
        // discard a partial result when this throws.
        const zip_int64_t read = zip_fread(file, buffer.data(), buffer.size());
        if (read < 0)
            Fail(zip_file_strerror(file));
        if (read == 0)
            break;
        target.Write(BytesView(buffer.data(), static_cast<std::size_t>(read)));
        total += static_cast<std::uint64_t>(read);
        if (progress)
            progress(static_cast<std::uint64_t>(read));
    }
    return total;
}

void ZipReader::Fail(const char* reason) const {
    throw Exception(Format(TrCommon("Cannot read the archive \"%s\": %s"), archive_, reason));
}

} // namespace qx5
