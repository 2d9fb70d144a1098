#pragma once

#include "platform/date_time.h"
#include "platform/path.h"
#include "platform/stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct zip;

namespace qx5 {

/// One entry of a ZIP archive, as its directory describes it.
struct ZipEntry {
    std::uint64_t index = 0;
    std::string name; ///< as stored: "/" or "\" between folders, a trailing one for a folder
    std::uint64_t size = 0;
    SystemTime modified;
    bool directory = false;
    bool symbolicLink = false; ///< written on a Unix system with the mode of a link
};

/// Reads a ZIP archive, ZIP64 included. Errors are exceptions that name the archive.
class ZipReader {
public:
    explicit ZipReader(Path archive);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipEntry>& Entries() const { return entries_; }
    std::string Comment() const;
    /// Writes the entry's content to `target` and gives the number of bytes; `progress` gets each piece's size.
    std::uint64_t Extract(const ZipEntry& entry, Stream& target,
                          const std::function<void(std::uint64_t)>& progress = {}) const;

private:
    [[noreturn]] void Fail(const char* reason) const;

    Path archive_;
    std::unique_ptr<zip, void (*)(zip*)> zip_;
    std::vector<ZipEntry> entries_;
};

} // namespace qx5
