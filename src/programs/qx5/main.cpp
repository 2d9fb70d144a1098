#include "common/dialogs/my_windows.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/product/version.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/startup/program_help.h"
#include "common/startup/register_common.h"
#include "foundation/timer.h"
#include "gui/main/main_window.h"
#include "gui/packages/package_install_dialog.h"
#include "gui/print/windowless_qt.h"
#include "gui/register_gui.h"
#include "gui/widgets/qt_dialog_back.h"
#include "gui/widgets/qt_main_loop.h"
#include "gui/widgets/toolkit_language.h"
#include "gui/widgets/window_application.h"
#include "jobs/root_move/data_root_move.h"
#include "packages/register.h"
#include "platform/format_settings.h"
#include "platform/system/allocator.h"
#include "platform/system/signals.h"
#include "programs/qx5/data_folders.h"
#include "programs/qx5/instance_manager.h"
#include "programs/qx5/wiring.h"
#include "restarter/stores_with_paths.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qx5 {
namespace {

void PrintLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
}

/// Warnings and errors also go to standard error: the operator's terminal, or the service's journal.
Subscription EchoProblems() {
    return SysWatch().RegisterHookProc(
        "*", {TSWMessageType::smtWarning, TSWMessageType::smtError}, [](const TSWMessageData& message) {
            PrintLine(Format("%s [%s] %s", smtToString(message.messageType), message.sender, message.msgText));
        });
}

/// What an update from the About box needs of this program.
class ProgramUpdateHost final : public IProgramUpdateHost {
public:
    int RunElevatedUpdate() override {
        return InstanceMan().RunElevated({}, [] { QApplication::processEvents(); });
    }
    void SetServiceStartOverride() override { InstanceMan().serviceStartOverride = true; }
    bool ServiceRunning() override { return InstanceMan().Service().IsRunning(); }
    void StopService() override { InstanceMan().Service().SetState(ServiceState::Stopped); }
    CommandLine RestarterCommand(const CommandLine& arguments) override {
        return CompanionCommand("qxrestarter", arguments);
    }
};

/// The elevated task of an update: the restarter package brought up to date, and the update handed to the tools
/// program. It runs before any engine, so it brings the package store along.
int InstallUpdateElevated(const CommandLine& parameters) {
    Services packages;
    RegisterPackages(packages);
    return TfmPackageInstallDialog::InstallUpdate(parameters) == static_cast<int>(TModalResult::mrOk)
               ? kUpdateHandedOver
               : EXIT_FAILURE;
}

/// A task of the main thread or a timer that failed is dropped; the next one runs as usual.
void LogUnhandled(const std::exception& error) {
    LogFault(error, Format("%s %s", Format(Tr("Fatal error: [%s] %s"), GradeTag(error), error.what()),
                           Tr("The task was dropped; the program goes on.")));
}

/// The window, while the program has one. It is made before the engine starts, which it follows through the stages of
/// the start, and goes after the engine has stopped.
class Screens {
public:
    Screens() {
        RegisterOptionSheets(sheets_, std::string(cServiceName));
        window_.emplace(sheets_, HostedPages());
        *self_ = &*window_;
        window_->RegisterStartup();
        const WindowSize size = InstanceMan().GetWindowSize();
        window_->SetStartSize(size.width, size.height, InstanceMan().GetManualMode());
        window_->ShowSplash();
        // A second start on this data root hands over to this one, whose window comes to the front. The instance
        // manager outlives the window, so the handler holds it only weakly.
        InstanceMan().AddTriggerHandler(true, [alive = std::weak_ptr<MainWindow*>(self_)](const std::string&) {
            if (const auto window = alive.lock())
                (*window)->BringToFront();
        });
    }

private:
    OptionSheets sheets_;
    std::optional<MainWindow> window_;
    std::shared_ptr<MainWindow*> self_ = std::make_shared<MainWindow*>(nullptr);
};

