/*
 * Opens the protocol analyser in one window for each data root. `main` turns down bad options and
 * makes the `QApplication` if there is a display; `Run` registers the services and tries to lock a
 * file in the data root. The process that gets the lock shows the window and listens on a local
 * socket, while a later one sends its options there and exits. Both ways use the text that
 * `AnalyserOptionsText` makes of the arguments.
 */
#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/product/version.h"
#include "common/registry.h"
#include "common/settings/general_settings.h"
#include "common/settings/registry_io_handler.h"
#include "common/settings/settings.h"
#include "common/startup/companion.h"
#include "common/startup/program_help.h"
#include "common/startup/register_common.h"
#include "gui/print/qt_text_printer.h"
#include "gui/varnwick/analyser_command_line.h"
#include "gui/varnwick/analyser_window.h"
#include "gui/widgets/qt_dialog_back.h"
#include "gui/widgets/qt_main_loop.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/toolkit_language.h"
#include "gui/widgets/window_application.h"
#include "packages/register.h"
#include "platform/format.h"
#include "platform/format_settings.h"
#include "platform/main_loop.h"
#include "platform/system/process.h"
#include "platform/system/signals.h"
#include "platform/system/single_instance.h"
#include "programs/qx5/data_folders.h"
#include "transferlog/analysis/partner_tables.h"
#include "transferlog/analysis/protocol_files.h"

#include <QApplication>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <future>

namespace qx5 {
namespace {

// One analyser for each data root; a second start hands its command line to the first.
constexpr std::string_view kLockFile = "$DATA$\\.varnwick.lock";
// Lies in the data root like the lock, so that analysers on different data roots do not reach each
// other.
constexpr std::string_view kSocketFile = "$DATA$\\.varnwick.socket";

/// `display`: whether there is one; without it the analyser says, in the operator's language, that it needs one.
int Run(CommandLine arguments, bool display) {
    Services core;
    RegisterCommon(core, TakeCommonOptions(arguments));
    // The analyser keeps its window settings apart from the main program's.
    Settings().DefIOHandler<TRegistryIOHandler>("GUI|*", Format("%s\\Varnwick;GUI|", kRegistryRoot));
    BindCatalogues(ShippedFolder() / "locale");
    if (!display) {
        // Only the message language is set here, as there is no `QApplication` whose texts would
        // need one.
        SetMessageLanguage(AnalyserLanguage());
        std::fputs((AnalyserNeedsDisplay() + "\n").c_str(), stderr);
        return kExitUsage;
    }
    UseLanguage(AnalyserLanguage());
    MyWin().SetBack(std::make_shared<QtDialogBack>());
    const std::string commandLine = analysis::AnalyserOptionsText(arguments);

    // The lock file lies directly in this folder, which must therefore exist before the lock is
    // tried, also on a new data root.
    DirMan().MakeFolder("$DATA$");
    // Held in a local until `Run` returns. It is declared before the window and the server, so it
    // is released only after both are gone.
    const auto lock = LockFile::TryLock(DirMan().Decode(kLockFile));
    if (!lock) {
        // The long limit is needed because the running analyser answers only after it has dealt
        // with the request, and a dialog there may stay open for minutes.
        SendLocalRequest(DirMan().Decode(kSocketFile), commandLine, std::chrono::minutes(10));
        return EXIT_SUCCESS;
    }
    InstallCrashReport(DirMan().Decode("$DATA$\\Log\\BugReport.txt"),
                       Format("%s %s", kProductName, ProductVersion().ToString()));
    core.Adopt<ITextPrinter>(std::make_unique<QtTextPrinter>());
    analysis::RegisterPartnerTables(Partners());
    RegisterPackages(core); // the about box compares the running version with a downloaded update

    // The order of the loop, the window and the server matters: the server's handler refers to the
    // window, so the server has to be destroyed first.
    QtMainLoop loop;
    AnalyserWindow window;
    // The handover waits until the command line has been dealt with, dialogs and all.
    const LocalServer server(DirMan().Decode(kSocketFile), [&window](const std::string& request) {
        // `done` and `request` are captured by reference, which holds only because the handler
        // does not return before the queued call has run. The handler must be called on another
        // thread than the window's: there the wait would block the very event loop that has to
        // carry out the call.
        std::promise<void> done;
        QMetaObject::invokeMethod(
            &window,
            [&] {
                window.HandleInstanceCommandLine(request);
                done.set_value();
            },
            Qt::QueuedConnection);
        done.get_future().wait();
        return std::string("done");
    });
    window.show();
    // Queued, so that it runs once the loop is going: the window is already shown, and dialogs
    // raised while loading have an event loop. `commandLine` and `window` outlive the loop, which
    // makes the references valid.
    QMetaObject::invokeMethod(
        &window, [&] { window.ProcessCommandLine(commandLine); }, Qt::QueuedConnection);
    QApplication::setQuitOnLastWindowClosed(true);
    QObject::connect(qApp, &QApplication::lastWindowClosed, [] { MainThread().Quit(EXIT_SUCCESS); });
    // The result of the loop is the exit code of the program.
    return loop.Run();
}

} // namespace
} // namespace qx5

