#pragma once

#include "gui/widgets/icons.h"
#include "platform/date_time.h"
#include "transferlog/analysis/time_spans.h"

#include <QAbstractItemModel>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx5 {

/// The rows of the analyser's jobs tree: months, weeks and days, and below each day its jobs. A protocol brings
/// millions of jobs, so a job's row is no more than its id, its time, its picture and its marks; its texts are made
/// by `TextOf` when a view asks for them, and only for the rows it draws. Main thread only.
class JobsTreeModel final : public QAbstractItemModel {
public:
    /// A job's text in a column: the time (0), the partner (1), the files (2). `underDay` tells a job below a day
    /// of its own from one below a day of a week or month.
    using TextOf = std::function<std::string(TGPID job, bool underDay, int column)>;

    /// What a job's row shows besides its texts.
    struct JobLook {
        TGPID id = 0;
        DateTime time; ///< where the row stands in its day
        Ico image = Ico::none;
        std::array<Ico, 2> marks{Ico::none, Ico::none}; ///< warning and error, in the marks column
    };

    static constexpr int kMarksColumn = 3;

    explicit JobsTreeModel(TextOf text, QObject* parent = nullptr);
    ~JobsTreeModel() override;

    void SetHeaders(std::string time, std::string partner, std::string files, std::string status);

    /// Puts the job's row below `day`, and the day below its week and month where they are not shown yet. A job
    /// with an id of 0 or less shows as "Unassigned"; one below 0, a day's collecting job, stands first in its day.
    void Add(const analysis::TTimeSpanItem& day, const JobLook& job);
    bool Contains(TGPID job) const { return jobs_.contains(job); }
    /// Draws the job's row again with this picture and these marks.
    void Update(TGPID job, Ico image, const std::array<Ico, 2>& marks);
    void Remove(TGPID job);
    /// Empties the tree.
    void Clear();
    std::size_t JobCount() const { return jobs_.size(); }

    /// While blocked, a job goes to the end of its day; `SortAll` puts every day in order afterwards. Spans, which
    /// are few, go into their places at once all the same.
    void SetSortingBlocked(bool blocked) { sortingBlocked_ = blocked; }
    bool SortingBlocked() const { return sortingBlocked_; }
    void SortAll();

    QModelIndex IndexOf(TGPID job, int column = 0) const;
    std::optional<TGPID> JobAt(const QModelIndex& index) const;
    /// The time that places the job's row; none for a span.
    std::optional<DateTime> TimeAt(const QModelIndex& index) const;
    /// The span of a span's row; none for a job.
    const analysis::TTimeSpanItem* SpanAt(const QModelIndex& index) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex&) const override { return kMarksColumn + 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Node;
    /// A job's row, kept in the map of the rows by their jobs' ids, whose entries stay where they are.
    struct JobRow {
        TGPID id = 0;
        DateTime time;
        Node* day = nullptr;
        std::uint32_t position = 0; ///< among the day's jobs
        Ico image = Ico::none;
        std::array<Ico, 2> marks{Ico::none, Ico::none};
    };

    Node& SpanNode(const analysis::TTimeSpanItem& span);
    /// The node of the span that the index names; none for a job's row or the top.
    Node* NodeAt(const QModelIndex& index) const;
    const JobRow* RowAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const Node& node, int column = 0) const;
    void Sort(Node& day);
    void RenumberJobs(Node& day, std::size_t from);
    QVariant SpanData(const Node& node, int column, int role) const;
    QVariant JobData(const JobRow& job, int column, int role) const;
    std::string Text(const JobRow& job, int column) const;

    TextOf text_;
    std::unique_ptr<Node> root_;
    std::unordered_map<const analysis::TTimeSpanItem*, Node*> nodes_;
    std::unordered_map<TGPID, JobRow> jobs_;
    std::array<std::string, kMarksColumn + 1> headers_;
    bool sortingBlocked_ = false;
};

} // namespace qx5
