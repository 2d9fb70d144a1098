#include "edi/model/value_writer.h"

#include <utility>

namespace qx5 {
namespace {

Bytes LittleEndian(std::int64_t value, int width) {
    Bytes bytes;
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>(value >> 8 * i);
    return bytes;
}

} // namespace

void ValueWriter::WriteString(AnsiView text) {
    const bool isShort = text.size() <= 255;
    WriteTag(isShort ? ValueTag::shortString : ValueTag::longString);
    data_ += LittleEndian(std::ssize(text), isShort ? 1 : 4);
    data_ += AsBytes(text);
}

void ValueWriter::WriteInteger(int value) {
    if (std::in_range<std::int8_t>(value)) {
        WriteTag(ValueTag::int8);
        WriteRawInt8(value);
    } else if (std::in_range<std::int16_t>(value)) {
        WriteTag(ValueTag::int16);
        data_ += LittleEndian(value, 2);
    } else {
        WriteTag(ValueTag::int32);
        WriteRawInt32(value);
    }
}

void ValueWriter::WriteRawInt32(int value) {
    data_ += LittleEndian(value, 4);
}

void ValueWriter::WriteTypeInfo(const TFieldTypeInfo& info) {
    Bytes raw(kTypeInfoSize, '\0');
    raw[0] = static_cast<char>(info.fieldType);
    if (info.fieldType == TFieldType::ftFloat || info.fieldType == TFieldType::ftFixed) {
        raw.replace(kTypeInfoDigitsOffset, 4, LittleEndian(info.digits, 4));
    } else {
        const AnsiString whole = IsDateOrTime(info.fieldType) ? ToAnsi(info.frmtStr) : info.constStr;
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

void ValueWriter::FillOffset(std::size_t place) {
    data_.replace(place, 4, LittleEndian(std::ssize(data_), 4));
}

} // namespace qx5
