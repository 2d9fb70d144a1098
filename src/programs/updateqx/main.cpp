/*
 * Runs the import of an older installation and the updates of the data root, either in the
 * terminal or in a wizard window. `main` settles what needs no services: help, unknown options,
 * missing values and whether a window is possible. `Run` then registers the services, sets the
 * language, parses the options and hands them to `RunWizard` or `RunInConsole`. All services hang
 * on one `Services` object local to `Run`, so both modes have to finish before it returns. An
 * exception that leaves `Run` becomes an exit code in `main`.
 */
#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/product/version.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "common/startup/companion.h"
#include "common/startup/program_help.h"
#include "common/startup/register_common.h"
#include "gui/updateqx/import_wizard.h"
#include "gui/widgets/qt_dialog_back.h"
#include "gui/widgets/qt_main_loop.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/toolkit_language.h"
#include "gui/widgets/window_application.h"
#include "partners/register.h"
#include "platform/format_settings.h"
#include "platform/main_loop.h"
#include "platform/system/signals.h"
#include "platform/text_match.h"
#include "programs/qx5/data_folders.h"
#include "updateqx/command_line.h"
#include "updateqx/register.h"

#include <QApplication>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace qx5 {
namespace {

// Flushes after each line, because stdout is buffered in blocks when it goes to a pipe or a file,
// and progress would otherwise appear late.
void PrintLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void SetLanguage(const std::string& language, bool withWindow) {
    SetMessageLanguage(language);
    SetFormatLanguage(language);
    // `withWindow` is true only when `main` has made the `QApplication`, so the toolkit is left
    // alone in the terminal.
    if (withWindow)
        SetToolkitLanguage(language);
}

/// Without a window: the messages go to the terminal, and the folder is the one the command line names.
int RunInConsole(const UpdaterCommandLine& options) {
    // Comes before every other step, so that a refusal leaves the data root as it was.
    if (MainProgramRunning()) {
        PrintLine(options.onlyUpdate
                      ? TrUpdater("Please close any running instances of !QX5 before starting the data update.")
                      : TrUpdater("Please close any running instances of !QX5 before starting the import."));
        return kExitRefused;
    }
    // A source that holds nothing to import is refused before any step: the updates would otherwise run and the
    // import be called a success.
    if (!options.onlyUpdate && options.import != ImportSource::None) {
        // A generation with a known folder uses that folder even when -source is given; -source
        // counts only where none is known.
        const std::optional<Path> source =
            KnownImportFolder(options.import) ? KnownImportFolder(options.import) : options.source;
        if (!source) {
            PrintLine(TrUpdater("-import needs -source DIR, the folder of the older installation. Nothing was "
                                "imported."));
            return kExitRefused;
        }
        // The refusal is the text for the operator; an empty optional means that the import may go
        // on.
        if (const std::optional<std::string> refusal = RefuseImportSource(options.import, *source)) {
            PrintLine(*refusal);
            return kExitRefused;
        }
    }
    // Hooked before the operation begins and kept in a local until the function returns. Locals
    // are destroyed in reverse order, so the operation ends while its messages can still reach the
    // terminal, and the closing line below is printed by this hook too.
    const Subscription echo = SysWatch().RegisterHookProc(
        "*", {TSWMessageType::smtStatus, TSWMessageType::smtHint, TSWMessageType::smtWarning, TSWMessageType::smtError},
        [](const TSWMessageData& message) {
            // A status text is printed bare; a hint, warning or error gets the name of its type in
            // front, as in "type: text". Empty texts are dropped.
            if (!message.msgText.empty())
                PrintLine(message.messageType == TSWMessageType::smtStatus
                              ? message.msgText
                              : Format("%s: %s", smtToString(message.messageType), message.msgText));
        });
    const auto operation = SysWatch().BeginOperation("UPDATEQX");
    // The run asks this function for a folder. Nobody can be asked in the terminal, so the answer
    // is -source or, after a line that says so, none.
    ImportRun run(UpdaterFactory(), [&](const std::string& title) -> std::optional<Path> {
        if (options.source)
            return options.source;
        PrintLine(Format(TrUpdater("%s: no folder given (-source DIR)."), title));
        return std::nullopt;
    });
    // ONLYUPDATE wins over -import: with both given, the run gets `None` and does the updates
    // alone.
    const bool ok = run.Run(options.onlyUpdate ? ImportSource::None : options.import);
    if (ok)
        SysWatch().Status(TrUpdater("Update finished"));
    else
        SysWatch().Error(
            TrUpdater("Update failed. The messages above say why; nothing after the failed step was done."));
    return ok ? EXIT_SUCCESS : kExitUpdateFailed;
}

// Shows the wizard until its window is closed and derives the exit code from what the wizard did,
// not from the result of the loop.
int RunWizard(const UpdaterCommandLine& options) {
    MyWin().SetBack(std::make_shared<QtDialogBack>());
    QtMainLoop loop;
    TForm2 wizard(UpdaterFactory(), {.onlyUpdate = options.onlyUpdate, .autoUpdate = options.autoUpdate});
    // Qt looks only at windows with this attribute when it decides that the last one was closed,
    // and that signal is what ends the loop below.
    wizard.setAttribute(Qt::WA_QuitOnClose);
    wizard.show();
    QObject::connect(qApp, &QApplication::lastWindowClosed, [] { MainThread().Quit(EXIT_SUCCESS); });
    loop.Run();
    // Three outcomes: success, a run that did not succeed, and a window closed before any run.
    // `Ran` tells the last two apart.
    if (wizard.Succeeded())
        return EXIT_SUCCESS;
    return wizard.Ran() ? kExitUpdateFailed : kExitNothingDone;
}

/// `displayMissing`: the wizard was asked for where there is no display; that is said in the operator's language.
int Run(CommandLine arguments, bool withWindow, bool displayMissing) {
    // Declared first and so destroyed last, after the wizard or the console run that uses the
    // services.
    Services core;
    CommonOptions common = TakeCommonOptions(arguments);
    common.programName = "updateqx";
    RegisterCommon(core, common);
    BindCatalogues(ShippedFolder() / "locale");
    // A language on the command line beats the saved one. The setting can be read only after
    // `RegisterCommon`, and the catalogues are bound first so that the texts below come out
    // translated.
    SetLanguage(LanguageArgument(arguments).value_or(Settings().Get(kLanguage)), withWindow);
    if (displayMissing) {
        std::fputs((TrUpdater("The import wizard needs a display. Without one, give -console with -import and "
                              "-source, or AUTOUPDATE.") +
                    "\n")
                       .c_str(),
                   stderr);
        return kExitNothingDone;
    }
    UpdaterCommandLine options;
    try {
        // Parsed after the language is set, so a complaint about an option can be worded in it.
        // Only `Exception` is caught here; other errors go on to `main`.
        options = ParseUpdaterCommandLine(arguments);
    } catch (const Exception& error) {
        std::fputs((std::string(error.what()) + "\n").c_str(), stderr);
        return kExitRefused;
    }
    InstallCrashReport(DirMan().Decode("$DATA$\\Log\\BugReport.txt"),
                       Format("%s %s", kProductName, ProductVersion().ToString()));
    RegisterPartners(core);
    RegisterUpdater(core);
    return withWindow ? RunWizard(options) : RunInConsole(options);
}

} // namespace
} // namespace qx5

