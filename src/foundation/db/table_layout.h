#pragma once

#include "foundation/table_code_page.h"
#include "platform/stream.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qx5 {

/// The number of a record: its place in the table, from 1. It stays for good, as tables are never packed.
using RecNo = std::int64_t;

enum class FieldType : char {
    Character = 'C',
    Numeric = 'N',
    Float = 'F', ///< read and written as `Numeric` is
    Logical = 'L',
    Date = 'D',
    DateTime = 'T',
    Memo = 'M',
};

/// The definition of a field.
struct TDataBaseField {
    std::string name; ///< at most 10 characters
    FieldType type = FieldType::Character;
    int width = 0; ///< of a character or numeric field; the other types have their own
    int decimals = 0;
};

/// What the header of a dBase III or IV table says about its records.
class TableLayout {
public:
    /// The part of the header in front of the field descriptors.
    static constexpr std::size_t kPrefixSize = 32;

    /// The layout of a new table. Throws `EDataBaseError` on fields that a table cannot hold.
    explicit TableLayout(std::span<const TDataBaseField> fields);

    /// The size of the whole header that begins with `prefix`.
    static std::size_t HeaderSizeOf(BytesView prefix);
    /// None when `header` is not that of a table.
    static std::optional<TableLayout> Parse(BytesView header);
    /// The header of a table without date and records.
    Bytes Serialize() const;

    /// The same with one more field at the end.
    TableLayout With(const TDataBaseField& field) const;
    /// The same with another name for a field.
    TableLayout Renamed(std::size_t index, const std::string& name) const;

    const std::vector<TDataBaseField>& Fields() const { return fields_; }
    /// The first field with exactly this name.
    std::optional<std::size_t> Find(std::string_view name) const;
    /// Where a field begins in a record.
    std::size_t Offset(std::size_t index) const { return offsets_[index]; }
    /// A field's part of `record`.
    BytesView Cell(BytesView record, std::size_t index) const;

    std::size_t HeaderSize() const { return headerSize_; }
    std::size_t RecordSize() const { return recordSize_; }
    bool HasMemos() const;
    /// Whether memos end in a mark, as in dBase III, instead of beginning with their length.
    bool HasDBase3Memos() const;
    const TableCodePage& CodePage() const { return codePage_; }

private:
    TableLayout() = default;
    void Add(TDataBaseField field);
    void Place(TDataBaseField field);
    void CheckNewName(const std::string& name) const;

    std::uint8_t version_ = 0;
    std::uint8_t languageDriver_ = TableCodePage::kAnsiDriver;
    TableCodePage codePage_;
    std::vector<TDataBaseField> fields_;
    std::vector<std::size_t> offsets_;
    std::size_t headerSize_ = 0;
    std::size_t recordSize_ = 1; ///< a record begins with its deletion mark
};

} // namespace qx5
