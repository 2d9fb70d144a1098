#pragma once

#include "foundation/db/table_store.h"

#include <map>

namespace qx5 {

/// An index over the first characters of one field, for the records that are not deleted. Between runs it rests in
/// a .cqy file beside the table. `DBHeadMaster` serialises the calls.
class TCachedQueryMaster {
public:
    TCachedQueryMaster(std::size_t field, std::size_t window) : field_(field), window_(window) {}

    /// The value under which an index with this window lists a field's text.
    static AnsiString KeyOf(AnsiView text, std::size_t window);

    std::size_t Field() const { return field_; }
    std::size_t Window() const { return window_; }

    /// Makes the index match the table: from the cache file if that does, else from the records.
    void Update(TableStore& table);
    /// Follows a write that began with the table at `before`. An empty `oldRecord` stands for an appended one.
    void RecordWritten(const TableStore& table, const TableStamp& before, RecNo number, BytesView oldRecord,
                       BytesView newRecord);
    /// Writes the cache file if it is behind, and gives its path.
    Path Save(TableStore& table);

    /// The first record behind `after` that is listed under the key of `text`.
    std::optional<RecNo> Next(AnsiView text, RecNo after) const;
    /// In ascending order.
    std::vector<AnsiString> Keys() const;

private:
    AnsiString KeyOf(const TableLayout& layout, BytesView record) const;
    Path CachePath(TableStore& table) const;
    Bytes CacheHeader(const TableStamp& stamp) const;
    bool Load(TableStore& table);
    void Build(const TableStore& table);

    std::size_t field_;
    std::size_t window_;
    std::map<AnsiString, std::vector<std::uint32_t>, std::less<>> records_; ///< each list ascends
    std::optional<TableStamp> matches_;
    std::optional<TableStamp> savedFor_;
};

} // namespace qx5