namespace {

// The exit codes in the notes describe what `RunInConsole`, `RunWizard`, `Run` and `main` return,
// so a change there has to be repeated here.
const qx5::ProgramHelp kHelp{
    .name = "updateqx",
    .title = "the !QX5 data importer and updater",
    .usage = "[WORD]... [OPTION]...",
    .purpose = "Imports the configuration and contact data of an older Velmora Software Odette product and brings "
               "the tables and settings of the data root to the current layout. It refuses to work while qx5 runs on "
               "the data root. Where there is a display it shows a wizard; with -console it works in the terminal.",
    .options = {{"ONLYUPDATE", "only the updates, no import"},
                {"AUTOUPDATE", "only the updates, at once and unattended, as qxrestarter starts it; without a "
                               "display as with -console"},
                {"lang=CODE", "show the texts in the language CODE (en, de)"},
                {"-console", "work without a window; what the wizard would show goes to standard output"},
                {"-import GEN", "with -console: import from the generation GEN: v2, v3 or v4"},
                {"-source DIR", "with -console: the folder of the older installation"}},
    .notes =
        "ONLYUPDATE and AUTOUPDATE are written in capitals; other words are ignored. Exit codes: 0 done, 1 an "
        "update failed, 2 nothing done because qx5 runs on the data root, an option is unknown or lacks its value, "
        "the generation is unknown, or the source folder is missing or holds nothing of that generation, 3 nothing "
        "done otherwise: the window was closed before a run, or there is no display for it.",
};

// `true` marks an option that takes a value, which `main` needs for both of its option checks.
constexpr qx5::OptionSpelling kOptions[] = {{"console"}, {"import", true}, {"source", true}};

// Drops the first character, the "-", before comparing: "-import" is looked up as "import". The
// option must not be empty, since `substr(1)` would throw.
bool IsOwnOption(std::string_view option) {
    return std::ranges::any_of(
        kOptions, [&](const qx5::OptionSpelling& own) { return qx5::SameText(option.substr(1), own.name); });
}

} // namespace

