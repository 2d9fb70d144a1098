/*
 * Builds the command line for a program beside this one and tells whether a main program already
 * works on the same data root.
 */
#include "common/startup/companion.h"

#include "common/folders/dir_manager.h"
#include "platform/format.h"
#include "platform/system/service_controller.h"
#include "platform/system/single_instance.h"

namespace qx5 {

CommandLine CompanionCommand(std::string_view name, const CommandLine& arguments) {
    CommandLine command{DirMan().Decode("$ODET$") / name};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // It goes last because TakeCommonOptions lets the last -basepath win, so this data root
    // overrides one in the arguments.
    if (DirMan().BasePath())
        command.insert(command.end(), {"-basepath", DirMan().DataRoot()});
    return command;
}

std::string AnalyserNeedsDisplay() {
    return Tr(
        "The protocol analyser is a window and needs a display: DISPLAY and WAYLAND_DISPLAY name none that can be "
        "opened.");
}

bool MainProgramRunning() {
    // A held lock settles it for any data root; the service is asked only when no base path is
    // set.
    if (LockFile::Holder(DirMan().Decode(kMainInstanceLock)))
        return true;
    // The unit runs the service on the default data root.
    return !DirMan().BasePath() && ServiceController(std::string(cServiceName)).IsRunning();
}

} // namespace qx5
