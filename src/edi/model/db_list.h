#pragma once

#include "platform/ansi_string.h"
#include "platform/path.h"

#include <vector>

namespace qx5 {

/// A table that flat-file messages fill.
struct TDBListItem {
    struct Entry {
        AnsiString fieldDBName;   ///< the table's field
        AnsiString fieldDescName; ///< the description name of the flat-file field that it takes
        bool exists = false;      ///< the message supplies it
    };

    AnsiString dbName;
    std::vector<Entry> entries;
    std::size_t keyCount = 0; ///< the first entries are the key

    bool GetAllKeysExist() const;
    /// The number of entries that the message supplies.
    std::size_t GetNeededCount() const;
};

/// The list "$DBASE$\dbdef.dat": which table fields take which flat-file fields.
class TDBList {
public:
    /// Throws when the file is missing.
    void LoadFromFile(const Path& file);

    const std::vector<TDBListItem>& Items() const { return items_; }
    void ClearExistFlags();
    /// Marks, in every table, the first entry with that description name as supplied.
    void MarkExisting(AnsiView fieldDescName);

private:
    std::vector<TDBListItem> items_;
};

} // namespace qx5
