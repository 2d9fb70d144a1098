#include "oftp/session/confirmed_receipts.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "jobs/eerp/received_files.h"

namespace qx5 {

void ConfirmedReceipts::Confirmed(ClaimedEERP receipt) {
    CatchUp();
    auto leaving = std::make_shared<Leaving>(Leaving{std::move(receipt), std::nullopt});
    const TaskLane::Ticket ticket = lane_.Queue([leaving] { Run(*leaving); });
    leaving_.emplace_back(std::move(leaving), ticket);
}

void ConfirmedReceipts::Run(Leaving& leaving) {
    try {
        // Out of the queue first: a record that lets its receipt go keeps it no longer for a queue that lost it.
        const TEERPInfo& info = leaving.receipt.Info();
        leaving.receipt.Confirm();
        ReceivedFiles().ReceiptTaken(info.keyCode, info);
    } catch (const std::exception& error) {
        leaving.failure = FaultText(error);
    }
}

void ConfirmedReceipts::CatchUp() {
    while (!leaving_.empty() && lane_.Done(leaving_.front().second)) {
        if (const auto& failure = leaving_.front().first->failure)
            OdetteInterface().InternalError(line_.ConnId(), *failure, ErrorClass::Error, InternalErrors::EERPStore);
        leaving_.pop_front();
    }
}

void ConfirmedReceipts::Settle() noexcept {
    try {
        lane_.WaitAll();
        CatchUp();
    } catch (const std::exception&) {
        // Nothing to report it to: the session's end goes on.
    }
}

} // namespace qx5
