#include "restarter/restarter_machine.h"

#include "common/folders/dir_manager.h"
#include "jobs/root_move/data_root_move.h"
#include "packages/package_download.h"
#include "packages/updater_thread.h"
#include "platform/error.h"

#include "platform/files.h"
#include "platform/format.h"
#include "restarter/stores_with_paths.h"
#include "restarter/update_package.h"
#include <cerrno>

namespace qx5 {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kProduct = "!QX5";
constexpr int kKillWaitSeconds = 60;

std::string WithProduct(const char* text) {
    return Format(Tr(text), kProduct);
}

/// What the operator reads when the main program does not start, by the system's reason.
std::string StartErrorText(const std::exception& error) {
    const auto* failed = dynamic_cast<const EOSError*>(&error);
    switch (failed ? failed->Code() : 0) {
    case ENOENT: return Tr("The specified file was not found.");
    case ENOTDIR: return Tr("The specified path was not found.");
    case EACCES:
    case EPERM: return Tr("The operating system denied access to the specified file.");
    case ENOMEM: return Tr("There was not enough memory to complete the operation.");
    case EAGAIN: return Tr("The operating system is out of memory or resources.");
    case ENOEXEC: return Tr("The .exe file is invalid (non-Microsoft Win32 .exe or error in .exe image).");
    case ETXTBSY: return Tr("A sharing violation occurred.");
    default: return error.what();
    }
}

} // namespace

RestarterMachine::RestarterMachine(StartOptions options, IRestarterSystem& system, Events events)
    : options_(std::move(options)), system_(system), events_(std::move(events)), startTime_(system_.Now()) {
    counter_ = SysWatch().RegisterHookProc("*", {TSWMessageType::smtError, TSWMessageType::smtWarning},
                                           [errors = errors_, warnings = warnings_](const TSWMessageData& message) {
                                               ++*(message.messageType == TSWMessageType::smtError ? errors : warnings);
                                           });
    if (events_.message)
        display_ = SysWatch().RegisterHookHandle("*", {}, events_.message);
}

RestarterMachine::~RestarterMachine() {
    // The installation is never broken off: it ends before the machine does.
    if (updater_)
        updater_->Wait();
}

void RestarterMachine::Show(const Path& programFolder) {
    programFolder_ = programFolder;
    screen_.status = WithProduct(TrNoop("Waiting for %s to close..."));
    switch (options_.mode) {
    case TRestartMode::rmManual:
        screen_.caption = WithProduct(TrNoop("%s Tools"));
        screen_.page = RestarterPage::Blank;
        break;
    case TRestartMode::rmInstallUpdate:
        screen_.caption = WithProduct(TrNoop("%s Updater"));
        screen_.page = RestarterPage::Log;
        if (!system_.MainProgramPresent(programFolder_)) {
            Stop(Format(Tr("Unable to update %s. \"%s\" not found."), kProduct, "qx5"));
            screen_.closeRequested = true;
            screen_.exitCode = EXIT_FAILURE;
            return Changed();
        }
        packageFile_ =
            options_.packageFile && !options_.packageFile->empty() ? Path(*options_.packageFile) : UpdatePackageFile();
        if (FileExists(packageFile_))
            options_.dataUpdate = options_.dataUpdate || NeedsDataUpdate(packageFile_);
        else if (!options_.packageFile || options_.packageFile->empty())
            packageFile_.clear();
        break;
    case TRestartMode::rmRollback: screen_.page = RestarterPage::Versions; break;
    case TRestartMode::rmKill:
        screen_.caption = Format(Tr("%s Monitor (Process ID: %d)"), kProduct, options_.killPid);
        screen_.compact = true;
        screen_.cancel.enabled = false;
        break;
    case TRestartMode::rmRestore:
        screen_.caption = WithProduct(TrNoop("Restore %s backup"));
        screen_.page = RestarterPage::Blank;
        screen_.restore = {.visible = true, .enabled = false, .text = {}};
        break;
    case TRestartMode::rmRestart:
    case TRestartMode::rmDataUpdate:
        screen_.caption = WithProduct(TrNoop("%s Restarter"));
        screen_.compact = true;
        if (!system_.MainProgramPresent(programFolder_)) {
            Stop(Format(Tr("Unable to restart %s. \"%s\" not found."), kProduct, "qx5"));
            screen_.closeRequested = true;
            screen_.exitCode = EXIT_FAILURE;
            return Changed();
        }
        break;
    }
    state_ = kWait;
    screen_.timerOn = true;
    Changed();
}

