#include "common/trace/debug_log.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/files.h"

namespace qx5 {

using enum TSWMessageType;

DebugLog::DebugLog(std::string_view programName, bool forced)
    : storedPath_(Format("$LOG$\\swdebug-%s.log", programName)), forced_(forced) {
    messages_ = SysWatch().RegisterHookProc(
        "*", TSWMessageTypes::AllExcept({smtProgressInit, smtProgress, smtProgressTo, smtProgressMax}),
        [this](const TSWMessageData& message) { Write(message); });
    setting_ = Settings().SetItemChanged(kSysWatchDebug.path,
                                         [this](const SettingValue&) { Switch(Settings().Get(kSysWatchDebug)); });
    Switch(Settings().Get(kSysWatchDebug));
}

Path DebugLog::FileName() const {
    return DirMan().Decode(storedPath_);
}

void DebugLog::Switch(bool on) {
    const std::lock_guard lock(mutex_);
    SysWatch().SetMLevel(on || forced_ ? kDetail : 0);
    file_.reset();
}

void DebugLog::Write(const TSWMessageData& message) {
    if (SysWatch().MLevel() == 0)
        return;
    // Further lines are indented, so that text from a peer cannot pass for an entry.
    const std::string line =
        Format("%s.%03d [%s] %s [%s] %s", DateTimeToStrFmt("YYYY-MM-DD hh:mm:ss", message.time),
               message.time.Parts().millisecond, smtToString(message.messageType), message.sender,
               IDChainToString(message.gpid), JoinStrings(SplitLines(message.FullText()), "\r\n    "));
    const std::lock_guard lock(mutex_);
    if (!file_) {
        ForceDirectories(FileName().parent_path());
        file_.emplace(FileName(), FileMode::Append, FileRights::OwnerOnly);
    }
    file_->WriteLn(line);
}

} // namespace qx5
