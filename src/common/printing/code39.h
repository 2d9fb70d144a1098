#pragma once

#include <string_view>
#include <vector>

namespace qx5 {

/// The Code 39 symbol (ISO/IEC 16388) of the text, with start and stop characters: the widths, in narrow modules, of
/// its bars and spaces in turn. Small letters count as capitals. Throws for a character that the code lacks.
std::vector<int> Code39Widths(std::string_view text);

} // namespace qx5
