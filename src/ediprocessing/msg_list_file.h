#pragma once

#include "ediprocessing/msg_list_item.h"
#include "platform/ansi_string.h"
#include "platform/path.h"

#include <memory>
#include <optional>
#include <vector>

namespace qx5 {

/// The file that keeps a list's entries, one line such as "!0:17,0:18,1:4": backup index and record number, "!" marking
/// a new entry. Installations of an older form kept both lists in one file, the inbox on its first line and the
/// outbox on its second, which is read while the list's own file is missing.
class MsgListFile {
public:
    /// An entry of the file.
    struct Entry {
        bool isNew;
        int dbIndex;
        RecNo record;
    };

    MsgListFile(Path file, Path oldFile, bool inbox)
        : file_(std::move(file)), oldFile_(std::move(oldFile)), inbox_(inbox) {}

    /// The entries as written, from the list's file or else the older one; none when neither is there.
    std::vector<AnsiString> ReadEntries() const;
    /// One entry as written; none when it is damaged.
    static std::optional<Entry> Parse(AnsiView text);
    /// Durably, replacing the whole file, with the entries that are archived (not those of the archive view). Throws
    /// when it cannot be written.
    void Write(const std::vector<std::unique_ptr<TMsgListItem>>& items) const;

private:
    Path file_;
    Path oldFile_;
    bool inbox_;
};

} // namespace qx5
