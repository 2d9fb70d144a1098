/*
 * Reads each message's identification once, in index order, and later plays the results back
 * without touching the container. `Read` ends at the first message that throws, or at message 0
 * when it has no identification; `Of` looks up the entry at the same index.
 */
#include "ediprocessing/archive_identities.h"

#include "edi/messages/message_container.h"

#include <algorithm>
#include <stdexcept>

namespace qx5 {

ArchiveIdentities ArchiveIdentities::Read(TMessageContainer& container) {
    ArchiveIdentities identities;
    identities.count_ = container.GetCount();
    // The children count only for an interchange whose first message can be identified.
    const int wanted = identities.count_ > 1 ? identities.count_ : std::min(identities.count_, 1);
    for (int i = 0; i < wanted; ++i) {
        // The entry is added before the reading, so that a failure also has its place at index
        // `i`.
        Reading& reading = identities.readings_.emplace_back();
        try {
            container.SetMsgPointer(i);
            reading.info = container.GetUniqueInfo();
        } catch (...) {
            reading.failure = std::current_exception();
            break;
        }
        if (i == 0 && !reading.info)
            break;
    }
    return identities;
}

std::optional<UniqueInfo> ArchiveIdentities::Of(int index) const {
    // With five messages and none identified at index 0, only index 0 may be asked for; 1 to 4
    // throw here.
    if (index < 0 || static_cast<std::size_t>(index) >= readings_.size())
        throw std::logic_error("the archive asked for a message whose identification was not read");
    const Reading& reading = readings_[static_cast<std::size_t>(index)];
    if (reading.failure)
        std::rethrow_exception(reading.failure);
    return reading.info;
}

} // namespace qx5
