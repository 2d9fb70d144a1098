/*
 * Checks the fixed 25-character identifier: "O", then "177" in four places, the 20-letter name cut
 * to 14, and "X" in six.
 */
#include "common/settings/own_station_info.h"
#include "common/support/core_fixture.h"

namespace qx5 {
namespace {

using OwnStationTest = test::CoreTest;

TEST_F(OwnStationTest, TheOdetteIdAlwaysHasItsWidthAndSurvivesARestart) {
    EXPECT_EQ(TOwnStationInfo::GetOwnOdetteID(), "O" + AnsiString(24, ' '));
    TOwnStationInfo::ChangeOwnOdetteID("177", "ABCDEFGHIJKLMNOPQRST", "X");
    Restart();
    EXPECT_EQ(TOwnStationInfo::GetOwnOdetteID(), "O177 ABCDEFGHIJKLMNX     ");
}

} // namespace
} // namespace qx5
