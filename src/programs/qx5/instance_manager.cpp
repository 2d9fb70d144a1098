/*
 * Decides what a start of the program becomes: a side task that ends at once, a message to the
 * instance that already holds the data root, or the instance itself. InitInstance tries the side
 * tasks first and then the lock file; only the holder of the lock opens the local socket on which
 * later starts are answered. Release undoes this in reverse and may bring the service back. Work
 * that needs raised rights goes through a second process of the same program, recognised by its
 * switch.
 */
#include "programs/qx5/instance_manager.h"

#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/startup/companion.h"
#include "common/startup/program_help.h"
#include "foundation/numbers.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/main_loop.h"
#include "platform/services.h"
#include "platform/system_info.h"
#include "platform/text_match.h"
#include "programs/qx5/start_counter.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TModalResult;

constexpr std::string_view kLockFile = kMainInstanceLock;
// Lies in the data root, so instances on different roots do not hear each other.
constexpr std::string_view kSocketFile = "$DATA$\\.qx5.socket";

// How the running instance answers a second start.
constexpr std::string_view kServiceInstance = "service";
// TakeDataRoot does not compare with this one: an answer other than "service" is treated as a
// running desktop instance.
constexpr std::string_view kDesktopInstance = "desktop";

// The exit codes of an elevated task.
constexpr int kNoRaisedRights = 5;
// Stands for an exception on the way to or inside the task; its text goes to the log only.
constexpr int kTaskFailed = 31;
// The rights are there but OnElevated is empty, as in a run without a window, where main does not
// set it.
constexpr int kNoTask = 127;

// "-WinSrvc" and "/WinSrvc" match, a bare "WinSrvc" does not. The prefix test must come first:
// substr(1) throws on an empty argument.
bool IsSwitch(std::string_view argument, std::string_view name) {
    return (argument.starts_with('-') || argument.starts_with('/')) && SameText(argument.substr(1), name);
}

