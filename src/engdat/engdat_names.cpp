/*
 * Refuses texts that would break a file name or the graph's text; an empty text passes.
 */
#include "engdat/engdat_names.h"

#include "platform/error.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {

bool IsValidNamePart(std::string_view part) {
    return std::ranges::none_of(part, [](char c) {
        // As a signed `char`, the bytes of UTF-8 letters would be negative and fall below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == '"' || c == '\'' || c == '{' || c == '}';
    });
}

void CheckNamePart(std::string_view part) {
    if (!IsValidNamePart(part))
        throw EConvertError(Format(Tr("\"%s\" cannot be part of a file name."), std::string(part)));
}

} // namespace qx5
