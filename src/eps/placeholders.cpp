#include "eps/placeholders.h"

#include "foundation/text.h"
#include "platform/error.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr std::string_view kVar = "%VAR:", kGlob = "%GLOB:";
constexpr std::string_view kEnvironmentPrefix = "QX5_";

bool HasBlank(std::string_view name) {
    return std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

/// Letters, digits and "_": what a shell takes as a variable's name.
std::string EnvironmentName(std::string_view name) {
    std::string result(kEnvironmentPrefix);
    for (const char c : name)
        result += (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    return result;
}

} // namespace

PlaceholderExpander::PlaceholderExpander(ParamLines variables, std::set<std::string> fromOutside, GlobalLookup globals)
    : variables_(std::move(variables)), fromOutside_(std::move(fromOutside)), globals_(std::move(globals)) {}

std::string PlaceholderExpander::Expand(std::string_view line, PlaceholderTarget target, bool insertGlobals) {
    return ExpandAt(line, target, insertGlobals, 0);
}

std::string PlaceholderExpander::ExpandAt(std::string_view text, PlaceholderTarget target, bool insertGlobals,
                                          int depth) {
    std::string result;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t var = text.find(kVar, position);
        const std::size_t glob = insertGlobals ? text.find(kGlob, position) : std::string_view::npos;
        const std::size_t start = std::min(var, glob);
        if (start == std::string_view::npos)
            break;
        const bool isGlobal = start == glob;
        const std::size_t nameStart = start + (isGlobal ? kGlob : kVar).size();
        const std::size_t close = text.find('%', nameStart);
        const std::string_view name =
            close == std::string_view::npos ? std::string_view() : text.substr(nameStart, close - nameStart);
        result.append(text.substr(position, nameStart - position));
        position = nameStart;
        if (close == std::string_view::npos || HasBlank(name))
            continue;
        result.resize(result.size() - (nameStart - start));
        const std::string upper = UpperCase(std::string(name));
        if (isGlobal)
            result += FromOutside("GLOB_" + upper, globals_ ? globals_(upper) : "", target);
        else if (fromOutside_.contains(upper))
            result += FromOutside(upper, variables_.Value(upper), target);
        else if (depth < kMaxDepth)
            result += ExpandAt(variables_.Value(upper), target, insertGlobals, depth + 1);
        else
            result += variables_.Value(upper);
        position = close + 1;
    }
    result.append(text.substr(std::min(position, text.size())));
    return result;
}

std::string PlaceholderExpander::FromOutside(const std::string& name, const std::string& value,
                                             PlaceholderTarget target) {
    if (target == PlaceholderTarget::ParameterFile) {
        if (value.find_first_of("\r\n") != std::string::npos)
            throw Exception(
                Format(Tr("The value of \"%s\" holds a line break and cannot go into the parameter file."), name));
        return value;
    }
    // Names that differ only in characters a shell name cannot hold must not share a variable.
    const std::string base = EnvironmentName(name);
    std::string variable = base;
    for (int suffix = 2;; ++suffix) {
        const auto taken = std::ranges::find_if(
            environment_, [&](const std::string& entry) { return entry.starts_with(variable + "="); });
        if (taken == environment_.end()) {
            environment_.push_back(variable + "=" + value);
            break;
        }
        if (taken->substr(variable.size() + 1) == value)
            break;
        variable = base + "_" + std::to_string(suffix);
    }
    return "${" + variable + "}";
}

std::vector<std::string> PlaceholderExpander::Environment() const {
    return environment_;
}

} // namespace qx5
