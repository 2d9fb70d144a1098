#pragma once

#include "foundation/text.h"

#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// Replaces every occurrence of an upper-case placeholder, whatever the case it is written in.
inline std::string ReplaceText(std::string text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = 0; (at = UpperCase(text).find(placeholder, at)) != std::string::npos; at += value.size())
        text.replace(at, placeholder.size(), value);
    return text;
}

/// A list as mail text: each entry followed by CR LF.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace qx5
