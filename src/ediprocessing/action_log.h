#pragma once

#include "common/oplog/message_data.h"
#include "common/subscription.h"
#include "platform/ansi_string.h"
#include "platform/path.h"

#include <map>
#include <mutex>
#include <vector>

namespace qx5 {

/// "$LOG$\action.log": a line for each file that the EDI processing handled, with what was done with it:
/// `00000000000000FF,source=a.edi,Print=success`. It listens to the operation log for the operations below "EDI".
class TSysWatchActionLog {
public:
    /// Loads the file, and begins to listen.
    explicit TSysWatchActionLog(Path file);
    ~TSysWatchActionLog();
    TSysWatchActionLog(const TSysWatchActionLog&) = delete;
    TSysWatchActionLog& operator=(const TSysWatchActionLog&) = delete;

    void SWHookProc(const TSWMessageData& message);
    /// Durably, the whole file.
    void SaveLog();

private:
    static AnsiString KeyOf(TGPID gpid);

    Path logFName_;
    std::mutex mutex_;
    std::vector<AnsiString> logFile_;
    std::map<AnsiString, std::size_t> indexLst_; ///< the first line of each key
    Subscription hook_;
};

} // namespace qx5