namespace {

// The exit codes in the notes describe what `Run` and `main` return and have to change with them.
const qx5::ProgramHelp kHelp{
    .name = "varnwick",
    .title = "the !QX5 protocol analyser",
    .usage = "[OPTION]...",
    .purpose = "Rebuilds the jobs and transmissions of the transfer protocol and its archives and shows them in a "
               "window, which needs a display. One analyser runs on a data root: a second start hands its options to "
               "the running one, which comes to the front. Without options it loads the transfer protocol "
               "Log/QX-Protocol.txt of the data root.",
    .options = {{"-loaddefault", "load the transfer protocol of the data root"},
                {"-file:FILE", "load the protocol file FILE"},
                {"-gpids:ID", "show the jobs of the process id ID, after loading the transfer protocol if none is "
                              "loaded"},
                {"-date:YYYYMMDDhhmmss", "with -loaddefault and -gpids: look for the jobs in the protocol or the "
                                         "archive of that time"}},
    .notes = "The options may be written without their \"-\". One that the analyser does not know ends the start "
             "before any window opens. Exit codes: 0 closed, 1 failed, 2 an unknown option, one without its value, or "
             "no display.",
};

/// Every argument is one of the analyser's options, with or without its "-", unless it is one that every program or Qt
/// takes, or the value of one. One written with two "-" is a mistake in any case.
std::optional<std::string> UnknownOption(const qx5::CommandLine& arguments) {
    // Looked for first and over all arguments, so "--file:x" is reported even though "-file:x" and
    // "file:x" are accepted.
    for (const std::string& argument : arguments)
        if (argument.starts_with("--"))
            return argument;
    // Takes out the common and the toolkit options, so that only words meant for the analyser are
    // judged.
    const qx5::CommandLine own =
        qx5::OwnArguments(arguments, {qx5::CommonOptionSpellings(), qx5::ToolkitOptionSpellings()});
    // Uses the same conversion as `Run`, so the check and the later handling see the same text.
    return qx5::FirstUnknownAnalyserOption(qx5::analysis::AnalyserOptionsText(own));
}

} // namespace

int main(int argc, char** argv) {
    const qx5::CommandLine arguments(argv + 1, argv + argc);
    if (const auto answered = qx5::AnswerHelpOrVersion(kHelp, arguments))
        return *answered;
    if (const auto unknown = UnknownOption(arguments))
        return qx5::ReportUnknownOption(kHelp.name, *unknown);
    // Only the common and the toolkit options are checked here; the analyser's own carry their
    // value in the same word, as in "-file:FILE".
    if (const auto bare =
            qx5::OptionWithoutValue(arguments, {qx5::CommonOptionSpellings(), qx5::ToolkitOptionSpellings()}))
        return qx5::ReportMissingValue(kHelp.name, *bare);
    const bool display = qx5::DisplayPresent(argc, argv);
    std::optional<QApplication> application;
    // Without a display no `QApplication` is made, and `Run` returns before it reaches any widget.
    if (display) {
        qx5::MakeWindowApplication(application, argc, argv, "Varnwick");
    }
    try {
        return qx5::Run({argv + 1, argv + argc}, display);
    } catch (const std::exception& error) {
        std::fputs(
            (qx5::Format(qx5::Tr("Fatal error during initialization: [%s] %s"), qx5::GradeTag(error), error.what()) +
             "\n")
                .c_str(),
            stderr);
        return EXIT_FAILURE;
    }
}
