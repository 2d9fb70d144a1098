#include "filterengine/model/filter_property.h"

#include "foundation/numbers.h"
#include "foundation/text.h"

#include <algorithm>

namespace qx5 {
namespace {

template <typename Field, typename Convert>
auto Assigning(Field& field, Convert convert) {
    return [&field, convert](const std::string& text) {
        field = convert(text);
        return true;
    };
}

} // namespace

PropertySetter::PropertySetter(std::string& field) : set_(Assigning(field, std::identity())) {}

PropertySetter::PropertySetter(Path& field) : set_(Assigning(field, std::identity())) {}

PropertySetter::PropertySetter(int& field) : set_(Assigning(field, StrToInt)) {}

PropertySetter::PropertySetter(bool& field) : PropertySetter(field, {"False", "True"}) {}

PropertySetter::PropertySetter(std::vector<std::string>& field)
    : set_(Assigning(field, [](const std::string& text) { return ParseCommaText(text); })) {}

PropertySetter::Function PropertySetter::MemberSetter(std::vector<std::string_view> members,
                                                      std::function<void(int)> set) {
    return [members = std::move(members), set = std::move(set)](const std::string& text) {
        const auto found = std::ranges::find_if(members, [&](std::string_view name) { return SameText(name, text); });
        if (found != members.end())
            set(static_cast<int>(found - members.begin()));
        return found != members.end();
    };
}

} // namespace qx5
