#include "gui/varnwick/analyser_feed.h"

#include "gui/varnwick/analyser_session.h"

#include <QObject>
#include <algorithm>
#include <limits>

namespace qx5 {
namespace {

using namespace analysis;

constexpr std::size_t kNoticesPerTurn = 500;

} // namespace

AnalyserFeed::AnalyserFeed(QObject& context, AnalyserSession& session, JobsTree& jobs, Hooks hooks)
    : context_(context), session_(session), jobs_(jobs), hooks_(std::move(hooks)) {}

void AnalyserFeed::Post(Pending pending) {
    const std::lock_guard lock(sync_);
    queue_.push_back(std::move(pending));
    if (std::exchange(drainPosted_, true))
        return;
    QMetaObject::invokeMethod(
        &context_, [this] { Drain(); }, Qt::QueuedConnection);
}

void AnalyserFeed::Drain() {
    std::deque<Pending> taken;
    {
        const std::lock_guard lock(sync_);
        // A long load comes in portions, so that the window answers meanwhile.
        const std::size_t count = std::min(queue_.size(), kNoticesPerTurn);
        taken.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.begin() + count));
        queue_.erase(queue_.begin(), queue_.begin() + count);
        drainPosted_ = !queue_.empty();
        if (drainPosted_)
            QMetaObject::invokeMethod(
                &context_, [this] { Drain(); }, Qt::QueuedConnection);
    }
    // A run of notices reads the jobs under one lock, which the reader holds for its batches: a lock for each notice
    // would wait for a batch each time. Under it only what the tree shows of each job is read; the rows are made
    // once it is let go, while the reader goes on. What writes into the jobs waits for the end of the run.
    const auto jobOf = [](const Pending& pending) -> std::optional<TGPID> {
        if (const auto* notice = std::get_if<TLoadNotice>(&pending))
            return notice->job;
        if (const auto* found = std::get_if<FilterFound>(&pending))
            return found->job;
        return std::nullopt;
    };
    for (std::size_t at = 0; at < taken.size();) {
        std::size_t end = at;
        while (end < taken.size() && jobOf(taken[end]))
            ++end;
        if (end == at) {
            if (const auto* done = std::get_if<FilterDone>(&taken[at]))
                session_.FilterEnded(done->run);
            else if (const auto* loaded = std::get_if<LoadDone>(&taken[at]))
                session_.LoadEnded(loaded->load, loaded->offset);
            else
                Handle(std::get<LoadProgress>(taken[at]));
            ++at;
            continue;
        }
        std::vector<JobsTree::JobLook> looks;
        looks.reserve(end - at);
        {
            const auto jobs = session_.Protocol().jobs.Read();
            for (std::size_t index = at; index < end; ++index)
                looks.push_back(JobsTree::Look(jobs, *jobOf(taken[index]), session_.Filter()));
        }
        bool detailsDue = false;
        for (std::size_t index = at; index < end; ++index) {
            const JobsTree::JobLook& look = looks[index - at];
            if (const auto* notice = std::get_if<TLoadNotice>(&taken[index]))
                detailsDue = Handle(*notice, look) || detailsDue;
            else if (session_.Found(std::get<FilterFound>(taken[index]).run))
                jobs_.Add(look);
        }
        jobs_.ShowPendingLinks(session_.Filter());
        if (detailsDue)
            hooks_.detailsDue();
        at = end;
    }
}

bool AnalyserFeed::Handle(const TLoadNotice& notice, const JobsTree::JobLook& look) {
    using Code = TLoadNotice::Code;
    switch (notice.code) {
    case Code::NewJob:
        hooks_.partnersChanged();
        // Also while a filter walks the list: a job whose id sorts before the walk's place is only seen here.
        jobs_.Add(look);
        break;
    case Code::ErrorText: session_.Loading().NoteError(notice.text); break;
    case Code::JobChanged:
        if (notice.flags & (jcPartner | jcNewKeyCode | jcRenamed))
            hooks_.partnersChanged();
        if (jobs_.Contains(notice.job))
            jobs_.Refresh(look);
        else if (notice.flags & jcPartner)
            jobs_.Add(look);
        return jobs_.SelectedJob() == notice.job;
    case Code::RemoveJob:
        if (jobs_.SelectedJob() == notice.job)
            hooks_.selectedGone();
        jobs_.Remove(notice.job);
        break;
    }
    return false;
}

void AnalyserFeed::Handle(const LoadProgress& progress) {
    if (!session_.Loading().Current(progress.load) || progress.steps <= 0)
        return;
    // The bar counts in ints: a huge number of steps is halved until it fits, position and all.
    std::int64_t steps = progress.steps;
    std::int64_t position = progress.position;
    while (steps > std::numeric_limits<int>::max()) {
        steps /= 2;
        position /= 2;
    }
    hooks_.progress(static_cast<int>(std::min(position, steps)), static_cast<int>(steps));
}

} // namespace qx5
