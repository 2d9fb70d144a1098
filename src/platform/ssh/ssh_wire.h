#pragma once

#include "platform/error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qx5 {

/// Data that does not have the form its protocol gives it.
class EWireFormatError : public Exception {
public:
    using Exception::Exception;
};

/// Writes the data types of RFC 4251, 5: bytes, big-endian integers and length-prefixed strings.
class WireWriter {
public:
    WireWriter& Byte(std::uint8_t value) {
        data_.push_back(static_cast<char>(value));
        return *this;
    }
    WireWriter& U32(std::uint32_t value);
    WireWriter& U64(std::uint64_t value);
    WireWriter& String(std::string_view text);
    WireWriter& Raw(std::string_view bytes) {
        data_.append(bytes);
        return *this;
    }
    /// A positive number given as its big-endian magnitude.
    WireWriter& MpInt(std::string_view magnitude);

    std::size_t Size() const { return data_.size(); }
    const std::string& Data() const { return data_; }
    std::string Take() { return std::move(data_); }

private:
    std::string data_;
};

/// Reads them. Every read checks that the data holds what it claims, and throws `EWireFormatError` when not.
class WireReader {
public:
    explicit WireReader(std::string_view data) : data_(data) {}

    std::uint8_t Byte();
    std::uint32_t U32();
    std::uint64_t U64();
    std::string_view String();
    std::string_view Raw(std::size_t count);
    /// The magnitude of a non-negative number, without leading zeros.
    std::string_view MpInt();

    std::size_t Left() const { return data_.size(); }
    bool AtEnd() const { return data_.empty(); }
    std::string_view Rest() const { return data_; }

private:
    std::string_view data_;
};

} // namespace qx5
