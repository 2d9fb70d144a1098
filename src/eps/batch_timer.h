#pragma once

#include "common/events/odette_interface.h"
#include "common/partners/partner_db.h"
#include "eps/batch_executor.h"
#include "eps/timer_schedule.h"
#include "platform/file_completeness.h"

#include <deque>
#include <map>
#include <mutex>

namespace qx5 {

/// One pending run of a partner script.
struct TBatchQueueItem {
    TBatchType type = TBatchType::btTimerBatch;
    std::string batchKey;   ///< timer runs
    std::string partnerKey; ///< inbound and outbound runs
    TFileStringList files;
    TGPID gpid = 0;

    /// Kind, script and partner.
    bool EqualData(const TBatchQueueItem& other) const {
        return type == other.type && batchKey == other.batchKey && partnerKey == other.partnerKey;
    }
};

/// Decides when partner scripts run: it watches the incoming folders of the enabled partners, keeps the next time
/// of every active timer script, takes the outbound runs that others request, and starts them one after another
/// from one queue, keeping exclusive scripts apart. Main thread, but for the three `Put` calls.
class TBatchTimer {
public:
    static constexpr std::chrono::seconds kInterval{15};
    static constexpr std::chrono::seconds kIncomingDelay{30};

    explicit TBatchTimer(TBatchExecutor& executor);
    ~TBatchTimer();

    /// While false it does nothing: the script screens pause it while a script is edited or tried.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }

    // Any thread.
    void PutReceivingBatch(std::string partnerKey, TFileStringList files, TGPID gpid);
    void PutSendingBatch(std::string partnerKey, TFileStringList files, TGPID gpid);
    /// Unless the script is queued already.
    void PutTimerBatch(std::string batchKey);
    std::size_t QueueSize() const;

    /// Reads the timer scripts again.
    void RefreshList();
    struct ExecTimes {
        DateTime last, next;
    };
    /// Both zero for a script that is not scheduled.
    ExecTimes GetExecTimes(std::string_view batchKey) const;

    /// The engine's one-second timer.
    void TimerProc();
    /// Starts what the queue holds, as far as exclusive scripts allow.
    void WorkOffQueue();
    /// Searches the incoming folders; gives the number of new files.
    int CheckIncoming();
    /// A file that a run changed in place is known as it is now, so that it is not taken for a new one.
    void FileChanged(const Path& file);

private:
    struct FoundFile {
        std::int64_t size = 0;
        SystemTime modified;
    };

    void LogStatus();
    /// The script that decides how the item runs; none when it or its partner is not found.
    std::optional<bool> IsExclusive(const TBatchQueueItem& item);
    void Start(const TBatchQueueItem& item);

    TBatchExecutor& executor_;
    TBatchManager batches_;
    TEPSPartnerRead db_;
    bool enabled_ = false;
    DateTime lastTimer_;
    DateTime lastDebugTimer_;
    std::chrono::seconds incomingDelay_ = kIncomingDelay;
    int foundIncoming_ = 0;
    std::int64_t batchesEditCount_ = -1;
    std::vector<TTimerBatchItem> timerBatches_;
    std::map<Path, FoundFile> foundFiles_;
    FileCompleteness completeness_;
    ModuleRegistration module_;

    mutable std::mutex queueMutex_; ///< guards the queue alone
    std::deque<TBatchQueueItem> queue_;
};

/// Null while the partner scripts do not run.
TBatchTimer* BatchTimer();

} // namespace qx5
