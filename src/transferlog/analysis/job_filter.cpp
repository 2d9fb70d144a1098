/*
 * Tests jobs against a filter and walks the job list with that test on a thread of its own. The
 * walk collects matching ids under the read lock, releases it, and then hands them to the `found`
 * callback. At the end of the list it stops, or waits for more while `loading_` is set.
 */
#include "transferlog/analysis/job_filter.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace qx5::analysis {
namespace {

constexpr std::size_t kJobsPerLock = 1000;

} // namespace

bool TFilter::EqualsFileInJobOrID(const std::string& text) const {
    return text == fileInJob || (ExistsGPID() && text == GPIDToString(gpids.front()));
}

bool JobMatchesFilter(const TJobItem& job, const TFilter& filter) {
    if (filter.ExistsPartnerID() && !job.ContainsPartner(filter.partnerID))
        return false;
    // One of the filter's ids is enough, but a partner, if given, must match as well; an empty
    // filter passes any job.
    return !filter.ExistsGPID() || std::ranges::any_of(filter.gpids, [&](TGPID id) { return job.ContainsID(id); });
}

TFilterThread::TFilterThread(Setup setup)
    : setup_(std::move(setup)), loading_(setup_.loading),
      thread_([this](std::stop_token stop) { Execute(std::move(stop)); }) {}

// The jthread is the last member, so it is joined before the members it uses go. The callbacks
// must not destroy this object, since the thread would then join itself.
TFilterThread::~TFilterThread() {
    thread_.request_stop();
}

void TFilterThread::SetLoading(bool loading) {
    {
        const std::lock_guard lock(sync_);
        loading_ = loading;
    }
    wake_.notify_all();
}

void TFilterThread::Execute(std::stop_token stop) {
    using namespace std::chrono_literals;
    std::vector<TGPID> matches;
    for (std::size_t index = 0; !stop.stop_requested();) {
        bool atEnd = false;
        {
            // A stretch of jobs at a time: while a load runs, each lock waits for the reader's batch.
            const auto jobs = setup_.jobs->Read();
            const std::size_t end = std::min(jobs.Count(), index + kJobsPerLock);
            for (; index < end; ++index)
                if (const TJobItem* job = jobs.GetIndex(index); JobMatchesFilter(*job, setup_.filter))
                    matches.push_back(job->ID());
            atEnd = index >= jobs.Count();
        }
        // `found` may block, so it runs without the read lock, which would otherwise hold up the
        // writer.
        for (const TGPID match : std::exchange(matches, {})) {
            if (stop.stop_requested())
                break;
            setup_.found(match);
        }
        if (!atEnd)
            continue;
        std::unique_lock lock(sync_);
        if (!loading_)
            break;
        // The reader does not wake this walk for each job; a short wait keeps it close behind.
        wake_.wait_for(lock, stop, 10ms, [this] { return !loading_; });
    }
    // A stopped walk does not report its end.
    if (!stop.stop_requested() && setup_.finished)
        setup_.finished();
}

} // namespace qx5::analysis
