/*
 * Pins down the conversion between Windows-1252 strings and UTF-8, the formatting by pattern, and
 * the text that describes an exception.
 */
#include "platform/ansi_string.h"
#include "platform/error.h"
#include "platform/format.h"

#include <gtest/gtest.h>

namespace qx5 {
namespace {

TEST(AnsiString, EveryByteSurvivesTheWayThroughUtf8) {
    AnsiString all;
    for (int byte = 0; byte < 256; ++byte)
        all += static_cast<char>(byte);
    // Windows-1252 gives no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D, yet these bytes must
    // come back too.
    EXPECT_EQ(ToAnsi(ToUtf8(all)), all);
    EXPECT_EQ(ToUtf8("\xFC\x80"), "ü€");
}

TEST(AnsiString, ForeignCharactersAndBrokenSequencesDoNoHarm) {
    // Each character without a code becomes one "?", even the four-byte emoji. The literal is
    // split since "\xF3d" would be read as one longer hex escape.
    EXPECT_EQ(ToAnsi("Łódź😀"), "?\xF3"
                               "d??");
    EXPECT_EQ(ToAnsi("M\xFCller\xC3"), "M\xFCller\xC3");
    EXPECT_EQ(ToAnsi("\xE0\x80\xAF"), "\xE0\x80\xAF"); // an overlong "/" stays no separator
}

TEST(Format, ConvertsItsArguments) {
    EXPECT_EQ(Format("%s|%s|%s|%c", AnsiString("\xE4"), Path("/ö"), std::string("x"), 'y'), "ä|/ö|x|y");
    EXPECT_EQ(Format("%d.%.2d.%.4d %x %.1f", 5, 1, 23u, 255, 1.5), "5.01.0023 ff 1.5");
    EXPECT_EQ(Format("%d", std::int64_t{1} << 40), "1099511627776");
}

TEST(Format, APatternThatDoesNotFitStillShowsEverything) {
    EXPECT_EQ(Format("%d of %d", "one", 2, 0.5), "%d of %d [one] [2] [0.5]");
}

TEST(Exception, IsDescribedByClassAndText) {
    EXPECT_EQ(Describe(EOSError("Cannot open x", ENOENT)), "[EOSError] Cannot open x: No such file or directory");
}

} // namespace
} // namespace qx5
