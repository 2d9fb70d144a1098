#include "remote/wire.h"

#include <bit>
#include <cstring>

namespace qx5 {
namespace {

bool Has(std::int32_t flags, WireFlag flag) {
    return (flags & static_cast<std::int32_t>(flag)) != 0;
}

template <typename T>
T ReadBigEndian(Source& source) {
    unsigned char bytes[sizeof(T)];
    try {
        source.ReadExactly({reinterpret_cast<char*>(bytes), sizeof bytes});
    } catch (const std::exception&) {
        throw EWireError("the message breaks off");
    }
    std::uint64_t value = 0;
    for (const unsigned char byte : bytes)
        value = (value << 8) | byte;
    return static_cast<T>(value);
}

std::uint64_t LittleEndianAt(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

/// A length-prefixed block, read as its bytes arrive, so that a lying length allocates nothing.
Bytes ReadBlock(Source& source, const WireLimits& limits) {
    const std::int32_t length = ReadBigEndian<std::int32_t>(source);
    if (length < 0)
        throw EWireError("a negative length");
    if (static_cast<std::size_t>(length) > limits.partBytes)
        throw EWireError("a part beyond its limit");
    Bytes block = source.ReadUpTo(static_cast<std::size_t>(length));
    if (block.size() != static_cast<std::size_t>(length))
        throw EWireError("the message breaks off");
    return block;
}

void PutBigEndian(Bytes& out, std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutLittleEndian(Bytes& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (i * 8)) & 0xFF));
}

void PutBlock(Bytes& out, BytesView block) {
    PutBigEndian(out, block.size(), 4);
    out.append(block);
}

} // namespace

void WireMessage::SetInteger(std::size_t index, std::int64_t value) {
    if (integers.size() <= index)
        integers.resize(index + 1);
    integers[index] = value;
}

void WireMessage::ClearParts() {
    *this = WireMessage{.module = module, .function = function};
}

std::int32_t ReadFlags(Source& source) {
    return ReadBigEndian<std::int32_t>(source);
}

WireMessage ReadMessage(Source& source, std::int32_t flags, const WireLimits& limits) {
    WireMessage message;
    message.module = ReadBigEndian<std::int32_t>(source);
    message.function = ReadBigEndian<std::int32_t>(source);
    if (Has(flags, WireFlag::Param))
        message.param = ReadBlock(source, limits);
    if (Has(flags, WireFlag::Text))
        message.text = ReadBlock(source, limits);
    if (Has(flags, WireFlag::Integers)) {
        const Bytes block = ReadBlock(source, limits);
        if (block.size() % 8 != 0)
            throw EWireError("an integer block that is no multiple of 8 bytes");
        for (std::size_t at = 0; at < block.size(); at += 8)
            message.integers.push_back(static_cast<std::int64_t>(LittleEndianAt(block.data() + at)));
    }
    if (Has(flags, WireFlag::Data))
        message.data = ReadBlock(source, limits);
    if (Has(flags, WireFlag::TimeStamp)) {
        const Bytes block = ReadBlock(source, {8});
        if (block.size() != 8)
            throw EWireError("a time stamp that is not 8 bytes");
        message.timeStamp = std::bit_cast<double>(LittleEndianAt(block.data()));
    }
    return message;
}

std::int64_t ReadStreamSize(Source& source) {
    const auto size = ReadBigEndian<std::int64_t>(source);
    if (size < 0)
        throw EWireError("a negative stream size");
    return size;
}

Bytes EncodeMessage(const WireMessage& message, std::optional<std::int64_t> streamSize) {
    std::int32_t flags = static_cast<std::int32_t>(WireFlag::Message);
    const auto set = [&](bool present, WireFlag flag) {
        if (present)
            flags |= static_cast<std::int32_t>(flag);
    };
    set(!message.param.empty(), WireFlag::Param);
    set(!message.text.empty(), WireFlag::Text);
    set(!message.integers.empty(), WireFlag::Integers);
    set(!message.data.empty(), WireFlag::Data);
    set(streamSize.has_value(), WireFlag::Stream);
    set(message.timeStamp > 0, WireFlag::TimeStamp);

    Bytes out;
    PutBigEndian(out, static_cast<std::uint32_t>(flags), 4);
    PutBigEndian(out, static_cast<std::uint32_t>(message.module), 4);
    PutBigEndian(out, static_cast<std::uint32_t>(message.function), 4);
    if (!message.param.empty())
        PutBlock(out, message.param);
    if (!message.text.empty())
        PutBlock(out, message.text);
    if (!message.integers.empty()) {
        PutBigEndian(out, message.integers.size() * 8, 4);
        for (const std::int64_t value : message.integers)
            PutLittleEndian(out, static_cast<std::uint64_t>(value));
    }
    if (!message.data.empty())
        PutBlock(out, message.data);
    if (message.timeStamp > 0) {
        PutBigEndian(out, 8, 4);
        PutLittleEndian(out, std::bit_cast<std::uint64_t>(message.timeStamp));
    }
    if (streamSize)
        PutBigEndian(out, static_cast<std::uint64_t>(*streamSize), 8);
    return out;
}

Bytes EncodeNotHandled() {
    return EncodeInt32(0);
}

Bytes EncodeInt32(std::int32_t value) {
    Bytes out;
    PutBigEndian(out, static_cast<std::uint32_t>(value), 4);
    return out;
}

} // namespace qx5
