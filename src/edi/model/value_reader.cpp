/*
 * Decodes the tagged, little-endian values of a definition file, moving one position through the
 * caller's bytes. Reads check what is left before they take it, so data that is cut ends in
 * `EReadError`. List reading keeps a depth besides, raised by `ReadListBegin()` and lowered when
 * `NextListItem()` meets the end mark.
 */
#include "edi/model/value_reader.h"

#include "foundation/little_endian.h"
#include "platform/format.h"

namespace qx5 {
namespace {

// Goes through UTF-8 to reach `ToAnsi()`: the unit 0x20AC becomes E2 82 AC. The number of bytes
// must be even, which `ReadString()` ensures by doubling the length.
AnsiString FromUtf16(BytesView bytes) {
    std::string utf8;
    for (; !bytes.empty(); bytes.remove_prefix(2)) {
        const std::uint32_t unit = GetLittleEndian<std::uint16_t>(bytes, 0);
        const auto tail = [&](int shift) { return static_cast<char>(0x80 | (unit >> shift & 0x3F)); };
        if (unit < 0x80)
            utf8 += static_cast<char>(unit);
        else if (unit < 0x800)
            utf8 += {static_cast<char>(0xC0 | unit >> 6), tail(0)};
        else if (unit < 0xD800 || unit > 0xDFFF)
            utf8 += {static_cast<char>(0xE0 | unit >> 12), tail(6), tail(0)};
        else if (unit < 0xDC00)
            utf8 += '?'; // once for each surrogate pair
    }
    return ToAnsi(utf8);
}

} // namespace

AnsiString ValueReader::ReadString() {
    switch (ReadTag()) {
    case ValueTag::ShortString: return AnsiString(AsAnsi(ReadRaw(GetLittleEndian<std::uint8_t>(ReadRaw(1), 0))));
    case ValueTag::LongString: return AnsiString(AsAnsi(ReadRaw(ReadLength())));
    case ValueTag::Utf16String: return FromUtf16(ReadRaw(2 * ReadLength()));
    case ValueTag::Utf8String: return ToAnsi(ReadRaw(ReadLength()));
    default: Fail(TrEdi("A text was expected"));
    }
}

int ValueReader::ReadInteger() {
    switch (ReadTag()) {
    case ValueTag::Int8: return ReadRawInt8();
    // The cast to a signed type restores negative numbers: the bytes FE FF are read as 65534 and
    // become -2.
    case ValueTag::Int16: return static_cast<std::int16_t>(GetLittleEndian<std::uint16_t>(ReadRaw(2), 0));
    case ValueTag::Int32: return ReadRawInt32();
    default: Fail(TrEdi("A number was expected"));
    }
}

// Every tag other than `True` gives false, and none makes it fail.
bool ValueReader::ReadBoolean() {
    return ReadTag() == ValueTag::True;
}

bool ValueReader::NextIsInteger() const {
    const ValueTag tag = PeekTag();
    return tag == ValueTag::Int8 || tag == ValueTag::Int16 || tag == ValueTag::Int32;
}

void ValueReader::ReadListBegin() {
    if (ReadTag() != ValueTag::ListBegin)
        Fail(TrEdi("A list was expected"));
    // The list at depth 100 is still read; one more level fails.
    if (++depth_ > kMaxDepth)
        Fail(TrEdi("Lists are nested too deeply"));
}

// When it returns true it has taken nothing, so the loop's body must read the item or the loop
// never moves on. The end mark is taken here.
bool ValueReader::NextListItem() {
    if (PeekTag() != ValueTag::ListEnd)
        return true;
    ++position_;
    --depth_;
    return false;
}

BytesView ValueReader::ReadRaw(std::size_t count) {
    // Compares with what is left, since adding a huge `count` to the position could overflow. This
    // needs a position that is never behind the end, which `Seek()` ensures.
    if (count > data_.size() - position_)
        Fail(TrEdi("The data ends too soon"));
    position_ += count;
    return data_.substr(position_ - count, count);
}

int ValueReader::ReadRawInt8() {
    return static_cast<std::int8_t>(ReadRaw(1)[0]);
}

int ValueReader::ReadRawInt32() {
    return static_cast<std::int32_t>(GetLittleEndian<std::uint32_t>(ReadRaw(4), 0));
}

TFieldTypeInfo ValueReader::ReadTypeInfo() {
    using enum TFieldType;
    // The whole block is taken whatever the type, so the next value is found even when parts of it
    // go unused.
    const BytesView raw = ReadRaw(kTypeInfoSize);
    TFieldTypeInfo info{static_cast<TFieldType>(raw[0])};
    // The count byte can say up to 255, but the text has room for 128 bytes, so the count is cut
    // to that.
    const AnsiView text =
        AsAnsi(raw.substr(2, std::min<std::size_t>(GetLittleEndian<std::uint8_t>(raw, 1), kTypeInfoMaxText)));
    if (info.fieldType > ftBoolean)
        Fail(TrEdi("A field type was expected"));
    if (IsDateOrTime(info.fieldType))
        info.frmtStr = ToUtf8(text);
    else if (info.fieldType == ftConstant)
        info.constStr = text;
    else if (info.fieldType == ftFloat || info.fieldType == ftFixed)
        info.digits = static_cast<std::int32_t>(GetLittleEndian<std::uint32_t>(raw, kTypeInfoDigitsOffset));
    // A type without a use for its decimals may hold anything there.
    if (info.digits < 0 || info.digits > static_cast<int>(kTypeInfoMaxText))
        info.digits = 0;
    return info;
}

// The very end is allowed; a tag read there fails. The list depth stays as it was.
void ValueReader::Seek(std::size_t position) {
    if (position > data_.size())
        Fail(TrEdi("An offset points behind the end"));
    position_ = position;
}

// The offset is the current position: for an unexpected tag, the byte behind it; for data that
// ends too soon, the start of the read that failed.
void ValueReader::Fail(const std::string& problem) const {
    throw EReadError(Format(TrEdi("Damaged definition file: %s (at byte %d)."), problem, position_));
}

ValueTag ValueReader::PeekTag() const {
    if (position_ == data_.size())
        Fail(TrEdi("The data ends too soon"));
    return static_cast<ValueTag>(data_[position_]);
}

ValueTag ValueReader::ReadTag() {
    return static_cast<ValueTag>(ReadRaw(1)[0]);
}

std::size_t ValueReader::ReadLength() {
    return GetLittleEndian<std::uint32_t>(ReadRaw(4), 0);
}

} // namespace qx5
