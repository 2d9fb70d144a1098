#pragma once

#include "platform/error.h"
#include "platform/format.h"
#include "platform/stream.h"

#include <concepts>

// Numbers at fixed places of a binary layout, lowest byte first.

namespace qx5 {

/// Throws `EStreamError` when the data ends too soon.
template <std::unsigned_integral Number>
Number GetLittleEndian(BytesView data, std::size_t position) {
    if (position > data.size() || data.size() - position < sizeof(Number))
        throw EStreamError(TrCommon("Unexpected end of data."));
    std::uint64_t value = 0;
    for (std::size_t i = sizeof(Number); i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(data[position + i]);
    return static_cast<Number>(value);
}

template <std::unsigned_integral Number>
void PutLittleEndian(Bytes& data, std::size_t position, Number value) {
    for (std::size_t i = 0; i < sizeof(Number); ++i)
        data.at(position + i) = static_cast<char>(value >> (8 * i));
}

template <std::unsigned_integral Number>
void AppendLittleEndian(Bytes& data, Number value) {
    data.resize(data.size() + sizeof(Number));
    PutLittleEndian(data, data.size() - sizeof(Number), value);
}

} // namespace qx5
