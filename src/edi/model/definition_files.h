#pragma once

#include "platform/files.h"
#include "platform/stream.h"

#include <map>
#include <memory>
#include <mutex>

namespace qx5 {

/// The contents of structure, frame, code-list and type-list files. Each is loaded once and shared, by all threads,
/// until its file changes.
class DefinitionFiles {
public:
    /// Throws `EOSError` when the file cannot be read.
    std::shared_ptr<const Bytes> Load(const Path& file);

private:
    struct Entry {
        std::optional<FileInfo> info;
        std::shared_ptr<const Bytes> contents;
    };

    std::mutex mutex_;
    std::map<Path, Entry> entries_;
};

DefinitionFiles& Definitions();

/// The file that a stored path such as "$DICT$\Edifact.S3" names, whatever its case. It need not exist.
Path DefinitionPath(std::string_view stored);
/// The same for a name in "$MSGS$".
Path StructurePath(std::string_view name);
/// Whether a name from outside is a bare file name, free of folders and placeholders.
bool IsBareDefinitionName(std::string_view name);
/// Whether the name is one of the shipped ENGDAT structures and converters, which the program uses itself and which
/// are not offered for choosing.
bool IsInternalFile(std::string_view fileName);

} // namespace qx5
