#include "common/folders/dir_manager.h"
#include "common/startup/companion.h"
#include "platform/files.h"
#include "platform/format.h"
#include "restarter/restarter_machine.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;

/// The programs beside this one, and the main program's lock on the data root.
class RealSystem final : public IRestarterSystem {
public:
    MainProgramState MainProgram() override { return programs_.IsMainProgramRunning(); }
    std::optional<int> MainProgramId() override { return programs_.MainProgramId(); }
    std::optional<std::string> BlockingPrograms() override { return programs_.CloseRunningPrograms(); }
    bool IsRunning(int pid) override { return IsProcessRunning(pid); }
    bool Terminate(int pid) override {
        // An orderly stop first; a main program that hangs does not answer it.
        return TerminateProcess(pid, 5s) || KillProcess(pid, 5s);
    }
    bool MainProgramPresent(const Path& folder) override { return FileExists(folder / "qx5"); }
    bool DataUpdaterPresent() override { return FileExists(DirMan().Decode("$ODET$") / "updateqx"); }
    int RunDataUpdater() override {
        Process updater(CompanionCommand("updateqx", {"AUTOUPDATE"}), {.workingFolder = DirMan().Decode("$ODET$")});
        return updater.Wait().value_or(EXIT_FAILURE);
    }
    void StartMainProgram(const Path& folder) override {
        CommandLine command = CompanionCommand("qx5", {});
        command.front() = folder / "qx5";
        const Process started(command, {.workingFolder = folder});
    }
    std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

private:
    RunningPrograms programs_;
};

} // namespace

std::unique_ptr<IRestarterSystem> MakeRestarterSystem() {
    return std::make_unique<RealSystem>();
}

} // namespace qx5
