#pragma once

#include "edi/model/byte_order_mark.h"
#include "platform/ansi_string.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// The ISA segment that opens an X12 interchange (X12.5). Its elements have fixed widths, 106 bytes in all, but not
/// every sender pads them, so they are found by counting element separators: only the separator at offset 3 is fixed.
struct IsaHeader {
    char elementSeparator = '*';
    char componentSeparator = ':'; ///< ISA16
    char segmentTerminator = '~';
    std::vector<AnsiString> elements; ///< ISA01 to ISA16, as they stand
    std::size_t start = 0;            ///< the offset of "ISA": behind a byte order mark at the start of the data
    std::size_t end = 0;              ///< the offset behind the terminator

    /// ISA`number`, trimmed.
    AnsiString Element(std::size_t number) const;
};

struct IsaReading {
    std::optional<IsaHeader> header;
    std::string refusal; ///< set when the text starts with an ISA segment that cannot be read
    /// The ISA is whole, but its ISA16 cannot be told from its terminator; `end` is where it seems to end.
    bool ambiguous = false;
    std::size_t end = 0;
};

/// Nothing when the text does not start with "ISA" and a separator, after a byte order mark where there is one.
IsaReading ReadIsaHeader(AnsiView text);

} // namespace qx5
