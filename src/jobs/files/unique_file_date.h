#pragma once

#include "platform/date_time.h"

#include <map>
#include <mutex>
#include <string>

namespace qx5 {

/// Hands out time stamps that lie more than two seconds apart for each key, also across restarts. For any thread.
class TUniqueFiledate {
public:
    DateTime GetUniqueFileDate(std::string_view key);
    /// For a caller that draws several stamps in a row.
    std::recursive_mutex& Section() { return section_; }

private:
    std::recursive_mutex section_;
    std::map<std::string, DateTime> last_; ///< keeps stamps apart when the registry fails
};

TUniqueFiledate& UniqueFileDate();

} // namespace qx5
