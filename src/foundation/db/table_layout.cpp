/*
 * Translates between the header bytes of a table and a list of fields with their offsets in a
 * record. Parse reads an existing header and gives nothing if its parts do not agree; the
 * constructor and With build on definitions through Add, which throws instead. Both ways end in
 * Place, which keeps the fields, the offsets and the record size in step. With and Renamed change
 * a copy, so a layout that is shared stays as it is.
 */
#include "foundation/db/table_layout.h"

#include "foundation/db/db_error.h"
#include "foundation/little_endian.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr std::uint8_t kPlainVersion = 0x03;
constexpr std::uint8_t kDBase3MemoVersion = 0x83;
constexpr std::uint8_t kDBase4MemoVersion = 0x8B;

constexpr std::size_t kHeaderSizeAt = 8;
constexpr std::size_t kRecordSizeAt = 10;
constexpr std::size_t kLanguageDriverAt = 29;
constexpr char kTerminator = 0x0D;

constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kTypeAt = 11;
constexpr std::size_t kWidthAt = 16;
constexpr std::size_t kDecimalsAt = 17;

// One less than the 11 bytes in front of the type, so that a zero byte ends the name on disk.
constexpr std::size_t kMaxNameLength = 10;
// A width is stored in one byte, the sizes of header and record in two bytes each.
constexpr int kMaxWidth = 255;
constexpr std::size_t kMaxSize = 0xFFFF;

std::optional<int> FixedWidth(FieldType type) {
    switch (type) {
    case FieldType::Logical: return 1;
    case FieldType::Date: return 8;
    case FieldType::Memo: return 10;
    case FieldType::DateTime: return 14;
    default: return std::nullopt;
    }
}

bool HasSoundTypeAndSize(const TDataBaseField& field) {
    if (const auto width = FixedWidth(field.type))
        return field.width == *width;
    if (field.width < 1 || field.width > kMaxWidth)
        return false;
    if (field.type == FieldType::Numeric || field.type == FieldType::Float)
        return field.decimals >= 0 && field.decimals < field.width;
    // ParseDescriptor casts the type byte unchecked, so a letter that is no FieldType gets this
    // far and is refused here.
    return field.type == FieldType::Character;
}

TDataBaseField ParseDescriptor(BytesView descriptor, const TableCodePage& codePage) {
    const BytesView name = descriptor.substr(0, kTypeAt);
    // A name that fills all 11 bytes has no zero; find then gives npos and substr takes the whole.
    return {.name = ToUtf8(codePage.Decode(name.substr(0, name.find('\0')))),
            .type = static_cast<FieldType>(descriptor[kTypeAt]),
            .width = GetLittleEndian<std::uint8_t>(descriptor, kWidthAt),
            .decimals = GetLittleEndian<std::uint8_t>(descriptor, kDecimalsAt)};
}

Bytes SerializeDescriptor(const TDataBaseField& field, const TableCodePage& codePage) {
    Bytes descriptor = codePage.Encode(ToAnsi(field.name));
    descriptor.resize(kDescriptorSize);
    descriptor[kTypeAt] = static_cast<char>(field.type);
    descriptor[kWidthAt] = static_cast<char>(field.width);
    descriptor[kDecimalsAt] = static_cast<char>(field.decimals);
    return descriptor;
}

} // namespace

TableLayout::TableLayout(std::span<const TDataBaseField> fields) : version_(kPlainVersion) {
    if (fields.empty())
        throw EDataBaseError(TrCommon("A table needs at least one field."));
    for (const TDataBaseField& field : fields)
        Add(field);
}

std::size_t TableLayout::HeaderSizeOf(BytesView prefix) {
    return GetLittleEndian<std::uint16_t>(prefix, kHeaderSizeAt);
}

