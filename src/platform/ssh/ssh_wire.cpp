/*
 * Turns integers, strings and numbers into wire bytes and back. The writer appends to a string it
 * owns, while the reader moves a view forward over the caller's data: what it returns points into
 * that data, which must outlive it. Bounds are checked in one place, the reader's Raw, through
 * which the other reads go.
 */
#include "platform/ssh/ssh_wire.h"

namespace qx5 {

WireWriter& WireWriter::U32(std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        Byte(static_cast<std::uint8_t>(value >> shift));
    return *this;
}

WireWriter& WireWriter::U64(std::uint64_t value) {
    U32(static_cast<std::uint32_t>(value >> 32));
    return U32(static_cast<std::uint32_t>(value));
}

WireWriter& WireWriter::String(std::string_view text) {
    U32(static_cast<std::uint32_t>(text.size()));
    return Raw(text);
}

// Zero becomes an empty string, four length bytes of 0. The magnitude 0x80 is written as 00 00 00
// 02 00 80.
WireWriter& WireWriter::MpInt(std::string_view magnitude) {
    while (!magnitude.empty() && magnitude.front() == '\0')
        magnitude.remove_prefix(1);
    // A set top bit would make the number negative.
    const bool pad = !magnitude.empty() && (static_cast<std::uint8_t>(magnitude.front()) & 0x80);
    U32(static_cast<std::uint32_t>(magnitude.size() + (pad ? 1 : 0)));
    if (pad)
        Byte(0);
    return Raw(magnitude);
}

std::string_view WireReader::Raw(std::size_t count) {
    if (count > data_.size())
        throw EWireFormatError("The data ends too soon");
    const std::string_view part = data_.substr(0, count);
    data_.remove_prefix(count);
    return part;
}

std::uint8_t WireReader::Byte() {
    return static_cast<std::uint8_t>(Raw(1).front());
}

std::uint32_t WireReader::U32() {
    std::uint32_t value = 0;
    // The cast matters where char is signed: a byte of 0xFF would otherwise set the upper bits
    // too.
    for (const char c : Raw(4))
        value = (value << 8) | static_cast<std::uint8_t>(c);
    return value;
}

std::uint64_t WireReader::U64() {
    const std::uint64_t high = U32();
    return (high << 32) | U32();
}

std::string_view WireReader::String() {
    return Raw(U32());
}

std::string_view WireReader::MpInt() {
    std::string_view magnitude = String();
    if (!magnitude.empty() && (static_cast<std::uint8_t>(magnitude.front()) & 0x80))
        throw EWireFormatError("A negative number where none may stand");
    while (!magnitude.empty() && magnitude.front() == '\0')
        magnitude.remove_prefix(1);
    return magnitude;
}

} // namespace qx5
