#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/product/version.h"
#include "common/register_common.h"
#include "common/registry.h"
#include "common/settings/general_settings.h"
#include "common/settings/registry_io_handler.h"
#include "common/settings/settings.h"
#include "gui/print/qt_text_printer.h"
#include "gui/varnwick/analyser_window.h"
#include "gui/widgets/qt_dialog_back.h"
#include "gui/widgets/qt_main_loop.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/toolkit_language.h"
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
#include <clocale>
#include <cstdio>
#include <future>

namespace qx5 {
namespace {

// One analyser for each data root; a second start hands its command line to the first.
constexpr std::string_view kLockFile = "$DATA$\\.varnwick.lock";
constexpr std::string_view kSocketFile = "$DATA$\\.varnwick.socket";

int Run(CommandLine arguments) {
    Services core;
    RegisterCommon(core, TakeCommonOptions(arguments));
    // The analyser keeps its window settings apart from the main program's.
    Settings().DefIOHandler<TRegistryIOHandler>("GUI|*", Format("%s\\Varnwick;GUI|", kRegistryRoot));
    BindCatalogues(ShippedFolder() / "locale");
    UseLanguage(AnalyserLanguage());
    MyWin().SetBack(std::make_shared<QtDialogBack>());
    const std::string commandLine = analysis::AnalyserOptionsText(arguments);

    DirMan().MakeFolder("$DATA$");
    const auto lock = LockFile::TryLock(DirMan().Decode(kLockFile));
    if (!lock) {
        SendLocalRequest(DirMan().Decode(kSocketFile), commandLine, std::chrono::minutes(10));
        return EXIT_SUCCESS;
    }
    InstallCrashReport(DirMan().Decode("$DATA$\\Log\\BugReport.txt"),
                       Format("%s %s", kProductName, ProductVersion().ToString()));
    QApplication::setApplicationDisplayName(Q(Tr("!QX5 Protocol Analyser")));
    core.Adopt<ITextPrinter>(std::make_unique<QtTextPrinter>());
    analysis::RegisterPartnerTables(Partners());
    RegisterPackages(core); // the about box compares the running version with a downloaded update

    QtMainLoop loop;
    AnalyserWindow window;
    // The handover waits until the command line has been dealt with, dialogs and all.
    const LocalServer server(DirMan().Decode(kSocketFile), [&window](const std::string& request) {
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
    QMetaObject::invokeMethod(
        &window, [&] { window.ProcessCommandLine(commandLine); }, Qt::QueuedConnection);
    QApplication::setQuitOnLastWindowClosed(true);
    QObject::connect(qApp, &QApplication::lastWindowClosed, [] { MainThread().Quit(EXIT_SUCCESS); });
    return loop.Run();
}

} // namespace
} // namespace qx5

int main(int argc, char** argv) {
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    QApplication application(argc, argv);
    std::setlocale(LC_ALL, locale.c_str()); // numbers and dates follow the language setting, not the environment
    QApplication::setApplicationName("Varnwick");
    QApplication::setOrganizationName("Velmora Software");
    try {
        return qx5::Run({argv + 1, argv + argc});
    } catch (const std::exception& error) {
        std::fputs(
            (qx5::Format(qx5::Tr("Fatal error during initialization: [%s] %s"), qx5::GradeTag(error), error.what()) +
             "\n")
                .c_str(),
            stderr);
        return EXIT_FAILURE;
    }
}
