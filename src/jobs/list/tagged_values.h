#pragma once

#include "platform/stream.h"

namespace qx5 {

/// The byte that precedes each value of the job file.
enum class ValueTag : std::uint8_t {
    ListEnd = 0,
    ListBegin = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Extended = 5,
    ShortString = 6,
    False = 8,
    True = 9,
    LongString = 12,
    Int64 = 19,
    Utf8String = 20,
};

/// Writes each value in its shortest form.
class TaggedWriter {
public:
    void Tag(ValueTag tag) { data_ += static_cast<char>(tag); }
    void Integer(std::int64_t value);
    void Float(double value);
    void Boolean(bool value) { Tag(value ? ValueTag::True : ValueTag::False); }
    void String(std::string_view text);
    const Bytes& Data() const { return data_; }

private:
    Bytes data_;
};

/// Throws `EStreamError` for a value of another type, and when the data end too soon.
class TaggedReader {
public:
    explicit TaggedReader(BytesView data) : data_(data) {}

    ValueTag NextTag() const;
    /// Of 32 bits at most.
    bool NextIsInteger() const;
    void Expect(ValueTag tag);
    int Integer();
    std::int64_t Int64();
    double Float();
    bool Boolean();
    std::string String();

private:
    bool Accept(ValueTag tag);
    BytesView Take(std::size_t count);
    template <typename Number>
    Number TakeNumber();

    BytesView data_;
};

} // namespace qx5
