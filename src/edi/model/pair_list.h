#pragma once

#include "foundation/text.h"

namespace qx5 {

/// A comma list whose items are a name, "=" and a value. Names are matched whatever their case.
template <typename String>
class PairList {
public:
    using View = ViewFor<String>;

    PairList() = default;
    explicit PairList(View commaText) : items_(ParseCommaText(commaText)) {}

    /// Empty when there is no such pair.
    String Value(View name) const {
        const std::size_t index = IndexOf(name);
        return index < items_.size() ? items_[index].substr(name.size() + 1) : String();
    }

    /// Replaces or appends a pair. An empty value changes nothing.
    void Set(View name, View value) {
        if (value.empty())
            return;
        const std::size_t index = IndexOf(name);
        items_.resize(std::max(items_.size(), index + 1));
        items_[index] = String(name).append("=").append(value);
    }

    String CommaText() const { return ToCommaText(items_); }

private:
    std::size_t IndexOf(View name) const {
        const String start = String(name) + '=';
        const auto found = std::ranges::find_if(items_, [&](View item) { return StartsWithText(item, start); });
        return static_cast<std::size_t>(found - items_.begin());
    }

    std::vector<String> items_;
};

} // namespace qx5
