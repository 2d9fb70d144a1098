#include "gui/varnwick/jobs_tree.h"

#include "foundation/dates.h"
#include "platform/format.h"

#include <QHeaderView>

namespace qx5 {
namespace {

using namespace analysis;

struct SpanData : RowData {
    const TTimeSpanItem* span = nullptr;
};

struct JobData : RowData {
    TGPID id = 0;
    bool underDay = false; ///< below a day of its own, not below a day of a week or month
};

const TTimeSpanItem* SpanOf(const TreeRow& row) {
    const auto* data = row.Data<SpanData>();
    return data ? data->span : nullptr;
}

const JobData* JobOf(const TreeRow& row) {
    return row.Data<JobData>();
}

bool NewerSpanFirst(const TreeRow& a, const TreeRow& b) {
    const TTimeSpanItem* x = SpanOf(a);
    const TTimeSpanItem* y = SpanOf(b);
    return x && y && x->StartDate() > y->StartDate();
}

/// The day's collecting job first, then the jobs by their time.
bool CollectingThenByTime(const TreeRow& a, const TreeRow& b) {
    const JobData* x = JobOf(a);
    const JobData* y = JobOf(b);
    if (!x || !y)
        return false;
    if ((x->id < 0) != (y->id < 0))
        return x->id < 0;
    return x->time < y->time;
}

bool IsOftp(const TJobItem& job) {
    return job.JobType() == TJobType::jtOdetteJob;
}

} // namespace

JobsTree::JobsTree(TLoadedProtocol& protocol, NameOf partnerName, QWidget* parent)
    : protocol_(protocol), partnerName_(std::move(partnerName)), view_(model_, parent) {
    view_.setObjectName("extlvJobs");
    Retranslate();
    model_.SetOrder(model_.Root(), NewerSpanFirst);
    view_.header()->resizeSection(0, 190);
    view_.header()->setStretchLastSection(false);
    view_.header()->setSectionResizeMode(1, QHeaderView::Stretch);
    view_.header()->resizeSection(2, 110);
    view_.header()->resizeSection(3, 60);
}

void JobsTree::Retranslate() {
    model_.SetFirstHeader(Tr("Time"));
    model_.SetHeaders({Tr("Partner"), Tr("Files")});
    model_.SetMarksColumn(Tr("Status")); // a job's warning and error marks
}

std::optional<TGPID> JobsTree::SelectedJob() const {
    const QModelIndex current = view_.currentIndex();
    const TreeRow* row = current.isValid() ? model_.RowAt(current) : nullptr;
    const JobData* job = row ? JobOf(*row) : nullptr;
    return job ? std::optional(job->id) : std::nullopt;
}

bool JobsTree::Select(TGPID job) {
    const auto found = rows_.find(job);
    const RowRef row = found == rows_.end() ? nullptr : found->second.lock();
    if (!row)
        return false;
    view_.setCurrentIndex(model_.IndexOf(*row));
    view_.scrollTo(view_.currentIndex());
    return true;
}

TreeRow& JobsTree::SpanRow(const TTimeSpanItem& span) {
    if (const auto found = spans_.find(&span); found != spans_.end())
        if (const RowRef row = found->second.lock())
            return *row;
    TreeRow& parent = span.Parent() ? SpanRow(*span.Parent()) : model_.Root();
    auto data = std::make_shared<SpanData>();
    data->span = &span;
    data->time = span.StartDate();
    const RowRef row =
        model_.Add(parent, {.caption = span.Caption(),
                            .image = span.Typ() == TTSIType::tsiDay ? Ico::connectionsByTime : Ico::folders,
                            .span = 3,
                            .painter = RowPainter::header,
                            .data = data});
    model_.SetOrder(*row, span.Typ() == TTSIType::tsiDay ? RowOrder(CollectingThenByTime) : RowOrder(NewerSpanFirst));
    // The spans are few: each goes into its place at once, also while a load appends the jobs.
    if (model_.SortingBlocked())
        model_.Sort(parent);
    spans_[&span] = row;
    return *row;
}

JobsTree::JobLook JobsTree::Look(const TJobList::Reader& jobs, TGPID id, const TFilter& filter) {
    JobLook look{.id = id};
    const TJobItem* job = jobs.GetJob(id);
    if (!job)
        return look;
    look.exists = true;
    look.matches = JobMatchesFilter(*job, filter);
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

std::optional<std::string> JobsTree::Text(TGPID id, bool underDay, int column) const {
    const auto jobs = protocol_.jobs.Read();
    const TJobItem* job = jobs.GetJob(id);
    if (!job)
        return std::string();
    switch (column) {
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
        auto jobs = protocol_.jobs.Write();
        TJobItem* source = jobs.GetJob(link.id);
        TJobItem* target = jobs.GetJob(collecting);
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
        const auto jobs = protocol_.jobs.Read();
        shown = Add(jobs, id, filter);
    }
    ShowPendingLinks(filter);
    return shown;
}

void JobsTree::ShowPendingLinks(const TFilter& filter) {
    for (const Link& link : std::exchange(pendingLinks_, {}))
        ShowLinkInCollectingJob(link, filter);
}

bool JobsTree::Add(const TJobList::Reader& jobs, TGPID id, const TFilter& filter) {
    return Add(Look(jobs, id, filter));
}

bool JobsTree::Add(const JobLook& look) {
    if (!look.exists || !look.matches)
        return false;
    const TGPID id = look.id;
    if (look.link) {
        pendingLinks_.push_back(Link{id, look.time, look.partner});
        return false;
    }
    if (const auto found = rows_.find(id); found != rows_.end() && !found->second.expired()) {
        Refresh(look);
        return true;
    }
    const TTimeSpanItem& day = protocol_.spans.GetTimeSpanItem(look.time);
    TreeRow& parent = SpanRow(day);
    auto data = std::make_shared<JobData>();
    data->id = id;
    data->time = look.time;
    data->underDay = day.Parent() == nullptr;
    RowContent content;
    if (id <= 0) {
        content.caption = Tr("Unassigned");
        content.span = 2;
    } else {
        // What the row shows is read from its data: a callback that holds no more than this tree costs no
        // memory of its own, which counts with a row for each job of a large protocol.
        content.text = [this](const TreeRow& row, int column) {
            const JobData* shown = JobOf(row);
            return shown ? Text(shown->id, shown->underDay, column) : std::nullopt;
        };
    }
    content.data = data;
    content.image = look.image;
    content.marks = look.marks;
    rows_[id] = model_.Add(parent, std::move(content));
    ++added_;
    SortWhenDue();
    return true;
}

void JobsTree::SetBulk(bool bulk) {
    if (bulk == model_.SortingBlocked())
        return;
    model_.SetSortingBlocked(bulk);
    if (!bulk)
        model_.SortAll();
    rowsInOrder_ = rows_.size();
    rowsSinceOrder_ = 0;
}

void JobsTree::SortWhenDue() {
    if (!model_.SortingBlocked())
        return;
    // Whenever the rows have doubled: the sorting costs no more, all in all, than once more the rows themselves.
    if (++rowsSinceOrder_ < std::max<std::size_t>(rowsInOrder_, 1000))
        return;
    model_.SortAll();
    rowsInOrder_ = rows_.size();
    rowsSinceOrder_ = 0;
}

void JobsTree::Refresh(const TJobList::Reader& jobs, TGPID id) {
    Refresh(Look(jobs, id, {}));
}

void JobsTree::Refresh(const JobLook& look) {
    const auto found = rows_.find(look.id);
    const RowRef row = found == rows_.end() ? nullptr : found->second.lock();
    if (!row || !look.exists)
        return;
    model_.Update(*row, [&](RowContent& content) {
        content.image = look.image;
        content.marks = look.marks;
    });
}

void JobsTree::Remove(TGPID id) {
    const auto found = rows_.find(id);
    if (found == rows_.end())
        return;
    if (const RowRef row = found->second.lock())
        model_.Remove(*row);
    rows_.erase(found);
}

void JobsTree::Clear(bool protocolGone) {
    model_.RemoveChildren(model_.Root());
    spans_.clear();
    rows_.clear();
    pendingLinks_.clear();
    added_ = 0;
    rowsInOrder_ = 0;
    rowsSinceOrder_ = 0;
    if (protocolGone)
        copiedLinks_.clear();
}

} // namespace qx5
