#pragma once

#include <string_view>

namespace qx5 {

/// Texts from settings and partner data that become part of a package's file names (address codes, the user file
/// part, the Galia prefix) and so of the filter graph's text: no path separator, quote, brace or control character.
bool IsValidNamePart(std::string_view part);
/// Throws `EConvertError` for a text that `IsValidNamePart` refuses.
void CheckNamePart(std::string_view part);

} // namespace qx5
