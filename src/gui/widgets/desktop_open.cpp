#include "gui/widgets/desktop_open.h"

#include "common/dialogs/my_windows.h"
#include "platform/format.h"
#include "platform/system/process.h"

#include <QTimer>
#include <chrono>
#include <memory>

namespace qx5 {
namespace {

using namespace std::chrono_literals;

/// How long xdg-open is watched for a failure. A desktop's own opener answers at once; a handler that xdg-open runs
/// itself may keep it running for as long as the handler's window is open, which is then a success.
constexpr auto kWatched = 15s;
constexpr auto kPace = 100ms;

/// What xdg-open's exit code says (its manual page, "Exit Codes").
std::string XdgOpenFailure(int exitCode) {
    switch (exitCode) {
    case 3: return Tr("xdg-open found no program on this desktop for it (exit code 3).");
    case 2: return Tr("xdg-open did not find it (exit code 2).");
    default: return Format(Tr("xdg-open failed (exit code %d)."), exitCode);
    }
}

void Tell(const std::string& missing, const Path& target, const std::string& why) {
    MyWin().ShowError(missing + "\n\n" + Format(Tr("It lies at \"%s\"."), target.native()), why);
}

} // namespace

void OpenOnDesktop(QWidget& asker, const Path& target, const std::string& missing) {
    const std::optional<Path> opener = FindProgram("xdg-open");
    if (!opener)
        return Tell(missing, target,
                    Tr("Files and folders are handed to the desktop by xdg-open, from the package "
                       "xdg-utils, which is not installed."));
    std::shared_ptr<Process> started;
    try {
        started = std::make_shared<Process>(CommandLine{opener->native(), target.native()});
    } catch (const std::exception& error) {
        return Tell(missing, target, error.what());
    }
    auto* watch = new QTimer(&asker);
    const auto until = std::chrono::steady_clock::now() + kWatched;
    QObject::connect(watch, &QTimer::timeout, watch, [watch, started, until, missing, target] {
        const std::optional<int> exitCode = started->Wait(0ms);
        if (!exitCode && std::chrono::steady_clock::now() < until)
            return;
        watch->stop(); // the window below runs a loop of its own, in which the timer would fire again
        watch->deleteLater();
        if (exitCode && *exitCode != 0)
            Tell(missing, target, XdgOpenFailure(*exitCode));
    });
    watch->start(kPace);
}

} // namespace qx5
