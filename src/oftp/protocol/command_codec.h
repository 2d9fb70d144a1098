#pragma once

#include "platform/ansi_string.h"
#include "platform/error.h"

#include <cstdint>
#include <span>
#include <string>

// The field codec of OFTP commands (RFC 5024, 5.2): alphanumeric fields are left-aligned and padded with spaces,
// numeric fields are right-aligned decimal digits, the OFTP 2 length fields are 16-bit big-endian.

namespace qx5 {

/// A received command that is short, or holds a field that is not what it must be: the session answers with
/// ESID 06 (command contained invalid data).
class EOftpCommandError : public Exception {
public:
    using Exception::Exception;
};

/// Fills a send buffer from its first byte on. Throws `EOftpCommandError` when the buffer is too small, which no
/// command of ours can be.
class CommandWriter {
public:
    explicit CommandWriter(std::span<std::uint8_t> room) : room_(room) {}

    CommandWriter& Char(char c);
    /// Cut at `width`, padded with spaces.
    CommandWriter& Alpha(AnsiView text, std::size_t width);
    /// Right-aligned, padded with "0"; a longer value keeps its lowest digits.
    CommandWriter& Num(std::uint64_t value, std::size_t width);
    CommandWriter& Spaces(std::size_t width);
    CommandWriter& Binary16(std::size_t value);
    CommandWriter& Raw(std::string_view bytes);

    std::size_t Length() const { return length_; }

private:
    std::uint8_t* Take(std::size_t count);

    std::span<std::uint8_t> room_;
    std::size_t length_ = 0;
};

/// Reads a received command from its first byte on; every read is checked against the bytes received.
class CommandReader {
public:
    explicit CommandReader(std::span<const std::uint8_t> command) : command_(command) {}

    char Char();
    /// Without trailing spaces.
    AnsiString Alpha(std::size_t width);
    /// Digits only.
    std::int64_t Num(std::size_t width);
    std::uint16_t Binary16();
    std::string Raw(std::size_t count);
    void Skip(std::size_t count);

    std::size_t Position() const { return position_; }
    std::size_t Left() const { return command_.size() - position_; }

private:
    const std::uint8_t* Take(std::size_t count);

    std::span<const std::uint8_t> command_;
    std::size_t position_ = 0;
};

/// The longest reason or description text that a three-digit length field can carry.
inline constexpr std::size_t kMaxTextLength = 999;

/// Cut to `limit` bytes at a character boundary of UTF-8.
std::string CutUtf8(std::string_view text, std::size_t limit = kMaxTextLength);

} // namespace qx5
