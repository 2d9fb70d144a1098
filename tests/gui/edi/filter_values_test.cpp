/*
 * Checks how recent filters are kept for each message type: stored and read back through the
 * settings, taken over from an older path, and ordered by last use. Saving and loading meet only
 * in the settings, so what a load returns shows what a save or a takeover wrote. The ordering test
 * works on a plain vector and stores nothing.
 */
#include "common/settings/settings.h"
#include "gui/edi/filter_values.h"
#include "gui/support/gui_fixture.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

using FilterValuesTest = GuiTest;

TFilterValueItem Search(std::string value) {
    return {.SearchValue = std::move(value)};
}

TFilterValueItem Field(std::string field, std::string value) {
    // Built before field is moved from. The initialisers below run in order, so reading field for
    // LongName there would come after the move.
    const std::string name = "Long " + field;
    return {.FieldName = std::move(field), .LongName = name, .SearchValue = std::move(value)};
}

TEST_F(FilterValuesTest, TheRecentFiltersOfATypeAreStoredCutToTenAndReadBack) {
    std::vector<TFilterValueItem> values;
    // Odd numbers become field filters and even ones plain searches, so both kinds must survive
    // side by side. Entry 1 is therefore a BGM filter with a long name.
    for (int number = 0; number < 12; ++number)
        values.push_back(number % 2 ? Field("BGM", std::to_string(number)) : Search(std::to_string(number)));
    // The cut is made in the caller's vector too, which is why values itself can be compared with
    // what is loaded.
    SaveFilterList("DELFOR", values);
    EXPECT_EQ(values.size(), kMaxFilterValues);
    EXPECT_EQ(LoadFilterList("DELFOR"), values);
    EXPECT_EQ(LoadFilterList("DELFOR").at(1).LongName, "Long BGM") << "a name with a blank comes back whole";
    EXPECT_TRUE(LoadFilterList("DESADV").empty()) << "each type keeps its own";

    // Fewer filters leave no numbers behind them.
    std::vector<TFilterValueItem> two{Search("a"), Field("NAD", "b")};
    SaveFilterList("DELFOR", two);
    EXPECT_EQ(LoadFilterList("DELFOR"), two);
    // With two filters left, 3v is the first number past the end, and the longer list saved before
    // had filled that place.
    EXPECT_FALSE(Settings().ValueExists(
        TSettingsManager::BuildPath({"GUI", "EDI", "Window", "Filter", "DELFOR", "3v"}, true), TSettingMode::smUser));
}

TEST_F(FilterValuesTest, FiltersOfTheOlderLayoutAreTakenOverOnce) {
    const auto old = [](std::string_view last) {
        return TSettingsManager::BuildPath({"GUI", "Window", "EDI", "Filter", "<all>", last}, true);
    };
    // The count is written globally and the entries for the user, so the takeover has to read and
    // remove both. Of the three entries, "BGM=4711" splits at the equals sign into field and
    // value, the blank one is dropped, and the text without a sign becomes a plain search, which
    // leaves two.
    Settings().Write({{old("count"), SettingValue(3), TSettingMode::smGlobal},
                      {old("1"), SettingValue(std::string("BGM=4711")), TSettingMode::smUser},
                      {old("2"), SettingValue(std::string("  ")), TSettingMode::smUser},
                      {old("3"), SettingValue(std::string("plain text")), TSettingMode::smUser}});
    const std::vector<TFilterValueItem> expected{{.FieldName = "BGM", .SearchValue = "4711"}, Search("plain text")};
    EXPECT_EQ(LoadFilterList("<all>"), expected);
    // Once the old values are gone, the second load can only succeed from what the first one
    // stored.
    EXPECT_FALSE(Settings().ValueExists(old("count")));
    EXPECT_FALSE(Settings().ValueExists(old("1"), TSettingMode::smUser));
    EXPECT_EQ(LoadFilterList("<all>"), expected) << "now from where they are kept";
}

TEST_F(FilterValuesTest, AFilterUsedAgainMovesToTheTopAndANewOneGoesIn) {
    std::vector<TFilterValueItem> values{Search("a"), Field("BGM", "b"), Search("c")};
    EXPECT_EQ(MatchingFilterIndex(values, Field("BGM", "b")), 1u);
    EXPECT_FALSE(MatchingFilterIndex(values, Field("NAD", "b"))) << "the field counts";
    EXPECT_FALSE(MatchingFilterIndex(values, Search("b")));

    // The match goes by field and search value, not by the long name. The entry already in the
    // list moves up, so "Long BGM" stays and the list keeps its three entries.
    AddToRecentFilters(values, {.FieldName = "BGM", .LongName = "other name", .SearchValue = "b"});
    EXPECT_THAT(values, ElementsAre(Field("BGM", "b"), Search("a"), Search("c"))) << "the one there keeps its name";
    AddToRecentFilters(values, Search("d"));
    EXPECT_THAT(values, ElementsAre(Search("d"), Field("BGM", "b"), Search("a"), Search("c")));
}

} // namespace
} // namespace qx5::test
