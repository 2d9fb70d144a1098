#include "gui/main/window_placement.h"

#include <gtest/gtest.h>

namespace qx5 {
namespace {

constexpr ScreenRect kDesktop{0, 0, 1600, 1000};

TEST(WindowPlacement, FirstStartTakesMostOfTheDesktopCentred) {
    EXPECT_EQ(InitialPlacement({-1, -1, 1024, 768}, kDesktop), (ScreenRect{120, 75, 1360, 850}));
    // A stored size larger than that share wins.
    EXPECT_EQ(InitialPlacement({-1, -1, 1500, 900}, kDesktop), (ScreenRect{50, 50, 1500, 900}));
}

TEST(WindowPlacement, PlacedWindowKeepsItsPlaceAndAtLeast640By480) {
    EXPECT_EQ(InitialPlacement({30, 40, 800, 600}, kDesktop), (ScreenRect{40, 30, 800, 600}));
    EXPECT_EQ(InitialPlacement({30, 40, 100, 100}, kDesktop), (ScreenRect{40, 30, 640, 480}));
    // Only one coordinate stored: the other is centred.
    EXPECT_EQ(InitialPlacement({-1, 40, 800, 600}, kDesktop), (ScreenRect{40, 200, 800, 600}));
}

TEST(WindowPlacement, MovesNoFurtherThanKeepsTheWindowWhole) {
    struct Case {
        int left, top;
        ScreenRect expected;
    };
    for (const Case& c : {Case{100, 100, {100, 100, 800, 600}}, Case{1500, 900, {800, 400, 800, 600}},
                          Case{-50, -20, {0, 0, 800, 600}}})
        EXPECT_EQ(KeepOnDesktop(c.left, c.top, 800, 600, kDesktop), c.expected) << c.left << "," << c.top;
    // A window larger than the desktop keeps its top left corner in sight.
    EXPECT_EQ(KeepOnDesktop(300, 300, 2000, 1200, kDesktop), (ScreenRect{0, 0, 2000, 1200}));
}

} // namespace
} // namespace qx5
