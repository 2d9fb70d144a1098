/*
 * Recognizes tar data by its first header and reads archives through libarchive. The library pulls
 * its input through ReadBlock and Skip, which keep their own position in the stream. Next moves to
 * a member, and ReadSome then gives that member's data until it returns 0. Read errors and damaged
 * archives both end in Fail.
 */
#include "platform/archive/tar_reader.h"

#include "platform/format.h"

#include <archive.h>
#include <archive_entry.h>

#include <numeric>

namespace qx5 {
namespace {

constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kChecksumStart = 148;
constexpr std::size_t kChecksumSize = 8;

TarMember::Kind KindOf(archive_entry* entry) {
    if (archive_entry_filetype(entry) == AE_IFDIR)
        return TarMember::Kind::Folder;
    // A hard link can carry the type of a regular file, so the link target is asked for too.
    const bool isFile = archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry);
    return isFile ? TarMember::Kind::File : TarMember::Kind::Other;
}

} // namespace

bool IsTarArchive(Stream& data) {
    data.Seek(0);
    const Bytes header = data.ReadUpTo(kHeaderSize);
    return data.Size() % std::int64_t{kHeaderSize} == 0 && IsTarHeader(header);
}

bool IsTarHeader(BytesView data) {
    // The zero blocks that end an archive have no name and are refused here.
    if (data.size() < kHeaderSize || data.front() == '\0')
        return false;
    Bytes header(data.substr(0, kHeaderSize));
    const long stored = std::strtol(header.substr(kChecksumStart, kChecksumSize).c_str(), nullptr, 8);
    // The checksum is formed with its own field taken as eight blanks, which add 8 * 32 = 256 to
    // the sum.
    header.replace(kChecksumStart, kChecksumSize, kChecksumSize, ' ');
    return stored ==
           std::accumulate(header.begin(), header.end(), 0L, [](long sum, unsigned char c) { return sum + c; });
}

TarReader::TarReader(std::function<Stream&()> data)
    : data_(std::move(data)), size_(data_().Size()), block_(kStreamBlockSize, '\0'),
      archive_(archive_read_new(), archive_read_free) {
    if (!archive_)
        throw std::bad_alloc();
    const auto read = [](archive*, void* self, const void** block) -> la_ssize_t {
        auto& reader = *static_cast<TarReader*>(self);
        *block = reader.block_.data();
        return reader.ReadBlock();
    };
    const auto skip = [](archive*, void* self, la_int64_t count) -> la_int64_t {
        return static_cast<TarReader*>(self)->Skip(count);
    };
    archive_read_support_format_tar(archive_.get());
    // Opening already reads through the callbacks, so the members they use must be set up by now.
    // The library keeps the pointer to this object, which therefore must stay where it is.
    if (archive_read_open2(archive_.get(), this, nullptr, read, skip, nullptr) != ARCHIVE_OK)
        Fail();
}

std::int64_t TarReader::ReadBlock() noexcept {
    try {
        Stream& data = data_();
        data.Seek(position_);
        const auto count = static_cast<std::int64_t>(data.Read(block_));
        position_ += count;
        return count;
    } catch (...) {
        // An exception must not pass through the C code; it waits here until Fail rethrows it in
        // place of the library's message.
        readError_ = std::current_exception();
        return ARCHIVE_FATAL;
    }
}

std::int64_t TarReader::Skip(std::int64_t count) noexcept {
    // Held to the bytes left: with size 10240 and position 9728, a request for 2048 moves on by
    // 512.
    count = std::max<std::int64_t>(0, std::min(count, size_ - position_));
    position_ += count;
    return count;
}

void TarReader::Fail() {
    if (readError_)
        std::rethrow_exception(readError_);
    const char* reason = archive_error_string(archive_.get());
    throw ETarError(Format(Tr("The tar archive is damaged: %s"), reason ? reason : "?"));
}

std::optional<TarMember> TarReader::Next() {
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(archive_.get(), &entry);
    if (result == ARCHIVE_EOF)
        return std::nullopt;
    // A warning is about a name that the C locale cannot hold; its bytes are there all the same.
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN)
        Fail();
    const char* name = archive_entry_pathname(entry);
    return TarMember{name ? name : "", KindOf(entry), archive_entry_size(entry)};
}

std::size_t TarReader::ReadSome(std::span<char> buffer) {
    const la_ssize_t count = archive_read_data(archive_.get(), buffer.data(), buffer.size());
    if (count < 0)
        Fail();
    return static_cast<std::size_t>(count);
}

} // namespace qx5
