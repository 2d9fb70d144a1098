#pragma once

#include <string>
#include <string_view>

namespace qx5 {

/// The text with U+FFFD in place of whatever XML cannot hold: control characters and broken UTF-8.
std::string XmlStorable(std::string_view text);

} // namespace qx5