bool RestarterMachine::CanClose() const {
    return !updater_;
}

void RestarterMachine::Step() {
    switch (state_) {
    case kWait:
        Wait();
        // A page is shown at once, not a tick later.
        if (state_ == kChoicePage || state_ == kRestorePage || state_ == kVersions)
            return Step();
        break;
    case kVersions:
        Status(Tr("Restoring a previous version replaces all program files with those of the previous version. "
                  "Configuration and data files stay unchanged. Select the version you want to restore."));
        screen_.restore = {.visible = true, .enabled = selectedVersion_.has_value(), .text = {}};
        screen_.versions = PackageManager().GetPackageHistory(*Guid::Parse(kProductPackageGuid), false);
        screen_.timerOn = false;
        break;
    case kStartInstall: StartInstall(); break;
    case kInstalling: WatchInstall(); break;
    case kStartProgram: StartProgram(); break;
    case kTerminate: TerminateHung(); break;
    case kClose:
        screen_.timerOn = false;
        screen_.closeRequested = true;
        break;
    case kRestorePage:
        Status(Tr("Select the data backup you want to restore. Restoring a data backup will overwrite any existing "
                  "files (e.g. configuration, partner data base, conversions, etc.) with the files from the selected "
                  "backup. No program files will be changed."));
        screen_.restore = {.visible = true, .enabled = false, .text = {}};
        screen_.page = RestarterPage::Restore;
        screen_.timerOn = false;
        break;
    case kChoicePage:
        Status(Tr("Select if you want to restore a !QX5 data backup or roll back your installation to a previously "
                  "installed version of !QX5."));
        screen_.page = RestarterPage::ManualSelect;
        screen_.timerOn = false;
        break;
    default: break; // 4, 5 and 11 wait for the operator
    }
    Changed();
}

