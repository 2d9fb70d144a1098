/*
 * Groups archive months, given as ascending texts, into years with their months, newest first.
 * Each year or month keeps its text beside its number.
 */
#include "ediprocessing/archive_reader.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

std::vector<std::string> Flat(const std::vector<ArchiveYear>& years) {
    std::vector<std::string> lines;
    for (const ArchiveYear& year : years) {
        lines.push_back(ToUtf8(year.text) + "=" + std::to_string(year.year));
        for (const ArchiveMonth& month : year.months)
            lines.push_back("  " + ToUtf8(month.value) + "=" + std::to_string(month.month));
    }
    return lines;
}

// The first four characters are the year, the rest the month: "20x905" gives year 0 but month 5,
// and "201913" month 0, as 13 is no month.
TEST(ArchiveMonths, YearsAndMonthsAreNewestFirstAndWhatIsNoNumberIsZero) {
    // As the index lists them: ascending, a blank date first.
    EXPECT_THAT(Flat(GroupArchiveMonths({"", "2018AB", "201812", "201901", "201903", "201913", "20x905"})),
                testing::ElementsAre("20x9=0", "  20x905=5", "2019=2019", "  201913=0", "  201903=3", "  201901=1",
                                     "2018=2018", "  201812=12", "  2018AB=0", "=0", "  =0"));
    EXPECT_TRUE(GroupArchiveMonths({}).empty());
}

} // namespace
} // namespace qx5::test
