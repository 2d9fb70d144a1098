#include "common/trace/multicontroller_debug.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"

namespace qx5 {
namespace {

void Report(const Exception& error) {
    SysWatch().Warning(Format(TrCommon("The trace could not be written: %s"), error.what()));
}

} // namespace

void TMulticontrollerDebug::SetActive(bool on) {
    try {
        const std::lock_guard lock(mutex_);
        file_.reset();
        if (on)
            file_.emplace(DirMan().MakeFolder("$LOG$") / "DebugController.txt", FileMode::Append);
    } catch (const Exception& error) {
        Report(error);
    }
}

void TMulticontrollerDebug::WriteStatus(std::string_view header, int controller, std::string_view details) {
    try {
        const std::lock_guard lock(mutex_);
        if (file_)
            file_->WriteLn(TrimRight(Format("[%s] %s Controller %d %s", DateTimeToStrFmt("YYYY-MM-DD hh:mm:ss", Now()),
                                            header, controller, details)));
    } catch (const Exception& error) {
        SetActive(false);
        Report(error);
    }
}

} // namespace qx5