void RestarterMachine::Wait() {
    const MainProgramState running = system_.MainProgram();
    if (running == MainProgramState::None) {
        // Only a program that was seen running has closed.
        Status(WithProduct(sawMainProgram_ ? TrNoop("%s closed.") : TrNoop("%s is not running.")));
        return NextAfterClosed();
    }
    sawMainProgram_ = true;
    if (options_.mode != TRestartMode::rmKill)
        return Status(WithProduct(TrNoop("Waiting for %s to close...")));
    if (running == MainProgramState::Service) {
        state_ = kClose; // the service instance is not ours to end
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(system_.Now() - startTime_).count();
    if (seconds <= kKillWaitSeconds) {
        Status(Format("%s %d", WithProduct(TrNoop("Waiting for %s to close...")), kKillWaitSeconds - seconds));
        return;
    }
    state_ = kTerminate;
    Status(Format(Tr("Terminating Process %d"), options_.killPid));
}

void RestarterMachine::NextAfterClosed() {
    switch (options_.mode) {
    case TRestartMode::rmManual: state_ = kChoicePage; break;
    case TRestartMode::rmRestart: state_ = kStartProgram; break;
    case TRestartMode::rmKill: state_ = kClose; break;
    case TRestartMode::rmInstallUpdate:
        if (NothingInTheWay())
            state_ = kStartInstall;
        break;
    case TRestartMode::rmRollback:
        if (NothingInTheWay())
            state_ = kVersions;
        break;
    case TRestartMode::rmRestore:
        if (NothingInTheWay())
            state_ = kRestorePage;
        break;
    case TRestartMode::rmDataUpdate:
        if (NothingInTheWay())
            state_ = kStartProgram;
        break;
    }
}

bool RestarterMachine::NothingInTheWay() {
    if (system_.MainProgram() != MainProgramState::None) {
        Status(WithProduct(TrNoop("Waiting for %s to close...")));
        return false;
    }
    if (const auto blocking = system_.BlockingPrograms()) {
        Status(*blocking);
        return false;
    }
    return true;
}

void RestarterMachine::TerminateHung() {
    const int pid = options_.killPid;
    screen_.cancel.enabled = true;
    if (pid <= 0)
        return;
    if (!system_.IsRunning(pid)) {
        state_ = kClose;
        return;
    }
    // Process ids are reused: only the main program that still holds this data root is ended.
    if (system_.MainProgramId() != pid)
        return Status(Format(Tr("Process %d is not %s. It is left alone; please terminate it manually if needed."), pid,
                             kProduct));
    Status(Format(Tr("Terminating %s process ( Handle: %d )"), kProduct, pid));
    if (system_.Terminate(pid)) {
        Status(WithProduct(TrNoop("%s terminated successfully.")));
        state_ = kClose;
    } else {
        Status(WithProduct(TrNoop("Terminating %s failed! Please terminate process manually.")));
    }
}

void RestarterMachine::StartInstall() {
    // The choice page leads here without the wait: the main program may have started in the meantime.
    if (!NothingInTheWay()) {
        screen_.timerOn = true;
        return;
    }
    const bool rollback = options_.mode == TRestartMode::rmRollback;
    Status(rollback ? Tr("Restoring previous version...") : Tr("Installing update..."));
    updater_ = std::make_unique<TUpdaterThread>(packageFile_,
                                                rollback ? TUpdaterMode::umRollback : TUpdaterMode::umIgnoreRestarter,
                                                SysWatch().CurrentOperation());
    screen_.cancel.enabled = false;
    state_ = kInstalling;
    updater_->Start();
}

void RestarterMachine::WatchInstall() {
    if (updater_->State() != TUpdaterThreadState::utsFinished)
        return;
    updater_->Wait();
    // The counts come from a hook on the updater's own thread, so they are complete once it has ended.
    const bool failed = updater_->Failed();
    updater_.reset();
    screen_.cancel.enabled = true;
    const bool rollback = options_.mode == TRestartMode::rmRollback;
    if (*errors_ > 0 || failed)
        return Stop(rollback ? Tr("Errors occured during restoring!") : Tr("Errors occured during update!"));
    if (*warnings_ > 0)
        return Stop(rollback ? Tr("Warnings occured during restoring.") : Tr("Warnings occured during update."));
    state_ = kStartProgram;
}

void RestarterMachine::StartProgram() {
    screen_.restore.enabled = false;
    const bool quiet = options_.mode == TRestartMode::rmInstallUpdate;
    if (!options_.dataUpdate)
        return StartMainProgram();
    if (!dataUpdater_) {
        Line(Tr("Starting data updater..."));
        if (!quiet)
            Status(Tr("Starting data updater..."));
        if (!system_.DataUpdaterPresent())
            return Stop(Tr("The data updater executable doesn't exist! Please make sure the file \"updateqx\" is in "
                           "the same folder that !QX5 is installed in."));
        dataUpdater_ = std::async(std::launch::async, [this] { return system_.RunDataUpdater(); });
        screen_.timerOn = true;
        return;
    }
    if (dataUpdater_->wait_for(0s) != std::future_status::ready)
        return;
    int exitCode = EXIT_FAILURE;
    std::string reason;
    try {
        exitCode = dataUpdater_->get();
    } catch (const std::exception& error) {
        reason = error.what();
    }
    dataUpdater_.reset();
    options_.dataUpdate = false;
    if (exitCode != EXIT_SUCCESS) {
        Line(reason.empty() ? Format(Tr("The data updater ended with exit code %d."), exitCode)
                            : Format("%s %s", Tr("Error starting the data updater!"), reason));
        return Stop(Format(Tr("The data update failed. %s is not started."), kProduct));
    }
    StartMainProgram();
}

void RestarterMachine::StartMainProgram() {
    screen_.timerOn = false;
    const std::string starting = WithProduct(TrNoop("Starting %s..."));
    Line(starting);
    if (options_.mode != TRestartMode::rmInstallUpdate)
        Status(starting);
    try {
        system_.StartMainProgram(programFolder_);
        screen_.closeRequested = true;
    } catch (const std::exception& error) {
        Status(WithProduct(TrNoop("Error starting %s")));
        Line(StartErrorText(error));
        state_ = kInstallEnded;
        screen_.cancel = {.visible = true, .enabled = true, .text = Tr("Close")};
    }
}

void RestarterMachine::Stop(const std::string& status) {
    Status(status);
    Line(status);
    state_ = kInstallEnded;
    screen_.timerOn = false;
    screen_.exitCode = EXIT_FAILURE;
    screen_.cancel = {.visible = true, .enabled = true, .text = Tr("Close")};
}

void RestarterMachine::ChooseRestore() {
    options_.mode = TRestartMode::rmRestore;
    state_ = kRestorePage;
    Step();
}

void RestarterMachine::ChooseRollback() {
    options_.mode = TRestartMode::rmRollback;
    state_ = kVersions;
    screen_.page = RestarterPage::Versions;
    Step();
}

void RestarterMachine::ChooseUpdate(const Path& package) {
    packageFile_ = package;
    options_.dataUpdate = NeedsDataUpdate(package);
    options_.mode = TRestartMode::rmInstallUpdate;
    state_ = kWait;
    screen_.page = RestarterPage::Log;
    Step();
    screen_.timerOn = true;
    Changed();
}

void RestarterMachine::SelectVersion(std::optional<std::size_t> index) {
    selectedVersion_ = index && *index < screen_.versions.size() ? index : std::nullopt;
    screen_.restore.enabled = selectedVersion_.has_value();
    Changed();
}

void RestarterMachine::RollbackToSelected() {
    if (!selectedVersion_)
        return;
    packageFile_ = screen_.versions[*selectedVersion_].fileName;
    state_ = kStartInstall;
    screen_.restore.enabled = false;
    screen_.page = RestarterPage::Log;
    screen_.timerOn = true;
    Changed();
}

void RestarterMachine::RestoreBackup(const Path& archive) {
    // The restore page waits for the operator: the main program may have started in the meantime.
    if (!NothingInTheWay())
        return Changed();
    screen_.cancel.enabled = false;
    screen_.restore.visible = false;
    screen_.page = RestarterPage::Log;
    Line(Format(Tr("Restoring data backup from file \"%s\""), archive));
    Changed();
    try {
        const int restored =
            RestoreDataBackup(archive, DirMan().Decode("$DATA$"),
                              {.line = [this](const std::string& text) { Line(text); }, .progress = events_.progress});
        FollowRestoredData();
        const std::string finished = Format(Tr("Restoring data backup finished. %d files restored"), restored);
        Line(finished);
        Status(finished);
        screen_.restore = {.visible = true, .enabled = true, .text = Tr("Start !QX5")};
        options_.mode = TRestartMode::rmRestart;
    } catch (const std::exception& error) {
        const std::string failed = Format(Tr("An error occured while restoring the data backup: %s"), error.what());
        Line(failed);
        Status(failed);
        screen_.timerOn = false;
        screen_.exitCode = EXIT_FAILURE;
        state_ = kRestoreFailed;
    }
    screen_.cancel = {.visible = true, .enabled = true, .text = Tr("Close")};
    Changed();
}

/// The restored data may come from another data root: its stored paths follow it into this one. What fails here the
/// main program tries again at its start.
void RestarterMachine::FollowRestoredData() {
    try {
        if (const std::optional<RootMove> move = FollowDataRoot(StoresWithPaths()))
            for (const std::string& line : DescribeRootMove(*move))
                Line(line);
    } catch (const std::exception& error) {
        Line(Format(Tr("The stored paths could not be checked against the data root \"%s\": %s"), DirMan().DataRoot(),
                    error.what()));
    }
}

void RestarterMachine::StartMainProgramNow() {
    if (options_.mode != TRestartMode::rmRestart)
        return;
    state_ = kStartProgram;
    Step();
}

void RestarterMachine::Line(const std::string& text) {
    if (events_.line)
        events_.line(text);
}

void RestarterMachine::Status(const std::string& text) {
    screen_.status = text;
}

void RestarterMachine::Changed() {
    if (events_.changed)
        events_.changed();
}

} // namespace qx5
