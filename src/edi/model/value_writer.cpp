/*
 * Appends values to a byte buffer, each tagged one behind its tag, choosing the shortest form that
 * `ValueReader` accepts for texts and integers. Offsets are reserved first and filled in once
 * their target is reached.
 */
#include "edi/model/value_writer.h"

#include "foundation/little_endian.h"

#include <utility>

namespace qx5 {

// A text of 255 bytes still has a one-byte length; from 256 on the length takes four.
void ValueWriter::WriteString(AnsiView text) {
    const bool isShort = text.size() <= 255;
    WriteTag(isShort ? ValueTag::ShortString : ValueTag::LongString);
    if (isShort)
        AppendLittleEndian(data_, static_cast<std::uint8_t>(text.size()));
    else
        AppendLittleEndian(data_, static_cast<std::uint32_t>(text.size()));
    data_ += AsBytes(text);
}

// 127 is written as `Int8`, 128 as `Int16` and 40000 as `Int32`.
void ValueWriter::WriteInteger(int value) {
    if (std::in_range<std::int8_t>(value)) {
        WriteTag(ValueTag::Int8);
        WriteRawInt8(value);
    } else if (std::in_range<std::int16_t>(value)) {
        WriteTag(ValueTag::Int16);
        AppendLittleEndian(data_, static_cast<std::uint16_t>(value));
    } else {
        WriteTag(ValueTag::Int32);
        WriteRawInt32(value);
    }
}

void ValueWriter::WriteRawInt32(int value) {
    AppendLittleEndian(data_, static_cast<std::uint32_t>(value));
}

void ValueWriter::WriteTypeInfo(const TFieldTypeInfo& info) {
    // Zero-filled to the fixed size that `ReadTypeInfo()` takes, however short the text is.
    Bytes raw(kTypeInfoSize, '\0');
    raw[0] = static_cast<char>(info.fieldType);
    if (info.fieldType == TFieldType::ftFloat || info.fieldType == TFieldType::ftFixed) {
        PutLittleEndian(raw, kTypeInfoDigitsOffset, static_cast<std::uint32_t>(info.digits));
    } else {
        const AnsiString whole = IsDateOrTime(info.fieldType) ? ToAnsi(info.frmtStr) : info.constStr;
        // Longer texts are cut to 128 bytes, the most that the reader takes.
        const BytesView text = AsBytes(whole).substr(0, kTypeInfoMaxText);
        raw[1] = static_cast<char>(text.size());
        raw.replace(2, text.size(), text);
    }
    data_ += raw;
}

std::size_t ValueWriter::ReserveOffset() {
    WriteRawInt32(0);
    return data_.size() - 4;
}

// Call it right before writing the target: with 60 bytes written so far, the offset becomes 60,
// counted from the start of the data.
void ValueWriter::FillOffset(std::size_t place) {
    PutLittleEndian(data_, place, static_cast<std::uint32_t>(data_.size()));
}

} // namespace qx5
