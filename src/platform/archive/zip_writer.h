#pragma once

#include "platform/date_time.h"
#include "platform/file_stream.h"

#include <stop_token>
#include <vector>

namespace qx5 {

/// Writes an owner-only ZIP archive, with ZIP64 where it is needed. The archive appears whole or not at all.
///
/// A file is read when it is added, into a nameless spool file beside the archive, so that its owner need keep it
/// still only for that moment and not while everything is compressed.
class ZipWriter {
public:
    ZipWriter(Path archive, std::string comment);

    /// Adds a file as `name`, in place of an earlier entry of that name. When it throws, nothing was added.
    void Add(const Path& file, const std::string& name);
    /// Compresses the entries and replaces the archive. False, and the old archive stays, when `stop` came first.
    bool Commit(const std::stop_token& stop = {});

private:
    struct Entry {
        std::string name;
        std::int64_t offset;
        std::int64_t size;
        SystemTime modified;
    };

    bool Compress(const Path& target, const std::stop_token& stop);

    Path archive_;
    std::string comment_;
    TFileStreamEx spool_;
    std::vector<Entry> entries_;
};

} // namespace qx5