std::optional<TableLayout> TableLayout::Parse(BytesView header) {
    // The first test guards the second, which reads from the prefix. A file that ends inside its
    // header fails the second, as fewer bytes arrive than the header claims.
    if (header.size() <= kPrefixSize || header.size() != HeaderSizeOf(header))
        return std::nullopt;
    TableLayout layout;
    layout.version_ = GetLittleEndian<std::uint8_t>(header, 0);
    if (layout.version_ != kPlainVersion && layout.version_ != kDBase3MemoVersion &&
        layout.version_ != kDBase4MemoVersion)
        return std::nullopt;
    layout.languageDriver_ = GetLittleEndian<std::uint8_t>(header, kLanguageDriverAt);
    // Must be set before the loop, which decodes the field names with it.
    layout.codePage_ = TableCodePage(layout.languageDriver_);
    layout.headerSize_ = header.size();

    // rest[0] always exists: the header is longer than its prefix, and a descriptor is taken only
    // when at least one more byte follows it.
    for (BytesView rest = header.substr(kPrefixSize); rest[0] != kTerminator; rest.remove_prefix(kDescriptorSize)) {
        if (rest.size() <= kDescriptorSize)
            return std::nullopt;
        TDataBaseField field = ParseDescriptor(rest, layout.codePage_);
        if (!HasSoundTypeAndSize(field))
            return std::nullopt;
        // Place and not Add, so the names are not checked: an existing table with a repeated name
        // can still be read.
        layout.Place(std::move(field));
    }
    // Fields of width 10 and 5 must come with a record size of 16, the deletion mark included.
    if (layout.fields_.empty() || layout.recordSize_ != GetLittleEndian<std::uint16_t>(header, kRecordSizeAt))
        return std::nullopt;
    return layout;
}

Bytes TableLayout::Serialize() const {
    Bytes header(kPrefixSize, '\0');
    PutLittleEndian(header, 0, version_);
    PutLittleEndian(header, kHeaderSizeAt, static_cast<std::uint16_t>(headerSize_));
    PutLittleEndian(header, kRecordSizeAt, static_cast<std::uint16_t>(recordSize_));
    PutLittleEndian(header, kLanguageDriverAt, languageDriver_);
    for (const TDataBaseField& field : fields_)
        header += SerializeDescriptor(field, codePage_);
    header += kTerminator;
    // A parsed header may be longer than its descriptors need. Filling it up to the same size
    // keeps the first record where it is.
    header.resize(headerSize_);
    return header;
}

TableLayout TableLayout::With(const TDataBaseField& field) const {
    TableLayout layout = *this;
    layout.Add(field);
    return layout;
}

TableLayout TableLayout::Renamed(std::size_t index, const std::string& name) const {
    // The field's own name counts as in use, so renaming it to its present name throws.
    CheckNewName(name);
    TableLayout layout = *this;
    layout.fields_.at(index).name = name;
    return layout;
}

std::optional<std::size_t> TableLayout::Find(std::string_view name) const {
    const auto field = std::ranges::find(fields_, name, &TDataBaseField::name);
    if (field == fields_.end())
        return std::nullopt;
    return field - fields_.begin();
}

BytesView TableLayout::Cell(BytesView record, std::size_t index) const {
    return record.substr(offsets_.at(index), fields_[index].width);
}

bool TableLayout::HasMemos() const {
    return std::ranges::find(fields_, FieldType::Memo, &TDataBaseField::type) != fields_.end();
}

bool TableLayout::HasDBase3Memos() const {
    return version_ == kDBase3MemoVersion;
}

void TableLayout::Add(TDataBaseField field) {
    CheckNewName(field.name);
    if (const auto width = FixedWidth(field.type)) {
        field.width = *width;
        field.decimals = 0;
    }
    if (!HasSoundTypeAndSize(field))
        throw EDataBaseError(Format(TrCommon("Field \"%s\" has an invalid type or width."), field.name));
    // Has to be asked before Place, while HasMemos still speaks of the earlier fields. A dBase III
    // table that already has memos keeps its version, since that tells how the memo texts end.
    if (field.type == FieldType::Memo && !HasMemos())
        version_ = kDBase4MemoVersion;
    Place(std::move(field));
    // The last byte is for the terminator: three fields take 32 + 3 * 32 + 1 = 129 bytes.
    headerSize_ = kPrefixSize + fields_.size() * kDescriptorSize + 1;
    if (headerSize_ > kMaxSize || recordSize_ > kMaxSize)
        throw EDataBaseError(TrCommon("The table has too many fields."));
}

void TableLayout::Place(TDataBaseField field) {
    // The record size so far is where the new field begins. Widths 10 and 5 get the offsets 1 and
    // 11, after the deletion mark at 0.
    offsets_.push_back(recordSize_);
    recordSize_ += field.width;
    fields_.push_back(std::move(field));
}

void TableLayout::CheckNewName(const std::string& name) const {
    if (name.empty() || ToAnsi(name).size() > kMaxNameLength || Find(name))
        throw EDataBaseError(Format(TrCommon("Field name \"%s\" is invalid or already in use."), name));
}

} // namespace qx5
