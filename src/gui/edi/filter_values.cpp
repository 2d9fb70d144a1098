/*
 * Keeps the recent content filters of a message type as numbered user settings, three values for
 * each filter plus a count. Loading first looks for the count of the old layout; if that exists,
 * the old entries are converted, removed and saved in the new layout before they are returned. The
 * remaining functions work on the list in memory, which the caller has to pass to the save
 * function for a change to last.
 */
#include "gui/edi/filter_values.h"

#include "common/settings/settings.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

// Differs from `OldPath` in the order of "EDI" and "Window". The two trees must stay apart,
// because an old count is what triggers the conversion.
std::string NewPath(std::string_view type, std::string_view last) {
    return TSettingsManager::BuildPath({"GUI", "EDI", "Window", "Filter", type, last}, true);
}

/// Where versions before kept the recent filters: a numbered value each, "field=value" or the plain text.
std::string OldPath(std::string_view type, std::string_view last) {
    return TSettingsManager::BuildPath({"GUI", "Window", "EDI", "Filter", type, last}, true);
}

// Number 3 with suffix "v" gives "3v", the search value of the third filter; "f" holds the field
// name and "l" the long name.
std::string Numbered(std::size_t number, std::string_view suffix) {
    return std::to_string(number) + std::string(suffix);
}

// Blanks around a value are lost here, so a value of blanks alone counts as empty to the callers.
std::string ReadUser(const std::string& path) {
    return std::string(Trim(Settings().GetUserDef(path, std::string{})));
}

// Runs once for a type, since it deletes the old count that `LoadFilterList` tests for. The result
// is already cut to `kMaxFilterValues`, because `SaveFilterList` shortens the list it is given.
std::vector<TFilterValueItem> ConvertOldLayout(std::string_view type) {
    const std::string countPath = OldPath(type, "count");
    const auto count = Settings().GetGlobalDef(countPath, 0);
    std::vector<TFilterValueItem> values;
    for (int number = 1; number <= count; ++number) {
        const std::string path = OldPath(type, std::to_string(number));
        const std::string old = ReadUser(path);
        if (old.empty())
            continue;
        TFilterValueItem item;
        // The first "=" divides the entry: "A=b=c" becomes field "A" with the text "b=c". The old
        // layout held no long name, so that stays empty.
        if (const auto equals = old.find('='); equals != std::string::npos) {
            item.FieldName = old.substr(0, equals);
            item.SearchValue = old.substr(equals + 1);
        } else {
            item.SearchValue = old;
        }
        Settings().DeleteSetting(path, TSettingMode::smUser);
        // An entry of "=" alone leaves both parts empty and is dropped, though its setting has
        // been deleted.
        if (!item.FieldName.empty() || !item.SearchValue.empty())
            values.push_back(std::move(item));
    }
    Settings().DeleteSetting(countPath);
    SaveFilterList(type, values);
    return values;
}

} // namespace

std::vector<TFilterValueItem> LoadFilterList(std::string_view type) {
    if (Settings().ValueExists(OldPath(type, "count")))
        return ConvertOldLayout(type);
    std::vector<TFilterValueItem> values;
    const auto count = Settings().GetUserDef(NewPath(type, "count"), 0);
    for (int number = 1; number <= count; ++number) {
        // Numbers start at 1 in the settings. A number without field and text is skipped, so the
        // list can be shorter than the stored count.
        TFilterValueItem item{.FieldName = ReadUser(NewPath(type, Numbered(number, "f"))),
                              .LongName = ReadUser(NewPath(type, Numbered(number, "l"))),
                              .SearchValue = ReadUser(NewPath(type, Numbered(number, "v")))};
        if (!item.FieldName.empty() || !item.SearchValue.empty())
            values.push_back(std::move(item));
    }
    return values;
}

// Shortens the caller's list as well, so that memory and settings hold the same filters.
void SaveFilterList(std::string_view type, std::vector<TFilterValueItem>& values) {
    if (values.size() > kMaxFilterValues)
        values.resize(kMaxFilterValues);
    std::vector<SettingChange> changes;
    for (std::size_t number = 1; number <= values.size(); ++number) {
        const TFilterValueItem& item = values[number - 1];
        changes.push_back({NewPath(type, Numbered(number, "f")), SettingValue(item.FieldName), TSettingMode::smUser});
        changes.push_back({NewPath(type, Numbered(number, "l")), SettingValue(item.LongName), TSettingMode::smUser});
        changes.push_back({NewPath(type, Numbered(number, "v")), SettingValue(item.SearchValue), TSettingMode::smUser});
    }
    changes.push_back({NewPath(type, "count"), SettingValue(static_cast<int>(values.size())), TSettingMode::smUser});
    Settings().Write(std::move(changes));
    // With 3 filters saved, the numbers 4 to 10 are cleared. The new count is written before this,
    // so loading no longer reaches them.
    for (std::size_t number = values.size() + 1; number <= kMaxFilterValues; ++number)
        for (const char* suffix : {"f", "l", "v"})
            if (const std::string path = NewPath(type, Numbered(number, suffix));
                Settings().ValueExists(path, TSettingMode::smUser))
                Settings().DeleteSetting(path, TSettingMode::smUser);
}

// Ignores `LongName`, unlike the comparison operator of the struct, so a changed display name does
// not make a second entry.
std::optional<std::size_t> MatchingFilterIndex(const std::vector<TFilterValueItem>& values,
                                               const TFilterValueItem& item) {
    for (std::size_t index = 0; index < values.size(); ++index)
        if (values[index].FieldName == item.FieldName && values[index].SearchValue == item.SearchValue)
            return index;
    return std::nullopt;
}

void AddToRecentFilters(std::vector<TFilterValueItem>& values, const TFilterValueItem& item) {
    if (const auto found = MatchingFilterIndex(values, item)) {
        // Moved out before `erase`, which would destroy the element. [A, B, C] with C added
        // becomes [C, A, B], and C keeps its stored long name. A new filter can bring the list to
        // 11 until it is saved.
        TFilterValueItem existing = std::move(values[*found]);
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(*found));
        values.insert(values.begin(), std::move(existing));
    } else {
        values.insert(values.begin(), item);
    }
}

} // namespace qx5
