#pragma once

#include "platform/date_time.h"

#include <map>
#include <mutex>
#include <string>

namespace qx5 {

/// Hands out time stamps that lie more than two seconds apart for each key, also across restarts. For any thread.
class TUniqueFiledate {
public:
    /// Stamps for a caller that draws several in a row: no other caller draws one until it ends.
    class Run {
    public:
        DateTime Next(std::string_view key) { return owner_.NextLocked(key); }

    private:
        friend class TUniqueFiledate;
        explicit Run(TUniqueFiledate& owner) : owner_(owner), lock_(owner.mutex_) {}

        TUniqueFiledate& owner_;
        std::unique_lock<std::mutex> lock_;
    };

    DateTime GetUniqueFileDate(std::string_view key) { return BeginRun().Next(key); }
    [[nodiscard]] Run BeginRun() { return Run(*this); }

private:
    DateTime NextLocked(std::string_view key);

    /// Around the stamps; under it only the registry file is read and written.
    std::mutex mutex_;
    std::map<std::string, DateTime> last_; ///< keeps stamps apart when the registry fails
};

TUniqueFiledate& UniqueFileDate();

} // namespace qx5
