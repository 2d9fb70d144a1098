#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/product/version.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "common/startup/program_help.h"
#include "common/startup/register_common.h"
#include "gui/restarter/restarter_window.h"
#include "gui/widgets/qt_dialog_back.h"
#include "gui/widgets/qt_main_loop.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/toolkit_language.h"
#include "gui/widgets/window_application.h"
#include "packages/register.h"
#include "platform/format.h"
#include "platform/format_settings.h"
#include "platform/main_loop.h"
#include "platform/system/signals.h"
#include "programs/qx5/data_folders.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qx5 {
namespace {

using namespace std::chrono_literals;

// Exit codes beside EXIT_SUCCESS and EXIT_FAILURE.
constexpr int kNeedsDisplay = kExitUsage;

void PrintLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
}

void SetLanguage(const std::string& language, bool withWindow) {
    SetMessageLanguage(language);
    SetFormatLanguage(language);
    if (withWindow)
        SetToolkitLanguage(language);
}

int RunWindow(const StartOptions& options, IRestarterSystem& system) {
    MyWin().SetBack(std::make_shared<QtDialogBack>());
    QtMainLoop loop;
    RestarterWindow window(options, system, DirMan().Decode("$ODET$"));
    QObject::connect(&window, &QDialog::finished, [&window] { MainThread().Quit(window.ExitCode()); });
    window.show();
    return loop.Run();
}

/// What the window shows goes to standard error; the steps that need an operator's choice need a display.
int RunWithoutWindow(const StartOptions& options, IRestarterSystem& system) {
    if (options.mode == TRestartMode::rmManual) {
        PrintLine(Tr("Restoring a backup or rolling back needs a display: the choice is made in the window."));
        return kNeedsDisplay;
    }
    std::string shown;
    const auto print = [&shown](const std::string& text) {
        if (text != shown)
            PrintLine(shown = text);
    };
    std::optional<RestarterMachine> machine;
    // Before its first step the window says that it waits for the main program to close; a terminal hears it from
    // the step, which knows whether the main program runs at all.
    bool stepped = false;
    const auto changed = [&] {
        const RestarterScreen& screen = machine->Screen();
        const bool ended = screen.closeRequested || !screen.timerOn;
        if (stepped || ended)
            print(screen.status);
        if (ended)
            MainThread().Quit(screen.closeRequested ? screen.exitCode : EXIT_FAILURE);
    };
    machine.emplace(options, system,
                    RestarterMachine::Events{.line = print,
                                             .progress = {},
                                             .changed =
                                                 [&] {
                                                     if (machine)
                                                         changed();
                                                 },
                                             .message =
                                                 [](const TSWMessageData& message) {
                                                     if (message.messageType <= TSWMessageType::smtError)
                                                         PrintLine(Format("[%s] %s", smtToString(message.messageType),
                                                                          message.msgText));
                                                 }});
    machine->Show(DirMan().Decode("$ODET$"));
    const auto timer = MainThread().StartTimer(500ms, [&] {
        stepped = true;
        machine->Step();
    });
    const int exitCode = MainThread().Run();
    MainThread().StopTimer(timer);
    return exitCode;
}

int Run(CommandLine arguments, bool withWindow) {
    Services core;
    RegisterCommon(core, TakeCommonOptions(arguments));
    Services packages;
    RegisterPackages(packages);
    BindCatalogues(ShippedFolder() / "locale");
    // Without a window Qt has not taken its own options, which are no words of this program.
    const StartOptions options = GetStartMode(OwnArguments(arguments, {ToolkitOptionSpellings()}));
    SetLanguage(options.language.empty() ? Settings().Get(kLanguage) : options.language, withWindow);
    for (const std::string& word : options.ignored)
        PrintLine(Format(
            Tr("qxrestarter: \"%s\" is not a word that it knows, and is ignored; \"qxrestarter --help\" lists them."),
            word));
    DirMan().MakeFolder("$DATA$");
    InstallCrashReport(DirMan().Decode("$DATA$\\Log\\BugReport.txt"),
                       Format("%s %s", kProductName, ProductVersion().ToString()));
    const auto system = MakeRestarterSystem();
    return withWindow ? RunWindow(options, *system) : RunWithoutWindow(options, *system);
}

const ProgramHelp kHelp{
    .name = "qxrestarter",
    .title = "the !QX5 tools program",
    .usage = "[WORD]... [OPTION]...",
    .purpose = "Restores data backups, installs and rolls back update packages, and starts the main program qx5 "
               "again, each once qx5 has closed. The main program starts it with the words below when it hands such "
               "work over; an operator may too. Where there is a display it shows a window, else its status goes to "
               "standard error.",
    .options = {{"restart", "start qx5 again once it has closed"},
                {"restartelevated", "start qx5 directly, with this program's rights, rather than as the desktop user"},
                {"update", "install the waiting update package update.qx5pack of the data root, then start qx5"},
                {"pack=FILE", "install the update package FILE, then start qx5"},
                {"dataupdate", "run the data updater updateqx, then start qx5"},
                {"rollback, restore", "offer the choice: restore a data backup, roll back to an earlier version, or "
                                      "install an update package (needs a display)"},
                {"kill=PID", "wait up to 60 seconds for qx5 to close, then end the process PID"},
                {"lang=CODE", "show the texts in the language CODE (en, de)"}},
    .notes = "The words are compared without regard to case; other words are ignored. Without a word it offers the "
             "choice. A later word overrides an earlier one, except after rollback, restore and pack=. Exit codes: 0 "
             "done, 1 failed, 2 an unknown option, one without its value, or a choice without a display.",
};

} // namespace
} // namespace qx5

int main(int argc, char** argv) {
    const qx5::CommandLine arguments(argv + 1, argv + argc);
    if (const auto answered = qx5::AnswerHelpOrVersion(qx5::kHelp, arguments))
        return *answered;
    if (const auto unknown =
            qx5::FirstUnknownOption(arguments, {qx5::CommonOptionSpellings(), qx5::ToolkitOptionSpellings()}))
        return qx5::ReportUnknownOption(qx5::kHelp.name, *unknown);
    if (const auto bare =
            qx5::OptionWithoutValue(arguments, {qx5::CommonOptionSpellings(), qx5::ToolkitOptionSpellings()}))
        return qx5::ReportMissingValue(qx5::kHelp.name, *bare);
    const bool withWindow = qx5::DisplayPresent(argc, argv);
    std::optional<QApplication> application;
    if (withWindow) {
        qx5::MakeWindowApplication(application, argc, argv, "QXRestarter");
        QApplication::setQuitOnLastWindowClosed(false);
    }
    try {
        return qx5::Run({argv + 1, argv + argc}, withWindow);
    } catch (const std::exception& error) {
        qx5::PrintLine(
            qx5::Format(qx5::Tr("Fatal error during initialization: [%s] %s"), qx5::GradeTag(error), error.what()));
        return EXIT_FAILURE;
    }
}
