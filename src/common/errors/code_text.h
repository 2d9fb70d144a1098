#pragma once

#include "platform/format.h"

#include <algorithm>
#include <optional>
#include <span>

namespace qx5 {

/// A row of a table of error texts.
struct CodeText {
    int code;
    const char* text;
};

/// The translated text of `code`, if the table has it.
inline std::optional<std::string> FindText(std::span<const CodeText> table, int code) {
    const auto found = std::ranges::find(table, code, &CodeText::code);
    return found == table.end() ? std::nullopt : std::optional(TrCommon(found->text));
}

} // namespace qx5