/// `program` with what it needs to find this instance's data, also as another user.
CommandLine ForThisDataRoot(const Path& program, const CommandLine& arguments) {
    CommandLine command{program, "-basepath", DirMan().DataRoot()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

/// `failure` names what could not be started, when it cannot.
/// `apart`: the program is not installed with this one, and the text says what starting it needs.
int StartCompanion(std::string_view name, const CommandLine& arguments, const char* failure,
                   const char* apart = nullptr) {
    const CommandLine command = CompanionCommand(name, arguments);
    try {
        const Process started(command);
        // Success means that the program could be started, not that it did its work.
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        // The hint on how to install is given only if the file is really absent; a program that is
        // there but fails to start shows the system's own error.
        const bool missing = apart && !FileExists(command.front());
        MyWin().ShowError(Format("%s \"%s\"", Tr(failure), command.front()),
                          missing ? Format(Tr(apart), command.front()) : std::string(error.what()));
        return EXIT_FAILURE;
    }
}

// Any result other than `yes` counts as a refusal, also one that is neither of the two buttons.
bool Ask(std::string title, std::string text, TModalResult yes, TModalResult no) {
    return MyWin().MessageDialog({std::move(title), std::move(text), {}, {yes, no}, TMsgDlgType::mtConfirmation}) ==
           yes;
}

} // namespace

bool TInstanceManager::HasSwitch(std::string_view name) const {
    return std::ranges::any_of(arguments_, [&](const std::string& argument) { return IsSwitch(argument, name); });
}

// For "s:800x600" the x is at index 5, so substr(2, 3) gives 800 and substr(6) gives 600. The
// prefix puts the x at index 2 or later, so x - 2 cannot wrap around. A part that is no number
// becomes -1, as do both when no argument fits; the first that fits wins.
WindowSize TInstanceManager::GetWindowSize() const {
    for (const std::string_view argument : arguments_) {
        const std::size_t x = argument.find('x');
        if (argument.starts_with("s:") && x != std::string_view::npos)
            return {StrToIntDef(argument.substr(2, x - 2), -1), StrToIntDef(argument.substr(x + 1), -1)};
    }
    return {};
}

// Side tasks come before the lock, so they also work beside a running instance. The socket is
// opened only once the lock is held, and only such a start is counted.
std::optional<int> TInstanceManager::InitInstance() {
    if (const auto exitCode = RunSideTask())
        return exitCode;
    if (const auto exitCode = TakeDataRoot())
        return exitCode;
    server_.emplace(DirMan().Decode(kSocketFile), [this](const std::string& argument) { return Answer(argument); });
    CountStart();
    return std::nullopt;
}

/// The switches that make a start do one thing and end.
std::optional<int> TInstanceManager::RunSideTask() const {
    if (HasSwitch("RunVarnwick") && !display_) {
        // The analyser would say so itself, after this start had ended as if it had done its work.
        std::fputs((AnalyserNeedsDisplay() + "\n").c_str(), stderr);
        return kExitUsage;
    }
    if (HasSwitch("RunVarnwick"))
        return StartCompanion("varnwick", {"-loaddefault"}, TrNoop("Error starting the protocol analyser."));
    if (HasSwitch("RunDravik"))
        return StartCompanion("dravik", {}, TrNoop("Error starting Dravik."),
                              TrNoop("Dravik, the conversion manager, is a program of its own that is not installed "
                                     "with !QX5. Put it at \"%s\" to start it this way."));
    if (HasSwitch(RunElevatedTaskSwitch))
        return RunElevatedTask();
    // Where the unit is not installed this falls through, and the program starts as if the switch
    // were absent.
    if (GetRestartedToStartService() && !GetStartedByService() && service_.IsInstalled())
        return StartService() ? EXIT_SUCCESS : EXIT_FAILURE;
    return std::nullopt;
}

// The lock decides who is the instance; the socket only tells what kind holds it. A service under
// the service manager can be stopped and replaced, one in the foreground cannot, and a desktop
// instance keeps the root. With no answer the lock is tried for a while longer before giving up.
std::optional<int> TInstanceManager::TakeDataRoot() {
    DirMan().MakeFolder("$DATA$");
    if ((lock_ = LockFile::TryLock(DirMan().Decode(kLockFile))))
        return std::nullopt;

    // The holder passes this argument to its trigger handlers, which is how a second start brings
    // the running window to the front.
    const auto answer = SendLocalRequest(DirMan().Decode(kSocketFile), arguments_.empty() ? "" : arguments_.front());
    if (answer == kServiceInstance && !GetStartedByService() && service_.IsRunning())
        return TakeOverFromService() ? std::nullopt : std::optional(EXIT_FAILURE);
    if (answer == kServiceInstance && !GetStartedByService()) {
        // A service run in the foreground, where no systemd runs: only its own terminal can stop it.
        const std::string text =
            Format(Tr("The !QX5 service instance runs on \"%s\" without systemd, so it cannot be stopped from here. "
                      "Stop it in its terminal (Ctrl+C, or SIGTERM to its process), then start the window again. The "
                      "operator's guide (docs/operator.md) says how the window and the service share a data root."),
                   DirMan().DataRoot());
        SysWatch().Error(text);
        MyWin().MessageDialog({Tr("Running instance found"), text, {}, {mrClose}, TMsgDlgType::mtError});
        return EXIT_FAILURE;
    }
    if (answer) {
        SysWatch().Warning(Format(Tr("!QX5 is already running on \"%s\"."), DirMan().DataRoot()));
        // For an operator the running instance has taken over the request, which is a success; a
        // service start that finds the root taken has failed.
        return GetStartedByService() ? EXIT_FAILURE : EXIT_SUCCESS;
    }
    // An instance that does not answer may be about to end.
    if (WaitForLock())
        return std::nullopt;
    MyWin().MessageDialog({Tr("Running instance found"),
                           Tr("An instance of !QX5 is running in another user's session. Multiple simulateous "
                              "instances of !QX5 are not allowed. Close the other instance to run !QX5 using this "
                              "users account."),
                           {},
                           {mrClose},
                           TMsgDlgType::mtError});
    return EXIT_FAILURE;
}

bool TInstanceManager::TakeOverFromService() {
    if (!Ask(Tr("Stop !QX5 Service Instance?"),
             Tr("The !QX5 service instance started by Windows Service has to be stopped in order to run !QX5. The "
                "service instance will resume automatically when closing !QX5."),
             mrOk, mrCancel))
        return false;
    try {
        service_.SetState(ServiceState::Stopped);
    } catch (const std::exception& error) {
        // Only a user whom the system lets control the unit may stop it, which a service account seldom is.
        MyWin().ShowError(Tr("Error stopping !QX5 Windows Service!"), FaultText(error));
        return false;
    }
    // Set before the wait, so that Release starts the service again even when the operator gives
    // up waiting below.
    stoppedService_ = true;
    // Each round lasts about ten seconds before the question comes, and a yes begins another.
    while (!WaitForLock())
        if (!Ask(Tr("!QX5 Service Instance still running."),
                 Tr("The !QX5 service instance is still running. Do you want to keep waiting for it to shut down?"),
                 mrYes, mrCancel))
            return false;
    return true;
}

// Tries up to 100 times at 100 ms, about ten seconds, and blocks the calling thread meanwhile. A
// lock that is gained stays in lock_.
bool TInstanceManager::WaitForLock() {
    for (int attempt = 0; attempt < 100 && !lock_; ++attempt) {
        std::this_thread::sleep_for(100ms);
        lock_ = LockFile::TryLock(DirMan().Decode(kLockFile));
    }
    return lock_.has_value();
}

/// Runs on the server's thread.
std::string TInstanceManager::Answer(const std::string& argument) {
    // The handlers belong to the main thread, so they are posted there and the answer does not
    // wait for them. The argument is captured by value because the task may run after this call
    // has returned.
    MainThread().Post([this, argument] {
        for (const TTriggerProc& trigger : triggers_)
            trigger(argument);
    });
    return std::string(GetStartedByService() ? kServiceInstance : kDesktopInstance);
}

// Handlers run from front to back, so topOfList puts one ahead of those already there. An empty
// one is dropped, as calling it would throw.
void TInstanceManager::AddTriggerHandler(bool topOfList, TTriggerProc handler) {
    if (handler)
        triggers_.insert(topOfList ? triggers_.begin() : triggers_.end(), std::move(handler));
}

// Also reached after a side task or a refused start. Those hold no lock and, unless they stopped
// the service, leave it alone.
void TInstanceManager::Release() {
    // An instance with a data root of its own has nothing to do with the service, unless it took that root from it.
    const bool standsInForService = stoppedService_ || (lock_ && !DirMan().BasePath());
    // The server goes first, so that no later start is answered by an instance that is giving up.
    // The lock must be free before the service is started below, since the service needs it for
    // the same root. Both come after standsInForService, which reads lock_.
    server_.reset();
    lock_.reset();
    if (!standsInForService || serviceStartOverride || GetStartedByService() || !service_.IsInstalled() ||
        service_.IsRunning())
        return;
    // Whoever could stop the service is taken to be able to start it, so no question is asked.
    // Others are asked first, and the raised process then starts it through the -StartWinSrcv
    // branch of RunSideTask.
    if (stoppedService_ || IsElevated())
        StartService();
    else if (Ask(Tr("Start !QX5 Windows Service?"),
                 Tr("Starting !QX5 Windows Service requires admin privileges. Do you want to start !QX5 Windows "
                    "Service now?"),
                 mrYes, mrNo))
        RestartElevated("-StartWinSrcv");
}

bool TInstanceManager::StartService() const {
    try {
        service_.SetState(ServiceState::Running);
        return true;
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Error starting !QX5 Windows Service!"), FaultText(error));
        return false;
    }
}

bool TInstanceManager::RestartElevated(const std::string& parameter) const {
    // Keeps this start's own arguments, where RunElevated passes on only the parameters it was
    // given.
    CommandLine command = ForThisDataRoot(OwnExecutable(), arguments_);
    command.push_back(parameter);
    try {
        const Process started(Elevated(std::move(command)));
        return true;
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Error restarting !QX5 with admin privileges."), error.what());
        return false;
    }
}

// With raised rights the task is called directly. Without them the program starts itself with the
// switch added, and that process comes back here through RunElevatedTask and takes the direct way.
// An exception from starting it goes to the caller.
int TInstanceManager::RunElevated(const CommandLine& parameters, const std::function<void()>& processMessages) const {
    if (IsElevated())
        return OnElevated ? OnElevated(parameters) : kNoTask;
    CommandLine command = ForThisDataRoot(OwnExecutable(), parameters);
    command.push_back(Format("/%s", RunElevatedTaskSwitch));
    Process task(Elevated(std::move(command)));
    for (;;) {
        // The short wait lets processMessages run about every 50 ms, which keeps a window
        // responsive until the task ends.
        if (const auto exitCode = task.Wait(50ms))
            return *exitCode;
        if (processMessages)
            processMessages();
    }
}

int TInstanceManager::RunElevatedTask() const {
    // Ends the chain here: without this check, a process that was started but got no raised rights
    // would go on to start yet another one.
    if (!IsElevated())
        return kNoRaisedRights;
    CommandLine parameters = arguments_;
    // The switch only marks the process; OnElevated gets the parameters as RunElevated's caller
    // gave them, without it.
    std::erase_if(parameters, [](const std::string& argument) { return IsSwitch(argument, RunElevatedTaskSwitch); });
    try {
        return RunElevated(parameters);
    } catch (const std::exception& error) {
        SysWatch().Error(FaultText(error));
        return kTaskFailed;
    }
}

TInstanceManager& InstanceMan() {
    return Service<TInstanceManager>();
}

} // namespace qx5
