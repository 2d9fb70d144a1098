/*
 * Looks up the "name=value" lines and plain switches that a message's owner hands to its model.
 */
#include "edi/model/model_params.h"

#include "foundation/text.h"

#include <algorithm>

namespace qx5 {

std::string ModelParams::Value(std::string_view name) const {
    // The first "=" must stand right behind the name, so "Syntax" does not match
    // "SyntaxVersion=S4". The first matching line wins.
    for (const std::string_view line : lines)
        if (line.find('=') == name.size() && SameText(line.substr(0, name.size()), name))
            return std::string(line.substr(name.size() + 1));
    return {};
}

bool ModelParams::HasLine(std::string_view line) const {
    return std::ranges::any_of(lines, [&](std::string_view given) { return SameText(given, line); });
}

ModelParams ReadingParams(bool edifactUNG) {
    return {{edifactUNG ? "SyntaxVersion=S4G" : "SyntaxVersion=S4"}};
}

} // namespace qx5
