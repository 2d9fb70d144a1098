#include "restarter/running_programs.h"

#include "common/folders/dir_manager.h"
#include "platform/format.h"
#include "platform/system/process.h"
#include "platform/system/single_instance.h"
#include "platform/text_match.h"

#include <algorithm>
#include <array>

namespace qx5 {
namespace {

// The main program's lock, one for each data root; it holds it as long as it runs, desktop or service.
constexpr std::string_view kMainProgramLock = "$DATA$\\.qx5.lock";

bool IsServiceSwitch(std::string_view argument) {
    return (argument.starts_with('-') || argument.starts_with('/')) && SameText(argument.substr(1), "WinSrvc");
}

struct Companion {
    std::string_view program;
    const char* caption;
};

constexpr std::array kCompanions = {
    Companion{"varnwick", TrNoop("!QX5 Protocol Analyser (%s)")},
    Companion{"dravik", TrNoop("Dravik (%s)")},
    Companion{"updateqx", TrNoop("!QX5 Software Updater (%s)")},
};

} // namespace

std::optional<int> RunningPrograms::MainProgramId() const {
    const std::optional<int> holder = LockFile::Holder(DirMan().Decode(kMainProgramLock));
    if (holder && *holder > 0 && IsProcessRunning(*holder))
        return holder;
    return std::nullopt;
}

MainProgramState RunningPrograms::IsMainProgramRunning() const {
    const std::optional<int> holder = LockFile::Holder(DirMan().Decode(kMainProgramLock));
    if (!holder)
        return MainProgramState::None;
    const auto arguments = ProcessCommandLine(*holder);
    if (arguments && std::ranges::any_of(*arguments, IsServiceSwitch))
        return MainProgramState::Service;
    return MainProgramState::Desktop;
}

std::optional<std::string> RunningPrograms::CloseRunningPrograms() const {
    std::string lines;
    for (const Companion& companion : kCompanions)
        if (IsProgramRunning(companion.program))
            lines += Format(Tr(companion.caption), companion.program) + "\r\n";
    std::string text;
    if (!lines.empty())
        text = Tr("Please close the following applications to continue:") + "\r\n" + lines;
    // An instance with a data root of its own has nothing to do with the service.
    if (!DirMan().BasePath() && service_.IsRunning()) {
        text += Tr("!QX5 Windows Service still running.");
        if (lines.empty())
            text += " " + Tr("Please stop the service to continue.");
    }
    return text.empty() ? std::nullopt : std::optional(text);
}

} // namespace qx5
