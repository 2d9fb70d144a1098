#pragma once

#include "jobs/eerp/eerp_manager.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/session/spare_hidden_file.h"

#include <functional>
#include <optional>

namespace qx5 {

/// Puts the receipts of the files that a reception books into the receipts' queue, each into the spare made for it
/// while its file came. A receipt that the record of received files has on disk already waits until our answer to the
/// file has left, so that its queue's file need not be written before. One thread.
class ReceiptQueueing {
public:
    explicit ReceiptQueueing(const L3AbstractOFTPLine& line) : line_(line) {}
    /// Queues a receipt still waiting.
    ~ReceiptQueueing();
    ReceiptQueueing(const ReceiptQueueing&) = delete;
    ReceiptQueueing& operator=(const ReceiptQueueing&) = delete;

    /// Starts making the spare for the next receipt, while the data of its file come.
    void PrepareSpare() { spare_.Prepare(EERPManager().QueueFolder()); }
    /// No file is to come in this session: the spare goes.
    void DiscardSpare() { spare_.Discard(); }

    /// Writes `receipt` into the queue now; throws when it cannot.
    void Store(const TEERPInfo& receipt, TEERPManager::Durability durability);
    /// Holds `receipt`, which the record of received files has on disk, until `QueueWaiting`.
    void Wait(TEERPInfo receipt) { waiting_ = std::move(receipt); }
    /// Whether a receipt waits to be queued.
    bool Waiting() const { return waiting_.has_value(); }
    /// Queues the receipt waiting; a failure is reported, and the record queues it again when it is next read. Before
    /// anything else of the session looks at the queue.
    void QueueWaiting();

private:
    ConnectionId Conn() const { return line_.ConnId(); }

    const L3AbstractOFTPLine& line_;
    /// In the queue's folder: the queue tracks its own changes there.
    SpareHiddenFile spare_{[](const std::function<void()>& change) { EERPManager().ChangeQueueFolder(change); }};
    std::optional<TEERPInfo> waiting_; ///< see `Waiting`
};

} // namespace qx5
