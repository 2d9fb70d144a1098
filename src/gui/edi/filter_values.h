#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// A content filter of the message lists: a text searched anywhere in a message, or in one field of its structure.
struct TFilterValueItem {
    std::string FieldName; ///< internal name of the field; empty for a text search
    std::string LongName;  ///< the field's display name
    std::string SearchValue;

    bool operator==(const TFilterValueItem&) const = default;
};

/// The recent content filters of a message type, newest first, as the user settings keep them: at most this many.
inline constexpr std::size_t kMaxFilterValues = 10;

/// The recent content filters stored for the type ("<all>" when no type is chosen). Filters stored in the layout of
/// older versions are converted on the way: written anew and removed from where they were.
std::vector<TFilterValueItem> LoadFilterList(std::string_view type);
/// Stores the recent filters of the type, cut to `kMaxFilterValues`, and removes the numbers behind them.
void SaveFilterList(std::string_view type, std::vector<TFilterValueItem>& values);
/// The recent filter with the same field and text; none when there is none.
std::optional<std::size_t> MatchingFilterIndex(const std::vector<TFilterValueItem>& values,
                                               const TFilterValueItem& item);
/// Puts the filter at the top of the recent filters: the one already there moves up, else a copy goes in.
void AddToRecentFilters(std::vector<TFilterValueItem>& values, const TFilterValueItem& item);

} // namespace qx5
