#pragma once

#include "edi/model/field_type.h"
#include "foundation/value_tag.h"
#include "platform/error.h"
#include "platform/stream.h"

namespace qx5 {

/// A structure, frame or code-list file that is cut or garbled. The text names the offset.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

/// The layout of a stored `TFieldTypeInfo`: the type, then a counted text that the decimals overlap.
inline constexpr std::size_t kTypeInfoSize = 132;
inline constexpr std::size_t kTypeInfoDigitsOffset = 4;
inline constexpr std::size_t kTypeInfoMaxText = 128;

/// Reads the tagged values of a definition file from memory that the caller keeps. Throws `EReadError`.
class ValueReader {
public:
    /// The deepest nesting of lists, which bounds the recursion of every structure reader.
    static constexpr int kMaxDepth = 100;

    explicit ValueReader(BytesView data) : data_(data) {}

    AnsiString ReadString();
    int ReadInteger();
    bool ReadBoolean();
    bool NextIsInteger() const;

    /// A list is read as `for (reader.ReadListBegin(); reader.NextListItem();)`.
    void ReadListBegin();
    /// False, and behind the list, when the list has ended.
    bool NextListItem();

    /// Bytes and numbers that carry no tag.
    BytesView ReadRaw(std::size_t count);
    BytesView ReadRest() { return ReadRaw(data_.size() - position_); }
    int ReadRawInt8();
    int ReadRawInt32();
    TFieldTypeInfo ReadTypeInfo();

    void Seek(std::size_t position);
    /// Throws `EReadError` with `problem` and the current offset.
    [[noreturn]] void Fail(const std::string& problem) const;

private:
    ValueTag PeekTag() const;
    ValueTag ReadTag();
    std::size_t ReadLength();

    BytesView data_;
    std::size_t position_ = 0;
    int depth_ = 0;
};

} // namespace qx5
