#pragma once

#include "common/oplog/message_data.h"
#include "common/subscription.h"

#include <string>
#include <vector>

namespace qx5 {

/// The id of the operation in which every message action of the EDI page runs.
inline constexpr std::string_view kEdiUserOperation = "EDIUser";

/// Collects what the page's message actions log, and shows it in one box when the action ends: an error box listing
/// the errors (newest first), a warning box, or an information box with the action's end text.
class UserOperationResults {
public:
    /// Listens below "BASE|EDIUser|" from now on; main thread.
    void Listen();
    void Stop() { hook_ = {}; }

    /// Counts nothing of what was logged so far.
    void Forget() { Reset(); }

    /// One message of the operation log, as the hook delivers it.
    void Take(const TSWMessageData& message);

private:
    void Reset();
    void ShowResult(const std::string& endText);

    Subscription hook_;
    int hints_ = 0;
    int warnings_ = 0;
    int errors_ = 0;
    std::vector<std::string> userMsgs_; ///< newest first
};

} // namespace qx5
