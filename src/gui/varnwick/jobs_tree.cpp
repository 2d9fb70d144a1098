/*
 * Keeps the tree of jobs in step with the protocol: jobs that exist and match the filter get a row
 * in the time span they belong to. `Look` copies what a row needs while the job list is open for
 * reading, and the model is then changed from that copy. Link jobs get no row; they wait in
 * `pendingLinks_` until the reading has ended, and their events are then copied into a collecting
 * job. During a bulk load the sorting is held back and done at growing intervals.
 */
#include "gui/varnwick/jobs_tree.h"

#include "foundation/dates.h"
#include "gui/widgets/tree_list_view.h"
#include "platform/format.h"

#include <QHeaderView>

namespace qx5 {
namespace {

using namespace analysis;

bool IsOftp(const TJobItem& job) {
    return job.JobType() == TJobType::jtOdetteJob;
}

} // namespace

// The model stores no cell texts but asks `Text` for them, so a cell shows the job as it is at the
// time of drawing.
JobsTree::JobsTree(TLoadedProtocol& protocol, NameOf partnerName, QWidget* parent)
    : protocol_(protocol), partnerName_(std::move(partnerName)),
      model_([this](TGPID job, bool underDay, int column) { return Text(job, underDay, column); }), view_(parent) {
    view_.setObjectName("extlvJobs");
    view_.setModel(&model_);
    SetTreeListLook(view_);
    Retranslate();
    // The sections exist only once the view has its model, so the widths are set after `setModel`.
    view_.header()->resizeSection(0, 190);
    view_.header()->setStretchLastSection(false);
    view_.header()->setSectionResizeMode(1, QHeaderView::Stretch);
    view_.header()->resizeSection(2, 110);
    view_.header()->resizeSection(3, 60);
}

void JobsTree::Retranslate() {
    // The last column holds a job's warning and error marks.
    model_.SetHeaders(Tr("Time"), Tr("Partner"), Tr("Files"), Tr("Status"));
}

std::optional<TGPID> JobsTree::SelectedJob() const {
    return model_.JobAt(view_.currentIndex());
}

// Gives false when the job has no row, for example because the filter left it out. Otherwise the
// view's current row changes, and whoever listens to its selection model follows.
bool JobsTree::Select(TGPID job) {
    const QModelIndex row = model_.IndexOf(job);
    if (!row.isValid())
        return false;
    view_.setCurrentIndex(row);
    view_.scrollTo(row);
    return true;
}

JobsTree::JobLook JobsTree::Look(const TJobList::Reader& jobs, TGPID id, const TFilter& filter) {
    JobLook look{.id = id};
    const TJobItem* job = jobs.GetJob(id);
    if (!job)
        return look;
    look.exists = true;
    look.matches = JobMatchesFilter(*job, filter);
    // The type is tested first, as it is before the other uses of `OdetteJob` here.
    look.link = IsOftp(*job) && job->OdetteJob().ojt == TOJType::ojtLink;
    look.time = job->Time();
    look.partner = job->PartnerID();
    if (IsOftp(*job))
        look.image = job->OdetteJob().ojt == TOJType::ojtOutgoing   ? Ico::outgoing
                     : job->OdetteJob().ojt == TOJType::ojtIncoming ? Ico::incoming
                                                                    : Ico::jobList;
    else if (job->JobType() == TJobType::jtEPSSend)
        look.image = Ico::outgoing;
    else
        look.image = Ico::generalMessages;
    look.marks = {job->HasMark(TMsgTypeClass::mtcWarning) ? Ico::warning : Ico::none,
                  job->HasMark(TMsgTypeClass::mtcError) ? Ico::error : Ico::none};
    return look;
}

// Opens the job list for itself, and a job that has gone meanwhile gives an empty cell.
std::string JobsTree::Text(TGPID id, bool underDay, int column) const {
    const auto jobs = protocol_.jobs.Read();
    const TJobItem* job = jobs.GetJob(id);
    if (!job)
        return std::string();
    switch (column) {
    // Below a day's row the time is enough; elsewhere the date goes with it.
    case 0: return DateTimeToStrFmt(underDay ? Tr("hh:mm") : Tr("MM/DD hh:mm"), job->Time());
    case 1:
        if (job->PartnerID().empty())
            return IsOftp(*job) || job->JobType() == TJobType::jtEPSSend ? Tr("Unkown") : std::string();
        return partnerName_(job->PartnerID());
    case 2: {
        if (!IsOftp(*job))
            return std::string("-");
        const int in = job->OdetteJob().fileCountIn;
        const int out = job->OdetteJob().fileCountOut;
        // Two files in and three out give "in: 2/out: 3", two in alone "in: 2", and none at all
        // "-".
        if (in > 0 && out > 0)
            return Format(Tr("in: %d/out: %d"), in, out);
        if (out > 0)
            return Format(Tr("out: %d"), out);
        if (in > 0)
            return Format(Tr("in: %d"), in);
        return std::string("-");
    }
    default: return std::string();
    }
}

void JobsTree::ShowLinkInCollectingJob(const Link& link, const TFilter& filter) {
    // Only once per connection: its events would otherwise stand in the collecting job again with every filter run.
    if (!copiedLinks_.insert(link.id).second)
        return;
    const TGPID collecting = protocol_.spans.GetMiscJobID(link.time);
    {
        // The write access ends with this block, because `Add` below opens the same list for
        // reading.
        auto jobs = protocol_.jobs.Write();
        TJobItem* source = jobs.GetJob(link.id);
        TJobItem* target = jobs.GetJob(collecting);
        // The first link of a span may find no collecting job yet, so one is made with the link's
        // time and partner.
        if (!target)
            target = &jobs.Add(std::make_unique<TJobItem>(TJobType::jtUndefined, link.time, collecting, link.partner));
        if (source)
            jobs.CopyOdetteEvents(*source, *target);
    }
    Add(collecting, filter); // shown at once, not only with the next filter run
}

bool JobsTree::Add(TGPID id, const TFilter& filter) {
    bool shown = false;
    {
        // The reading must end before `ShowPendingLinks`, which asks for write access to the same
        // list. A link gives false here, even though its events are shown in the collecting job.
        const auto jobs = protocol_.jobs.Read();
        shown = Add(jobs, id, filter);
    }
    ShowPendingLinks(filter);
    return shown;
}

void JobsTree::ShowPendingLinks(const TFilter& filter) {
    // The list is emptied before the loop, since `ShowLinkInCollectingJob` comes back here through
    // `Add` and would otherwise meet the same links again.
    for (const Link& link : std::exchange(pendingLinks_, {}))
        ShowLinkInCollectingJob(link, filter);
}

// For a caller that holds the list open over many jobs. Links are merely queued, so it must call
// `ShowPendingLinks` after closing the list.
bool JobsTree::Add(const TJobList::Reader& jobs, TGPID id, const TFilter& filter) {
    return Add(Look(jobs, id, filter));
}

bool JobsTree::Add(const JobLook& look) {
    if (!look.exists || !look.matches)
        return false;
    if (look.link) {
        pendingLinks_.push_back(Link{look.id, look.time, look.partner});
        return false;
    }
    // A job reported twice keeps its one row and is not counted again in `added_`; just its icon
    // and marks are renewed.
    if (model_.Contains(look.id)) {
        Refresh(look);
        return true;
    }
    model_.Add(protocol_.spans.GetTimeSpanItem(look.time),
               {.id = look.id, .time = look.time, .image = look.image, .marks = look.marks});
    ++added_;
    SortWhenDue();
    return true;
}

void JobsTree::SetBulk(bool bulk) {
    // A repeated call changes nothing, so it cannot reset the counts in the middle of a bulk load.
    if (bulk == model_.SortingBlocked())
        return;
    model_.SetSortingBlocked(bulk);
    if (!bulk)
        model_.SortAll();
    rowsInOrder_ = model_.JobCount();
    rowsSinceOrder_ = 0;
}

void JobsTree::SortWhenDue() {
    if (!model_.SortingBlocked())
        return;
    // Whenever the rows have doubled: the sorting costs no more, all in all, than once more the rows themselves.
    if (++rowsSinceOrder_ < std::max<std::size_t>(rowsInOrder_, 1000))
        return;
    model_.SortAll();
    rowsInOrder_ = model_.JobCount();
    rowsSinceOrder_ = 0;
}

void JobsTree::Refresh(const TJobList::Reader& jobs, TGPID id) {
    // The empty filter has no effect, because the other `Refresh` looks at `exists` alone: a row
    // stays even if its job no longer matches.
    Refresh(Look(jobs, id, {}));
}

void JobsTree::Refresh(const JobLook& look) {
    if (look.exists)
        model_.Update(look.id, look.image, look.marks);
}

void JobsTree::Remove(TGPID id) {
    model_.Remove(id);
}

void JobsTree::Clear(bool protocolGone) {
    model_.Clear();
    pendingLinks_.clear();
    added_ = 0;
    rowsInOrder_ = 0;
    rowsSinceOrder_ = 0;
    // After a mere filter run the copied events are still in the collecting jobs, so the record of
    // them must outlast the rows.
    if (protocolGone)
        copiedLinks_.clear();
}

} // namespace qx5
