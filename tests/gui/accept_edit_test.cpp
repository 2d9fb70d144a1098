/*
 * Types text into a masked edit as keystrokes and compares what the box then shows.
 */
#include "gui/widgets/accept_edit.h"

#include "gui/support/gui_fixture.h"

#include <QTest>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

TEST(AcceptEditTest, TakesOnlyTheCharactersOfOdetteCodesInUpperCase) {
    TestApplication();
    struct Case {
        const char* typed;
        const char* shown;
    };
    // Letters come out in upper case and a refused character is dropped without ending the input:
    // "a*b#c" leaves "ABC". Slash, hyphen, dot, ampersand, brackets, space and underscore are
    // kept.
    for (const Case& c : {Case{"o0013abc", "O0013ABC"}, Case{"a/b-c.d&", "A/B-C.D&"}, Case{"(x) y_z", "(X) Y_Z"},
                          Case{"a*b#c", "ABC"}, Case{"a\\b|c+d", "ABCD"}}) {
        TAcceptEdit box("O####################");
        QTest::keyClicks(&box.Edit(), c.typed);
        EXPECT_EQ(box.Edit().text().toStdString(), c.shown) << c.typed;
    }
}

} // namespace
} // namespace qx5::test
