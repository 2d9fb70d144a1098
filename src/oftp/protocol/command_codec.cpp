/*
 * Builds and parses the byte layout of OFTP commands. Writers reserve their bytes through
 * CommandWriter::Take and readers fetch theirs through CommandReader::Take, so each direction has
 * a single bounds check. Both only move forward, so fields must be written and read in the order
 * of the layout. CutUtf8 stands apart and shortens text to the size of a length field.
 */
#include "oftp/protocol/command_codec.h"

#include <algorithm>
#include <cstring>

namespace qx5 {

std::uint8_t* CommandWriter::Take(std::size_t count) {
    // length_ never passes room_.size(), so this subtraction cannot wrap, whereas length_ + count
    // could. The throw comes before length_ moves, so a refused field leaves Length() as it was.
    if (count > room_.size() - length_)
        throw EOftpCommandError("The command does not fit into the send buffer.");
    std::uint8_t* at = room_.data() + length_;
    length_ += count;
    return at;
}

CommandWriter& CommandWriter::Char(char c) {
    *Take(1) = static_cast<std::uint8_t>(c);
    return *this;
}

CommandWriter& CommandWriter::Alpha(AnsiView text, std::size_t width) {
    std::uint8_t* at = Take(width);
    const std::size_t used = std::min(text.size(), width);
    std::memcpy(at, text.data(), used);
    std::memset(at + used, ' ', width - used);
    return *this;
}

CommandWriter& CommandWriter::Num(std::uint64_t value, std::size_t width) {
    std::uint8_t* at = Take(width);
    // Fills from the last digit backwards: 42 in width 4 gives "0042", 12345 gives "2345".
    for (std::size_t i = width; i-- > 0;) {
        at[i] = static_cast<std::uint8_t>('0' + value % 10);
        value /= 10;
    }
    return *this;
}

CommandWriter& CommandWriter::Spaces(std::size_t width) {
    std::memset(Take(width), ' ', width);
    return *this;
}

CommandWriter& CommandWriter::Binary16(std::size_t value) {
    if (value > 0xFFFF)
        throw EOftpCommandError("A length field of the command overflows.");
    std::uint8_t* at = Take(2);
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
    return *this;
}

CommandWriter& CommandWriter::Raw(std::string_view bytes) {
    // Empty bytes may come with a null data pointer, which memcpy must not get.
    if (!bytes.empty())
        std::memcpy(Take(bytes.size()), bytes.data(), bytes.size());
    return *this;
}

const std::uint8_t* CommandReader::Take(std::size_t count) {
    if (count > Left())
        throw EOftpCommandError("The command is shorter than its fields.");
    const std::uint8_t* at = command_.data() + position_;
    position_ += count;
    return at;
}

char CommandReader::Char() {
    return static_cast<char>(*Take(1));
}

AnsiString CommandReader::Alpha(std::size_t width) {
    const auto* at = reinterpret_cast<const char*>(Take(width));
    std::size_t used = width;
    // A field of spaces only yields an empty string; leading and inner spaces stay.
    while (used > 0 && at[used - 1] == ' ')
        --used;
    return AnsiString(at, used);
}

std::int64_t CommandReader::Num(std::size_t width) {
    const std::uint8_t* at = Take(width);
    std::int64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        if (at[i] < '0' || at[i] > '9')
            throw EOftpCommandError("A numeric field of the command holds other characters than digits.");
        value = value * 10 + (at[i] - '0');
    }
    return value;
}

std::uint16_t CommandReader::Binary16() {
    const std::uint8_t* at = Take(2);
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

std::string CommandReader::Raw(std::size_t count) {
    const auto* at = reinterpret_cast<const char*>(Take(count));
    return std::string(at, count);
}

void CommandReader::Skip(std::size_t count) {
    Take(count);
}

std::string CutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return std::string(text);
    // text[limit] is the first byte to be dropped. With the bytes 61 C3 A9 and limit 2, text[2] =
    // A9 is a continuation byte, end falls to 1, text[1] = C3 starts a character, and only "a"
    // stays.
    std::size_t end = limit;
    // Step back over continuation bytes, so that no character is cut in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

} // namespace qx5
