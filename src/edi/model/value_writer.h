#pragma once

#include "edi/model/value_reader.h"

namespace qx5 {

/// Builds a definition file in memory, in the encoding that `ValueReader` reads.
class ValueWriter {
public:
    void WriteString(AnsiView text);
    void WriteInteger(int value);
    void WriteBoolean(bool value) { WriteTag(value ? ValueTag::True : ValueTag::False); }
    void WriteListBegin() { WriteTag(ValueTag::ListBegin); }
    void WriteListEnd() { WriteTag(ValueTag::ListEnd); }

    /// Bytes and numbers that carry no tag.
    void WriteRaw(BytesView bytes) { data_ += bytes; }
    void WriteRawInt8(int value) { data_ += static_cast<char>(value); }
    void WriteRawInt32(int value);
    void WriteTypeInfo(const TFieldTypeInfo& info);

    /// Leaves room for an offset that is not known yet, and gives its place.
    std::size_t ReserveOffset();
    /// Makes the offset at `place` point to what is written next.
    void FillOffset(std::size_t place);

    const Bytes& Data() const { return data_; }

private:
    void WriteTag(ValueTag tag) { data_ += static_cast<char>(tag); }

    Bytes data_;
};

} // namespace qx5
