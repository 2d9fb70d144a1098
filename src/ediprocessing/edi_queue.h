#pragma once

#include "automation/auto_rule.h"
#include "common/oplog/gpid.h"
#include "foundation/item_queue.h"

namespace qx5 {

/// Where a queued file comes from.
enum class TEDIPartnerType {
    eptOdette,      ///< a transport, or the folder browser
    eptEPS,         ///< a partner script
    eptExternalEDI, ///< the EDI-queue filter of an automation rule
};

/// A file that waits for the EDI processing.
struct TEDIItemData {
    Path fileName;
    TGPID fileGPID = 0;
    std::string keyCode; ///< of the partner the file came from
    TEDIPartnerType partnerType = TEDIPartnerType::eptOdette;
    TGPID jobID = 0; ///< of the transfer that received it; groups held entries
    int tries = 0;   ///< earlier attempts that could not open the file
    // Only for external EDI data:
    std::string filter;
    bool ebcdic = false;
    TProcessingOptions procOpts;
};

/// A line of "$STATE$\EDIProcessing.queue": file name, file GPID, partner, and the job's GPID or "EPS".
struct TEDIQueueItem {
    TEDIItemData data;

    /// Empty for external EDI data, which is found again by its rule's poller after a restart.
    AnsiString ToFileLine() const;
    /// None for a line that is not an entry.
    static std::optional<TEDIQueueItem> FromFileLine(AnsiView line);
};

/// The persistent queue of files for the EDI processing, with the entries that wait for their transfer to be unpacked.
/// For any thread.
class TEDIQueue {
public:
    /// Makes the folder of the file when it is missing. A damaged file is kept aside and reported.
    explicit TEDIQueue(const Path& file);

    void PutIncoming(TEDIItemData data) { queue_.Put({std::move(data)}); }
    void PutIncomingOnHold(TEDIItemData data) { queue_.PutOnHold({std::move(data)}); }
    /// Lets in the entries that a transfer received, in the order they arrived.
    void PushFromHold(TGPID jobID);
    void RemoveFromHold(TGPID fileGPID);

    /// The oldest entry stays in the queue until `RemoveOldest`, so that a crash in between loses nothing.
    std::optional<TEDIItemData> PeekIncoming() const;
    void RemoveOldest() { queue_.Get(); }
    std::size_t Count() const { return queue_.Count(); }

private:
    TPersistentQueue<TEDIQueueItem> queue_;
};

} // namespace qx5