/// Data restored or copied from another data root must not go on working in that root's folders. The stored paths
/// are moved before anything reads them; the operator reads which in the start's protocol.
void FollowTheData() {
    std::vector<std::string> lines;
    try {
        if (const std::optional<RootMove> move = FollowDataRoot(StoresWithPaths()))
            lines = DescribeRootMove(*move);
    } catch (const std::exception& error) {
        lines = {Format(Tr("The stored paths could not be checked against the data root \"%s\": %s"),
                        DirMan().DataRoot(), error.what())};
    }
    if (lines.empty())
        return;
    OdetteInit().RegisterInitProc("DATAROOT", TZazadiZAInitState::oisBeforeRegLoaded, StartAndStop([lines] {
                                      for (const std::string& line : lines)
                                          SysWatch().Warning(line);
                                  }));
}

int RunEngine(bool withWindow) {
    InstallCrashReport(DirMan().Decode("$DATA$\\Log\\BugReport.txt"),
                       Format("%s %s", kProductName, ProductVersion().ToString()));
    MainThread().SetExceptionHandler(LogUnhandled);
    Service<TimerThread>().SetExceptionHandler(LogUnhandled);
    const StopSignals signals([] { MainThread().Quit(EXIT_SUCCESS); });
    InstallShippedData(ShippedFolder());
    FollowTheData();

    Services engine;
    RegisterEngine(engine);
    RegisterPartnerEditPages(engine, InstanceMan().GetManualMode());
    RegisterPrintDialogs(engine);
    std::optional<Screens> screens;
    if (withWindow && !InstanceMan().GetStartedByService())
        screens.emplace();
    EngineHost host(EngineListeners());
    const bool started = host.Start();
    // The screens were built before the transports registered their partner tables at start: list them now.
    if (started && screens)
        SysWatch().SignalEvent("UpdatePartnerList");
    if (started && !screens && !InstanceMan().GetStartedByService())
        PrintLine(
            Format(Tr("%s runs without a window on \"%s\". Ctrl+C stops it."), kProductName, DirMan().DataRoot()));
    int exitCode = EXIT_FAILURE;
    if (started)
        exitCode = screens ? QtMainLoop().Run() : MainThread().Run();
    host.Stop();
    // Also when the start failed later, from the main loop.
    return OdetteInit().DamagedStateFile() ? kExitDamagedState : exitCode;
}

int Run(CommandLine arguments, bool withWindow) {
    Services core;
    RegisterCommon(core, TakeCommonOptions(arguments));
    // The language holds from here on, for every text and box of the run.
    BindCatalogues(ShippedFolder() / "locale");
    SetMessageLanguage(Settings().Get(kLanguage));
    SetFormatLanguage(Settings().Get(kLanguage));
    if (withWindow)
        SetToolkitLanguage(Settings().Get(kLanguage));
    const Subscription echo = EchoProblems();
    // A program with a window asks its questions there, also those before the window opens (a service that holds
    // the data root) and after it has closed (whether to start the service again).
    if (withWindow)
        MyWin().SetBack(std::make_shared<QtDialogBack>());
    TInstanceManager& instance = core.Add<TInstanceManager>(std::move(arguments), withWindow);
    core.AtEnd([&] { instance.Release(); });
    if (withWindow)
        instance.OnElevated = InstallUpdateElevated;
    core.Adopt<IProgramUpdateHost>(std::make_unique<ProgramUpdateHost>());
    const std::optional<int> exitCode = instance.InitInstance();
    return exitCode ? *exitCode : RunEngine(withWindow);
}

} // namespace
} // namespace qx5

