#pragma once

#include "gui/varnwick/jobs_tree_model.h"
#include "transferlog/analysis/job_filter.h"
#include "transferlog/analysis/log_reader.h"

#include <QTreeView>
#include <set>

namespace qx5 {

/// The jobs tree: days, weeks and months with the jobs that pass the filter. Its rows hold job ids only and read
/// what they show from the job list when they are drawn, so a job that is joined into another can go at any time.
class JobsTree {
public:
    using NameOf = std::function<std::string(const std::string& keyCode)>;

    JobsTree(analysis::TLoadedProtocol& protocol, NameOf partnerName, QWidget* parent);

    QTreeView& View() { return view_; }
    /// Shows the column headers in the language now chosen.
    void Retranslate();
    JobsTreeModel& Model() { return model_; }
    /// The job of the selected row; none for a span.
    std::optional<TGPID> SelectedJob() const;
    bool Select(TGPID job);

    /// Puts the job below its day when it passes the filter; gives whether it is shown.
    bool Add(TGPID job, const analysis::TFilter& filter);
    /// The same with the jobs read already. A connection that belongs to no transfer waits for
    /// `ShowPendingLinks`, which writes into the jobs.
    bool Add(const analysis::TJobList::Reader& jobs, TGPID job, const analysis::TFilter& filter);

    /// What the tree needs of a job, read under the jobs' lock, so that its row is made or drawn again once the
    /// lock is let go: the reader goes on meanwhile.
    struct JobLook {
        TGPID id = 0;
        bool exists = false;
        bool matches = false; ///< passes the filter
        bool link = false;    ///< a connection that belongs to no transfer
        DateTime time;
        std::string partner;
        Ico image = Ico::none;
        std::array<Ico, 2> marks{Ico::none, Ico::none};
    };
    static JobLook Look(const analysis::TJobList::Reader& jobs, TGPID job, const analysis::TFilter& filter);
    bool Add(const JobLook& look);
    void Refresh(const JobLook& look);
    /// Shows the connections that `Add` met in their days' collecting jobs; with the jobs not read meanwhile.
    void ShowPendingLinks(const analysis::TFilter& filter);
    bool Contains(TGPID job) const { return model_.Contains(job); }
    /// Draws the job again: its marks, picture and partner.
    void Refresh(const analysis::TJobList::Reader& jobs, TGPID job);

    /// While a load or a filter puts many jobs in, each goes to the end of its day, and the days are put in order
    /// now and then, and when it ends: each in its place at once would move every row after it.
    void SetBulk(bool bulk);
    void Remove(TGPID job);
    /// Empties the tree; with `protocolGone` the jobs it showed are gone too.
    void Clear(bool protocolGone);
    /// The jobs put in since the last `Clear`.
    int AddCount() const { return added_; }

private:
    struct Link {
        TGPID id;
        DateTime time;
        std::string partner;
    };
    void ShowLinkInCollectingJob(const Link& link, const analysis::TFilter& filter);
    void SortWhenDue();
    std::string Text(TGPID job, bool underDay, int column) const;

    analysis::TLoadedProtocol& protocol_;
    NameOf partnerName_;
    JobsTreeModel model_;
    QTreeView view_;
    std::set<TGPID> copiedLinks_; ///< connections whose events stand in a collecting job already
    std::vector<Link> pendingLinks_;
    int added_ = 0;
    std::size_t rowsInOrder_ = 0; ///< rows when the days were last put in order
    std::size_t rowsSinceOrder_ = 0;
};

} // namespace qx5
