#include "gui/support/gui_fixture.h"
#include "gui/varnwick/jobs_tree_model.h"
#include "gui/widgets/tree_list_model.h"
#include "platform/clock.h"
#include "platform/format.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace qx5::test {
namespace {

using analysis::TTimeSpanItem;

DateTime At(int day, int hour, int minute = 0) {
    return DateTime::From({2026, 12, day, hour, minute});
}

/// A model over spans made on 29 December, with its texts telling which job and column they are for.
class JobsTreeModelTest : public ::testing::Test {
protected:
    JobsTreeModelTest() { TestApplication(); }

    const TTimeSpanItem& Day(int day) { return spans.GetTimeSpanItem(At(day, 0)); }
    void Add(TGPID id, DateTime time, Ico image = Ico::outgoing, std::array<Ico, 2> marks = {Ico::none, Ico::none}) {
        model.Add(spans.GetTimeSpanItem(time), {.id = id, .time = time, .image = image, .marks = marks});
    }
    /// The jobs below the row, in the order shown.
    std::vector<TGPID> JobsBelow(const QModelIndex& parent) const {
        std::vector<TGPID> jobs;
        for (int row = 0; row < model.rowCount(parent); ++row)
            if (const auto job = model.JobAt(model.index(row, 0, parent)))
                jobs.push_back(*job);
        return jobs;
    }
    QModelIndex DayRow(int day) const {
        for (int row = 0; row < model.rowCount({}); ++row)
            if (const TTimeSpanItem* span = model.SpanAt(model.index(row, 0, {})); span && span->Contains(At(day, 12)))
                return model.index(row, 0, {});
        return {};
    }
    static std::string Cell(const QModelIndex& row, int column, int role = Qt::DisplayRole) {
        return row.siblingAtColumn(column).data(role).toString().toStdString();
    }

    TestClock clock{At(29, 15)};
    analysis::TTimeSpanList spans;
    JobsTreeModel model{
        [](TGPID job, bool underDay, int column) { return Format("%d%s/%d", job, underDay ? " today" : "", column); }};
    // Checks every index, parent and row count after each change, and stops the test at the first that is wrong.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(JobsTreeModelTest, ADaysJobsStandAfterItsCollectingJobByTheirTimeAndShowWhatTheirJobsSay) {
    Add(30, At(29, 11));
    Add(10, At(29, 9), Ico::incoming, {Ico::warning, Ico::error});
    Add(-1, At(29, 0), Ico::generalMessages);
    Add(20, At(29, 11)); // as late as 30, so after it
    Add(40, At(28, 8));
    ASSERT_EQ(model.rowCount({}), 2);
    EXPECT_EQ(model.SpanAt(model.index(0, 0, {})), &Day(29)) << "the newer day first";
    const QModelIndex today = DayRow(29);
    EXPECT_EQ(JobsBelow(today), (std::vector<TGPID>{-1, 10, 30, 20}));
    EXPECT_EQ(JobsBelow(DayRow(28)), std::vector<TGPID>{40});

    // A span's caption covers the job's three columns; a job's texts come from its job when they are drawn.
    EXPECT_EQ(Cell(today, 0), Day(29).Caption());
    EXPECT_EQ(today.data(TreeListModel::SpanRole).toInt(), 3);
    EXPECT_EQ(today.data(TreeListModel::PainterRole).toInt(), static_cast<int>(RowPainter::header));
    const QModelIndex job = model.IndexOf(10);
    EXPECT_EQ(model.parent(job), today);
    EXPECT_EQ(Cell(job, 0), "10 today/0");
    EXPECT_EQ(Cell(job, 2), "10 today/2");
    EXPECT_EQ(Cell(job, 1, Qt::ToolTipRole), "10 today/1") << "a narrow column's whole text";
    EXPECT_EQ(job.data(TreeListModel::SpanRole).toInt(), 1);
    EXPECT_EQ(job.siblingAtColumn(3).data(TreeListModel::MarksRole).toList(),
              (QVariantList{static_cast<int>(Ico::warning), static_cast<int>(Ico::error)}));
    EXPECT_FALSE(job.data(TreeListModel::MarksRole).isValid()) << "the marks have a column of their own";
    EXPECT_TRUE(job.data(Qt::DecorationRole).isValid());

    // The collecting job has no texts of its own.
    const QModelIndex collecting = model.IndexOf(-1);
    EXPECT_EQ(Cell(collecting, 0), "Unassigned");
    EXPECT_EQ(collecting.data(TreeListModel::SpanRole).toInt(), 2);
    EXPECT_FALSE(collecting.siblingAtColumn(1).data().isValid());
    EXPECT_EQ(Cell(collecting, 2), "");

    model.Update(10, Ico::outgoing, {Ico::none, Ico::error});
    EXPECT_EQ(job.siblingAtColumn(3).data(TreeListModel::MarksRole).toList(),
              (QVariantList{static_cast<int>(Ico::none), static_cast<int>(Ico::error)}));
}

TEST_F(JobsTreeModelTest, JobsPutInBulkAreSortedLaterAndTheSelectedOneIsFollowed) {
    model.SetSortingBlocked(true);
    TGPID id = 0;
    for (const int hour : {14, 9, 12, 9, 7})
        Add(++id, At(29, hour));
    const QModelIndex today = DayRow(29);
    EXPECT_EQ(JobsBelow(today), (std::vector<TGPID>{1, 2, 3, 4, 5})) << "in the order they came";
    const QPersistentModelIndex selected(model.IndexOf(3, 2));
    model.SortAll();
    EXPECT_EQ(JobsBelow(today), (std::vector<TGPID>{5, 2, 4, 3, 1}));
    EXPECT_EQ(selected, model.IndexOf(3, 2));
    for (const TGPID job : JobsBelow(today))
        EXPECT_EQ(model.JobAt(model.IndexOf(job)), job);
    // A span goes into its place at once, also while the jobs are appended.
    Add(300, At(27, 10));
    Add(301, At(28, 10));
    std::vector<const TTimeSpanItem*> order;
    for (int row = 0; row < model.rowCount({}); ++row)
        order.push_back(model.SpanAt(model.index(row, 0, {})));
    EXPECT_EQ(order, (std::vector<const TTimeSpanItem*>{&Day(29), &Day(28), &Day(27)}));
}

TEST_F(JobsTreeModelTest, ARemovedJobsRowGoesAndTheOthersKeepTheirPlaces) {
    for (int job = 1; job <= 4; ++job)
        Add(job, At(29, job));
    model.Remove(2);
    model.Remove(99); // never shown
    EXPECT_FALSE(model.Contains(2));
    EXPECT_FALSE(model.IndexOf(2).isValid());
    EXPECT_EQ(JobsBelow(DayRow(29)), (std::vector<TGPID>{1, 3, 4}));
    Add(5, At(29, 2, 30)); // takes the room the removed one left
    EXPECT_EQ(JobsBelow(DayRow(29)), (std::vector<TGPID>{1, 5, 3, 4}));
    for (const TGPID job : {1, 3, 4, 5})
        EXPECT_EQ(model.JobAt(model.IndexOf(job)), job);
    Add(3, At(29, 23)); // shown already: stays where it is
    EXPECT_EQ(JobsBelow(DayRow(29)), (std::vector<TGPID>{1, 5, 3, 4}));

    model.Clear();
    EXPECT_EQ(model.rowCount({}), 0);
    EXPECT_EQ(model.JobCount(), 0u);
    Add(1, At(29, 1));
    EXPECT_EQ(JobsBelow(DayRow(29)), std::vector<TGPID>{1});
}

} // namespace
} // namespace qx5::test