namespace {

const qx5::ProgramHelp kHelp{
    .name = "qx5",
    .title = "the !QX5 gateway for OFTP, AS2, SFTP, FTP, mail and EDI",
    .usage = "[OPTION]... [s:WIDTHxHEIGHT]",
    .purpose = "Starts the gateway on its data root: with a window where there is a display, else without one (Ctrl+C "
               "or SIGTERM stops it in order). A second start on the same data root brings the running window to "
               "the front and ends.",
    .options = {{"-WinSrvc", "run as the service, without a window and without questions, as the systemd unit "
                             "QX5Serv does; systemd is told when the start is complete"},
                {"-StartWinSrcv", "start the service QX5Serv and end, where its unit is installed; elsewhere the "
                                  "program starts as without it"},
                {"-manualmode",
                 "open the main window 1030 by 800 pixels and the dialogs at their first sizes, and keep no "
                 "window positions"},
                {"-RunVarnwick",
                 "start the protocol analyser varnwick on the transfer protocol and end (needs a display)"},
                {"-RunDravik", "start the conversion manager dravik and end. Dravik is a program of its own, not "
                               "installed with !QX5: this needs it beside qx5, as bin/dravik"},
                {"s:WIDTHxHEIGHT", "open the window WIDTH by HEIGHT pixels large"}},
    .notes = "Options with \"/\" in front of their name in place of \"-\" (/WinSrvc) mean the same. With a window, "
             "Qt's own options (-platform, -style ...) are taken too. The environment variable QX5_LISTEN_ADDRESS "
             "narrows every listener to one IPv4 address. Exit codes: 0 stopped in order, 1 failed, 2 an unknown "
             "option or one without its value, 78 a damaged state file that the start cannot do without.",
};

constexpr qx5::OptionSpelling kSwitches[] = {{"WinSrvc"},     {"StartWinSrcv"}, {"manualmode"},
                                             {"RunVarnwick"}, {"RunDravik"},    {qx5::RunElevatedTaskSwitch}};

/// An elevated task passes on what follows its switch as its parameters, which are the task's to read.
bool IsElevatedTask(const qx5::CommandLine& arguments) {
    return std::ranges::any_of(arguments, [](const std::string& argument) {
        return argument.size() > 1 && (argument[0] == '-' || argument[0] == '/') &&
               strcasecmp(argument.c_str() + 1, std::string(qx5::RunElevatedTaskSwitch).c_str()) == 0;
    });
}

bool IsServiceSwitch(const char* argument) {
    return (argument[0] == '-' || argument[0] == '/') && strcasecmp(argument + 1, "WinSrvc") == 0;
}

/// A window needs a display; without one the program runs as it does for the service.
bool WantsWindow(int argc, char** argv) {
    return std::none_of(argv + 1, argv + argc, IsServiceSwitch) && qx5::DisplayPresent(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    const qx5::CommandLine arguments(argv + 1, argv + argc);
    if (const auto answered = qx5::AnswerHelpOrVersion(kHelp, arguments))
        return *answered;
    if (!IsElevatedTask(arguments)) {
        if (const auto unknown = qx5::FirstUnknownOption(
                arguments, {qx5::CommonOptionSpellings(), qx5::ToolkitOptionSpellings(), kSwitches}))
            return qx5::ReportUnknownOption(kHelp.name, *unknown);
        if (const auto bare =
                qx5::OptionWithoutValue(arguments, {qx5::CommonOptionSpellings(), qx5::ToolkitOptionSpellings()}))
            return qx5::ReportMissingValue(kHelp.name, *bare);
    }
    qx5::BoundAllocatorArenas();
    // Qt's application object comes first, on this thread and for the whole run: whatever prints later uses it, and
    // the one for windows takes its own arguments away. Without a window it serves fonts and printing only.
    std::optional<QApplication> application;
    std::optional<qx5::WindowlessQt> windowless;
    const bool withWindow = WantsWindow(argc, argv);
    if (withWindow) {
        qx5::MakeWindowApplication(application, argc, argv, "QX5");
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setDesktopFileName("qx5");
    } else {
        windowless.emplace();
    }
    try {
        return qx5::Run({argv + 1, argv + argc}, withWindow);
    } catch (const std::exception& error) {
        qx5::PrintLine(
            qx5::Format(qx5::Tr("Fatal error during initialization: [%s] %s"), qx5::GradeTag(error), error.what()));
        return EXIT_FAILURE;
    }
}
