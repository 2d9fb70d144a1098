/*
 * Expands receive and send name patterns and compares whole names, since a digit's place shows
 * which counter it came from. The restart between calls proves that the counts are stored and not
 * merely held in memory.
 */
#include "oftp/files/file_name_patterns.h"

#include "common/settings/settings.h"
#include "common/support/core_fixture.h"
#include "platform/clock.h"

namespace qx5 {
namespace {

using FileNamePatterns = test::CoreTest;

TEST_F(FileNamePatterns, CountPerPartnerAndDirectionAcrossRestarts) {
    const TestClock clock(DateTime::From({2024, 2, 3, 4, 5, 6, 7}));
    const ReceivedFileNames names{"ORD#*", "O0013OWN   ", "O0013THEM  "};
    // Just the first run of '#' and the first '*' are replaced, and the '#*' that comes in with
    // the received name is not expanded again.
    EXPECT_EQ(GetPartnerReceiveFilename("0A1B2C3D", "###_#_$$_%o_%p_%d_*.*", names),
              "001_#_01_O0013OWN_O0013THEM_20240203040506007_ORD#*.*");
    EXPECT_EQ(GetPartnerSendingFilename("A & B <Köln>/1", "##$%d*"), "011%d*");
    Restart();
    EXPECT_EQ(GetPartnerReceiveFilename("0A1B2C3D", "#$", names), "22");
    // A new partner starts '#' at 1, while '$' is shared by all receptions and stands at 3.
    EXPECT_EQ(GetPartnerReceiveFilename("FFFFFFFF", "#$", names), "13");
    EXPECT_EQ(GetPartnerSendingFilename("A & B <Köln>/1", "#$"), "22");
}

TEST_F(FileNamePatterns, CountersWrapAtTheWidthOfTheRun) {
    // A value too wide for the run restarts at zero instead of losing digits: 500 gives 00, not
    // 01.
    const std::tuple<int, const char*, const char*> cases[] = {{98, "$$", "99"},
                                                               {99, "$$", "00"},
                                                               {500, "$$", "00"},
                                                               {2147483645, "$$$$$$$$$$$$", "002147483646"},
                                                               {2147483646, "$$$$$$$$$$$$", "000000000000"}};
    for (const auto& [last, pattern, name] : cases) {
        Settings().SetGlobalSetting("Increments|Global|Sending", last);
        EXPECT_EQ(GetPartnerSendingFilename("P", pattern), name);
    }
}

} // namespace
} // namespace qx5