int main(int argc, char** argv) {
    const qx5::CommandLine arguments(argv + 1, argv + argc);
    if (const auto answered = qx5::AnswerHelpOrVersion(kHelp, arguments))
        return *answered;
    if (const auto unknown =
            qx5::FirstUnknownOption(arguments, {qx5::CommonOptionSpellings(), qx5::ToolkitOptionSpellings(), kOptions}))
        return qx5::ReportUnknownOption(kHelp.name, *unknown);
    // Its own options without their values are told by the importer itself, in the language asked for.
    if (const auto bare =
            qx5::OptionWithoutValue(arguments, {qx5::CommonOptionSpellings(), qx5::ToolkitOptionSpellings(), kOptions});
        bare && !IsOwnOption(*bare))
        return qx5::ReportMissingValue(kHelp.name, *bare);
    // Asked before any `QApplication` is made, because its constructor ends the process when it
    // cannot reach a display.
    const bool display = qx5::DisplayPresent(argc, argv);
    const bool wantsWindow = qx5::WantsWindow({argv + 1, argv + argc}, display);
    const bool displayMissing = wantsWindow && !display;
    // A window is made only when it is both wanted and possible. Wanted without a display gives
    // `displayMissing`, and `Run` then only prints the message; not wanted leaves both false,
    // which is the console mode.
    const bool withWindow = wantsWindow && !displayMissing;
    // Lives outside the `try` so that it outlasts every widget made in `Run`; Qt needs the
    // application object before the first widget and until the last one is gone.
    std::optional<QApplication> application;
    if (withWindow) {
        qx5::MakeWindowApplication(application, argc, argv, "UpdateQX");
    }
    try {
        // The list is built from argv again, since `QApplication` takes out of it the options it
        // handles itself, while `arguments` still holds them.
        return qx5::Run({argv + 1, argv + argc}, withWindow, displayMissing);
    } catch (const std::exception& error) {
        // `Run` has been unwound by now and its services with it, so the message goes straight to
        // stderr and not through the log.
        std::fputs(
            (qx5::Format(qx5::Tr("Fatal error during initialization: [%s] %s"), qx5::GradeTag(error), error.what()) +
             "\n")
                .c_str(),
            stderr);
        return qx5::kExitUpdateFailed;
    }
}
