#pragma once

#include "platform/ansi_string.h"

#include <cstddef>
#include <string_view>

namespace qx5 {

/// The UTF-8 byte order mark, which some senders put in front of EDI data. Readers of EDI data look past it at the
/// start of the data; copies of the data keep it, as it came.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

/// The size of the byte order mark that the text begins with: 0 or 3.
inline std::size_t ByteOrderMarkSize(AnsiView text) {
    return AsBytes(text).starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
}

} // namespace qx5
