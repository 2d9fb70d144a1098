#include "eps/param_lines.h"

#include "foundation/text.h"

#include <algorithm>

namespace qx5 {

ParamLines::ParamLines(std::string_view text) {
    for (const std::string& line : SplitLines(text)) {
        const std::size_t equals = line.find('=');
        if (equals == 0 || line.empty())
            continue;
        if (equals == std::string::npos)
            lines_.push_back({line, {}});
        else
            lines_.push_back({line.substr(0, equals), line.substr(equals + 1)});
    }
}

std::optional<std::string> ParamLines::Find(std::string_view name) const {
    const auto found = std::ranges::find_if(lines_, [&](const Line& line) { return SameText(line.name, name); });
    if (found == lines_.end())
        return std::nullopt;
    return found->value;
}

std::string ParamLines::Value(std::string_view name) const {
    return Find(name).value_or("");
}

void ParamLines::SetValue(std::string_view name, std::string_view value) {
    const auto found = std::ranges::find_if(lines_, [&](const Line& line) { return SameText(line.name, name); });
    if (value.empty()) {
        if (found != lines_.end())
            lines_.erase(found);
    } else if (found != lines_.end()) {
        found->value = value;
    } else {
        lines_.push_back({std::string(name), std::string(value)});
    }
}

std::string ParamLines::Text() const {
    std::string text;
    for (const Line& line : lines_)
        text += line.name + "=" + line.value + "\r\n";
    return text;
}

} // namespace qx5
