#pragma once

#include "common/oplog/sys_watch.h"
#include "common/subscription.h"
#include "packages/package_manager.h"
#include "restarter/backup_restore.h"
#include "restarter/running_programs.h"
#include "restarter/start_mode.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace qx5 {

class TUpdaterThread;

/// What the tools program needs of the system around it, so that its steps run in tests without other processes.
class IRestarterSystem {
public:
    virtual ~IRestarterSystem() = default;
    virtual MainProgramState MainProgram() = 0;
    /// The main program's process id on this data root, if one runs.
    virtual std::optional<int> MainProgramId() = 0;
    /// The text that names what must close first; none when nothing is in the way.
    virtual std::optional<std::string> BlockingPrograms() = 0;
    virtual bool IsRunning(int pid) = 0;
    /// Ends a hung process; false when it still runs.
    virtual bool Terminate(int pid) = 0;
    /// Whether the main program's executable lies in `folder`.
    virtual bool MainProgramPresent(const Path& folder) = 0;
    virtual bool DataUpdaterPresent() = 0;
    /// Runs the data updater to its end and gives its exit code. Throws when it cannot be started.
    virtual int RunDataUpdater() = 0;
    /// Throws with the reason when the main program cannot be started.
    virtual void StartMainProgram(const Path& folder) = 0;
    virtual std::chrono::steady_clock::time_point Now() = 0;
};

/// The real system: the data root's lock, /proc, systemd and the programs beside this one.
std::unique_ptr<IRestarterSystem> MakeRestarterSystem();

/// The pages of the tools program's window.
enum class RestarterPage { Log, Versions, Restore, Blank, ManualSelect };

struct RestarterButton {
    bool visible = true;
    bool enabled = true;
    std::string text;
};

/// What the window shows; the machine changes it, the window draws it after every step.
struct RestarterScreen {
    std::string caption;
    std::string status;
    RestarterPage page = RestarterPage::Blank;
    bool compact = false;
    RestarterButton restore{.visible = false, .enabled = true, .text = {}};
    RestarterButton cancel;
    bool timerOn = false;
    bool closeRequested = false;
    int exitCode = 0;
    std::vector<TPackageInfo> versions;
};

/// The work of the tools program: waiting for the main program to close, restoring a backup, installing or rolling
/// back a package, ending a hung main program and starting it again. A 500 ms timer calls `Step`; the buttons call
/// the other methods. Main thread only; it needs no window.
class RestarterMachine {
public:
    struct Events {
        std::function<void(const std::string&)> line;
        std::function<void(std::uint64_t total, std::uint64_t processed)> progress;
        std::function<void()> changed;
        /// Every message of the operation log, on the main thread, for the window's log.
        std::function<void(const TSWMessageData&)> message;
    };

    RestarterMachine(StartOptions options, IRestarterSystem& system, Events events);
    ~RestarterMachine();

    /// The window's first show: caption, page and buttons for the start mode; the timer starts.
    void Show(const Path& programFolder);
    /// One tick of the timer.
    void Step();
    int State() const { return state_; }
    TRestartMode Mode() const { return options_.mode; }
    const StartOptions& Options() const { return options_; }
    const RestarterScreen& Screen() const { return screen_; }
    /// Closing is refused while a package is being installed.
    bool CanClose() const;

    // The buttons.
    void ChooseRestore();
    void ChooseRollback();
    void ChooseUpdate(const Path& package);
    void SelectVersion(std::optional<std::size_t> index);
    void RollbackToSelected();
    /// Restores `archive`, after checking again that nothing uses the data.
    void RestoreBackup(const Path& archive);
    void StartMainProgramNow();

private:
    enum : int {
        kWait = 0,
        kVersions = 1,
        kStartInstall = 2,
        kInstalling = 3,
        kIdle = 4,
        kInstallEnded = 5,
        kStartProgram = 6,
        kTerminate = 7,
        kClose = 8,
        kRestorePage = 9,
        kChoicePage = 10,
        kRestoreFailed = 11,
    };

    void Wait();
    void NextAfterClosed();
    void TerminateHung();
    void StartInstall();
    void WatchInstall();
    void StartProgram();
    void StartMainProgram();
    void Stop(const std::string& status);
    bool NothingInTheWay();
    void FollowRestoredData();
    void Line(const std::string& text);
    void Status(const std::string& text);
    void Changed();

    StartOptions options_;
    IRestarterSystem& system_;
    Events events_;
    RestarterScreen screen_;
    int state_ = kWait;
    Path programFolder_;
    Path packageFile_;
    std::chrono::steady_clock::time_point startTime_;
    bool sawMainProgram_ = false; ///< the main program ran at some step of the wait
    std::optional<std::size_t> selectedVersion_;
    std::unique_ptr<TUpdaterThread> updater_;
    std::shared_ptr<std::atomic<int>> errors_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> warnings_ = std::make_shared<std::atomic<int>>(0);
    std::optional<std::future<int>> dataUpdater_;
    Subscription counter_;
    Subscription display_;
};

} // namespace qx5
