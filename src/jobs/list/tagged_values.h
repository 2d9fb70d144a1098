#pragma once

#include "foundation/value_tag.h"
#include "platform/stream.h"

namespace qx5 {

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
