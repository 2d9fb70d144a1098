#pragma once

#include "platform/path.h"

#include <functional>
#include <string>
#include <vector>

namespace qx5 {

/// Turns a property's text into the value of a filter's field.
class PropertySetter {
public:
    PropertySetter(std::string& field);
    PropertySetter(Path& field);
    PropertySetter(int& field);
    PropertySetter(bool& field);
    /// From comma text.
    PropertySetter(std::vector<std::string>& field);
    /// `members` are the names of the values 0, 1, 2 ...
    template <typename Enum>
    PropertySetter(Enum& field, std::vector<std::string_view> members)
        : set_(MemberSetter(std::move(members), [&field](int index) { field = static_cast<Enum>(index); })) {}

    /// False when the text names no member of an enumeration. One that is no number throws `EConvertError`.
    bool operator()(const std::string& text) const { return set_(text); }

private:
    using Function = std::function<bool(const std::string&)>;
    static Function MemberSetter(std::vector<std::string_view> members, std::function<void(int)> set);

    Function set_;
};

/// Something that a graph text may set on a filter.
struct FilterProperty {
    std::string_view name;
    PropertySetter set;
    bool required;
};

using PropertyTable = std::vector<FilterProperty>;

inline FilterProperty Required(std::string_view name, PropertySetter field) {
    return {name, std::move(field), true};
}

inline FilterProperty Optional(std::string_view name, PropertySetter field) {
    return {name, std::move(field), false};
}

/// One "name=value" of a filter's declaration.
struct PropertyText {
    std::string name;
    std::string value;
};

} // namespace qx5
