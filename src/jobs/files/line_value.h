#pragma once

#include "platform/stream.h"

namespace qx5 {

/// A text as it stands in a line of a state file: Windows-1252. One that would not come back from there, or holds a
/// control character or any of `reserved`, is the byte 1 followed by its percent-encoded UTF-8.
Bytes ToLineValue(std::string_view text, std::string_view reserved = {});
std::string FromLineValue(BytesView stored);

} // namespace qx5
