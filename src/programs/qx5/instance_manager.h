#pragma once

#include "common/startup/companion.h"
#include "platform/system/process.h"
#include "platform/system/service_controller.h"
#include "platform/system/single_instance.h"

#include <deque>
#include <functional>
#include <optional>

namespace qx5 {

/// Marks a start that runs one task with raised rights, and ends.
inline constexpr std::string_view RunElevatedTaskSwitch = "7C1E5A90D3B84F62A5C7E0194B6D28F3";

struct WindowSize {
    int width = -1;
    int height = -1;
};

/// Keeps it to one instance for each data root, reads the command line, and hands the work over between the service
/// and an operator's own start. Main thread only.
class TInstanceManager {
public:
    /// Gets the first argument of a second start.
    using TTriggerProc = std::function<void(const std::string& argument)>;
    using TElevatedProc = std::function<int(const CommandLine& parameters)>;

    /// `arguments` are those that the core services have left; `display` says whether windows can be shown.
    explicit TInstanceManager(CommandLine arguments, bool display = true)
        : arguments_(std::move(arguments)), display_(display) {}

    /// None when this start is the instance now; otherwise its work is done, and this is its exit code.
    std::optional<int> InitInstance();
    /// Gives up the data root, and lets the service take over again. The last thing that the program does.
    void Release();

    void AddTriggerHandler(bool topOfList, TTriggerProc handler);

    bool GetStartedByService() const { return HasSwitch("WinSrvc"); }
    bool GetRestartedToStartService() const { return HasSwitch("StartWinSrcv"); }
    bool GetManualMode() const { return HasSwitch("manualmode"); }
    WindowSize GetWindowSize() const;
    const ServiceController& Service() const { return service_; }

    /// Starts this program again with raised rights and one more argument. False, after an error box, when that fails.
    bool RestartElevated(const std::string& parameter) const;
    /// Runs `OnElevated` with raised rights and gives its exit code. `processMessages` is called while it waits.
    int RunElevated(const CommandLine& parameters, const std::function<void()>& processMessages = {}) const;

    TElevatedProc OnElevated;
    /// Set by whoever ends the program for a purpose of their own: the service is not started afterwards.
    bool serviceStartOverride = false;

private:
    bool HasSwitch(std::string_view name) const;
    std::optional<int> RunSideTask() const;
    int RunElevatedTask() const;
    bool StartService() const;
    std::optional<int> TakeDataRoot();
    bool TakeOverFromService();
    bool WaitForLock();
    std::string Answer(const std::string& argument);

    const CommandLine arguments_;
    const bool display_;
    const ServiceController service_{std::string(cServiceName)};
    bool stoppedService_ = false;
    std::deque<TTriggerProc> triggers_;
    std::optional<LockFile> lock_;
    std::optional<LocalServer> server_;
};

TInstanceManager& InstanceMan();

} // namespace qx5
