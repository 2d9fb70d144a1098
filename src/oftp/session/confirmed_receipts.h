#pragma once

#include "foundation/task_lane.h"
#include "jobs/eerp/eerp_manager.h"
#include "oftp/line/abstract_oftp_line.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace qx5 {

/// The receipts that the partner confirmed, on their way out of the queue and out of the record of files received.
/// Each leaves on a lane of its own while the next receipt travels and the partner answers it, and stays claimed
/// until it has left. A program killed before finds the receipt still owed and sends it again in its next session,
/// as one killed just after the partner's RTR always could; no receipt leaves that the partner did not confirm. One
/// thread, besides the lane's.
class ConfirmedReceipts {
public:
    explicit ConfirmedReceipts(const L3AbstractOFTPLine& line) : line_(line) {}
    /// Lets every receipt confirmed leave, and reports those that could not.
    ~ConfirmedReceipts() { Settle(); }
    ConfirmedReceipts(const ConfirmedReceipts&) = delete;
    ConfirmedReceipts& operator=(const ConfirmedReceipts&) = delete;

    /// The partner confirmed `receipt`: it leaves the queue, and then the record lets it go. Reports the failures of
    /// those that have left since the last call.
    void Confirmed(ClaimedEERP receipt);
    /// Waits until every receipt confirmed has left, and reports a failure.
    void Settle() noexcept;

private:
    struct Leaving {
        ClaimedEERP receipt;
        std::optional<std::string> failure;
    };
    static void Run(Leaving& leaving);
    /// Reports the failures of those that have left, and forgets them.
    void CatchUp();

    const L3AbstractOFTPLine& line_;
    std::deque<std::pair<std::shared_ptr<Leaving>, TaskLane::Ticket>> leaving_;
    TaskLane lane_; ///< last: it runs what waits to its end before the rest goes
};

} // namespace qx5
