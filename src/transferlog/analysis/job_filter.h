#pragma once

#include "transferlog/analysis/job_model.h"

#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>

namespace qx5::analysis {

/// Which jobs the jobs tree shows: those of a partner, those that hold certain process ids, or both.
struct TFilter {
    std::string partnerID; ///< empty: any partner
    TGPIDChain gpids;      ///< empty: any job
    std::string fileInJob; ///< the file searched for, kept for display; not tested against jobs

    void ClearAll() { *this = {}; }
    void ClearIDAndFile() {
        gpids.clear();
        fileInJob.clear();
    }
    bool ExistsGPID() const { return !gpids.empty(); }
    bool ExistsFileInJob() const { return !fileInJob.empty(); }
    bool ExistsPartnerID() const { return !partnerID.empty(); }
    bool ExistsIdOrFileInJob() const { return ExistsGPID() || ExistsFileInJob(); }
    bool EqualsFileInJobOrID(const std::string& text) const;
};

bool JobMatchesFilter(const TJobItem& job, const TFilter& filter);

/// Walks the job list once and hands each job that passes the filter over, by id; while a load still runs it waits
/// for the jobs still to come. Destroying it stops it and waits for it.
class TFilterThread {
public:
    struct Setup {
        const TJobList* jobs = nullptr;
        TFilter filter;
        bool loading = false; ///< a reader still adds jobs
        /// Called on the filter's thread; returns once the job has been taken.
        std::function<void(TGPID)> found;
        std::function<void()> finished;
    };

    explicit TFilterThread(Setup setup);
    ~TFilterThread();
    TFilterThread(const TFilterThread&) = delete;
    TFilterThread& operator=(const TFilterThread&) = delete;

    /// Set while a reader still adds jobs; the walk ends at the end of the list once it is cleared.
    void SetLoading(bool loading);

private:
    void Execute(std::stop_token stop);

    Setup setup_;
    std::mutex sync_;
    std::condition_variable_any wake_;
    bool loading_;
    std::jthread thread_;
};

} // namespace qx5::analysis
