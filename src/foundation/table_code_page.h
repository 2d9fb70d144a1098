#pragma once

#include "platform/ansi_string.h"
#include "platform/stream.h"

#include <array>
#include <cstdint>

namespace qx5 {

/// Converts between Windows-1252 and the code page that a table's language driver id names.
class TableCodePage {
public:
    /// The language driver id of the tables that we create: Windows-1252.
    static constexpr std::uint8_t kAnsiDriver = 0x03;

    /// The western DOS code pages are converted; the bytes of every other driver are taken as they are.
    explicit TableCodePage(std::uint8_t languageDriver = kAnsiDriver);

    /// A character that the other side lacks becomes "?".
    AnsiString Decode(BytesView stored) const;
    Bytes Encode(AnsiView text) const;

private:
    std::array<char, 256> toAnsi_;
    std::array<char, 256> toTable_;
};

} // namespace qx5
