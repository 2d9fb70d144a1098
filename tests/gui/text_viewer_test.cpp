/*
 * Checks the text viewer's search, replacement and read-only state, and that its window size
 * carries over to the next viewer.
 */
#include "gui/support/gui_fixture.h"
#include "gui/widgets/text_viewer.h"

#include <QAction>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

class TextViewerTest : public GuiTest {};

TEST_F(TextViewerTest, SearchesReplacesAndOffersLessWhenReadOnly) {
    TextViewer viewer;
    viewer.SetText("UNB+UNOA:3\nUNH+1+ORDERS\nUNT+2+1\n<b>not markup</b>");
    EXPECT_TRUE(viewer.Find("unh", false));
    EXPECT_FALSE(viewer.Find("unh", true));
    // The four matches are in UNB, UNOA, UNH and UNT; the last argument makes case count, as in
    // `Find`.
    EXPECT_EQ(viewer.ReplaceAll("UN", "XX", true), 4);
    EXPECT_EQ(viewer.Text(), "XXB+XXOA:3\nXXH+1+ORDERS\nXXT+2+1\n<b>not markup</b>");

    viewer.SetReadOnly(true);
    EXPECT_FALSE(viewer.SearchAction().isVisible());
    EXPECT_FALSE(viewer.ReplaceAction().isVisible());
    EXPECT_TRUE(viewer.SaveAction().isVisible());
    EXPECT_EQ(viewer.ReplaceAll("XX", "YY", true), 0);
    viewer.setWindowTitle("Editor");
    Screenshot(viewer, "text-viewer");
}

TEST_F(TextViewerTest, TheWindowComesBackInTheSizeTheOperatorLeftItIn) {
    {
        // The inner scope destroys the first viewer before the second is built, so the size must
        // have been stored by then.
        TextViewer viewer;
        viewer.resize(640, 300);
    }
    TextViewer again;
    EXPECT_EQ(again.size(), QSize(640, 300));
}

} // namespace
} // namespace qx5::test
