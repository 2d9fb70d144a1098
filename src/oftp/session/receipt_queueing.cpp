#include "oftp/session/receipt_queueing.h"

#include "common/errors/fault_report.h"
#include "common/errors/oftp_errors.h"
#include "common/events/odette_interface.h"
#include "jobs/eerp/received_files.h"

namespace qx5 {

ReceiptQueueing::~ReceiptQueueing() {
    try {
        QueueWaiting();
    } catch (...) {
        // Its report is lost with the session; the record keeps the receipt, and the start queues it.
    }
}

void ReceiptQueueing::QueueWaiting() {
    if (!waiting_)
        return;
    const TEERPInfo receipt = std::move(*waiting_);
    waiting_.reset();
    try {
        Store(receipt, TEERPManager::Durability::KeptElsewhere);
    } catch (const std::exception& error) {
        // The file is acknowledged already: its receipt stays in the record, which queues it at its next use (before
        // any receipt goes to the partner).
        OdetteInterface().InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::EERPStore, 0,
                                        receipt.gpid);
        try {
            ReceivedFiles().LookForLostReceipts(receipt.keyCode);
        } catch (const std::exception&) {
            // A record that cannot be read is read anew at its next use, and queues its lost receipts then.
        }
    }
}

void ReceiptQueueing::Store(const TEERPInfo& receipt, TEERPManager::Durability durability) {
    EERPManager().StoreEERP(receipt.keyCode, receipt, durability, spare_.Take(EERPManager().QueueFolder()));
}

} // namespace qx5
