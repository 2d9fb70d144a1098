#pragma once

#include "common/partners/partner_db.h"
#include "eps/batch_table.h"
#include "eps/eps_partner.h"
#include "filterengine/model/pin_item.h"

#include <functional>
#include <memory>

namespace qx5 {

/// Starts the runs of partner scripts as one-shot graphs on the filter engine, and counts those under way.
/// Main thread.
class TBatchExecutor {
public:
    /// Cleans the script folder up.
    TBatchExecutor();

    /// Converts the partner's EBCDIC files, then runs its inbound script, whose files go on to the EDI processing.
    void ExecuteReceivingBatch(const std::string& partnerKey, const TFileStringList& files, TGPID gpid);
    /// True when a run was started or nothing was to do.
    bool ExecuteSendingBatch(const std::string& partnerKey, const TFileStringList& files, TGPID gpid);
    void ExecuteTimerBatch(const std::string& batchKey, TGPID gpid);

    int ExecCount() const { return execCount_; }
    bool IsExclusive() const { return isExclusive_; }

    /// Called with every file that a conversion rewrote in an incoming folder.
    std::function<void(const Path&)> onFileConverted;

private:
    void Run(const std::string& name, const std::string& graphText, PinItemPtr input, bool exclusive);
    void ExecFinished();
    bool ConvertIncoming(const Path& folder);
    bool ConvertOutgoing(const Path& folder);

    TBatchManager batches_;
    TEPSPartnerRead partner_;
    int execCount_ = 0;
    bool isExclusive_ = false;
    /// Runs that end after the executor has gone must not reach it.
    std::shared_ptr<TBatchExecutor*> self_ = std::make_shared<TBatchExecutor*>(this);
};

} // namespace qx5
