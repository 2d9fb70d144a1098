#include "gui/support/gui_fixture.h"
#include "gui/widgets/tree_list_model.h"
#include "gui/widgets/tree_list_view.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QTest>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::UnorderedElementsAre;

// After a reset the view has dropped its cell widgets; the model names again every row that still has a button, and
// only those, whether the button came with the row or later, on the row or on a clone of it.
TEST(TreeListModelTest, AfterAResetEveryRowWithAButtonIsNamedAgain) {
    TreeListModel model;
    std::vector<std::string> noted;
    model.onButton = [&](const TreeRow& row, int column) {
        noted.push_back(row.Content().caption + (row.IsClone() ? " clone" : "") + "/" + std::to_string(column));
    };
    TreeRow& root = model.Root();
    const RowRef group = model.Add(root, {.caption = "group"});
    model.BeginUpdate();
    const RowRef withButton =
        model.Add(*group, {.caption = "update", .buttons = {std::nullopt, std::nullopt, CellButton{"Install", {}}}});
    const RowRef later = model.Add(root, {.caption = "later"});
    const RowRef clone = model.AddClone(*group, *later);
    model.Update(*later, [](RowContent& content) { content.buttons[1] = CellButton{"Open", {}}; });
    const RowRef gone = model.Add(root, {.caption = "gone", .buttons = {CellButton{"x", {}}}});
    model.Remove(*gone);
    for (int i = 0; i < 1000; ++i)
        model.Add(*group, {.caption = "plain"});
    EXPECT_TRUE(noted.empty()) << "nothing is placed while the reset is open";
    model.EndUpdate();
    EXPECT_THAT(noted, UnorderedElementsAre("update/2", "later/1", "later clone/1"));

    noted.clear();
    model.Update(*withButton, [](RowContent& content) { content.buttons[2].reset(); });
    model.BeginUpdate();
    model.EndUpdate();
    EXPECT_THAT(noted, UnorderedElementsAre("later/1", "later clone/1"));
}

// The live connections of the status page are held open before the first one comes, and across a reset of the model.
TEST(TreeListViewTest, ARowHeldOpenShowsItsFirstChildOpenUntilItIsClosed) {
    TestApplication();
    TreeListModel model;
    TreeListView view(model);
    const RowRef live = model.Add(model.Root(), {.caption = "live"});
    model.SetExpanded(*live, true);
    model.BeginUpdate();
    model.EndUpdate();
    model.Add(*live, {.caption = "first call"});
    EXPECT_TRUE(view.isExpanded(model.IndexOf(*live)));

    view.Expand(*live, false);
    model.Add(*live, {.caption = "second call"});
    EXPECT_FALSE(view.isExpanded(model.IndexOf(*live)));
}

/// The parts of the viewport that are painted.
class PaintedRegion final : public QObject {
public:
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// A caption that spans columns paints them all, so a wider column paints the captions again: else the band of a group
// shows a gap where only the column was repainted.
TEST(TreeListViewTest, AWiderColumnPaintsTheSpanningCaptionsAgain) {
    TestApplication();
    TreeListModel model;
    TreeListView view(model);
    const RowRef group = model.Add(model.Root(), {.caption = "group", .span = 2, .painter = RowPainter::header});
    model.Add(model.Root(), {.caption = "row", .texts = {"info", "details"}});
    view.resize(600, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::processEvents();
    PaintedRegion region;
    view.viewport()->installEventFilter(&region);
    view.header()->resizeSection(1, view.header()->sectionSize(1) + 40);
    QTest::qWait(50); // the view repaints resized columns from a timer of its own
    const QRect caption = view.visualRect(model.IndexOf(*group));
    ASSERT_FALSE(region.painted.isEmpty()) << "the resized column was painted";
    EXPECT_TRUE(region.painted.contains(caption.center())) << "the caption was not painted again";
}

// A status text that does not fit its column wraps in a multi-line row, and the row grows or shrinks with the column,
// instead of cutting the text with an ellipsis.
TEST(TreeListViewTest, AMultiLineRowWrapsALongTextAndFollowsItsColumnsWidth) {
    TestApplication();
    TreeListModel model;
    TreeListView view(model);
    const std::string reason = "TCP/IP error: The connection was refused. Check the partner's address and port.";
    const RowRef failed =
        model.Add(model.Root(), {.caption = "B", .texts = {reason, ""}, .painter = RowPainter::multiLine});
    const RowRef plain = model.Add(model.Root(), {.caption = "C", .texts = {reason, ""}});
    view.resize(900, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto height = [&](const RowRef& row) {
        QApplication::processEvents();
        return view.visualRect(model.IndexOf(*row, 1)).height();
    };
    view.header()->resizeSection(1, 200);
    const int narrow = height(failed);
    EXPECT_GT(narrow, 2 * height(plain)) << "the text stands whole on several lines";
    view.header()->resizeSection(1, 800);
    EXPECT_EQ(height(failed), height(plain)) << "one line again once the column is wide enough";
}

} // namespace
} // namespace qx5::test
