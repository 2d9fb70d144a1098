#include "common/folders/dir_manager.h"
#include "common/product/version.h"
#include "common/register_common.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "foundation/timer.h"
#include "platform/format_settings.h"
#include "platform/signals.h"
#include "programs/qx5/data_folders.h"
#include "programs/qx5/instance_manager.h"
#include "programs/qx5/wiring.h"

#include <cstdio>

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

void LogUnhandled(const std::exception& error) {
    SysWatch().ErrorFmt(Tr("Fatal error: [%s] %s"), ClassName(error), error.what());
}

int RunEngine() {
    InstallCrashReport(DirMan().Decode("$DATA$\\Log\\BugReport.txt"),
                       Format("%s %s", kProductName, ProductVersion().ToString()));
    SetFormatLanguage(Settings().Get(kLanguage));
    MainThread().SetExceptionHandler(LogUnhandled);
    Service<TimerThread>().SetExceptionHandler(LogUnhandled);
    const StopSignals signals([] { MainThread().Quit(EXIT_SUCCESS); });
    InstallShippedData(ShippedFolder());

    Services engine;
    RegisterEngine(engine);
    EngineHost host(EngineListeners());
    const bool started = host.Start();
    if (started && !InstanceMan().GetStartedByService())
        PrintLine(
            Format(Tr("%s runs without a window on \"%s\". Ctrl+C stops it."), kProductName, DirMan().DataRoot()));
    const int exitCode = started ? MainThread().Run() : EXIT_FAILURE;
    host.Stop();
    return exitCode;
}

int Run(CommandLine arguments) {
    Services core;
    RegisterCommon(core, TakeCommonOptions(arguments));
    const Subscription echo = EchoProblems();
    TInstanceManager& instance = core.Add<TInstanceManager>(std::move(arguments));
    core.AtEnd([&] { instance.Release(); });
    const std::optional<int> exitCode = instance.InitInstance();
    return exitCode ? *exitCode : RunEngine();
}

} // namespace
} // namespace qx5

int main(int argc, char** argv) {
    try {
        return qx5::Run({argv + 1, argv + argc});
    } catch (const std::exception& error) {
        qx5::PrintLine(
            qx5::Format(qx5::Tr("Fatal error during initialization: [%s] %s"), qx5::ClassName(error), error.what()));
        return EXIT_FAILURE;
    }
}
