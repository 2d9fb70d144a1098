/*
 * Shows in the system tray whether the service runs and whether an instance of the main program
 * holds its lock. Make decides if there is a tray icon at all, and the constructor sets up the
 * icon, its menu and a timer. From then on the timer calls Check, which picks one of three looks
 * and reports a change.
 */
#include "gui/varnwick/analyser_tray.h"

#include "common/folders/dir_manager.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/translated_texts.h"
#include "platform/format.h"
#include "platform/system/service_controller.h"
#include "platform/system/single_instance.h"

#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace qx5 {
namespace {

/// The main program's instance lock, held while it runs on this data root.
constexpr std::string_view kMainProgramLock = "$DATA$\\.qx5.lock";
constexpr std::string_view kServiceUnit = "QX5Serv";

const ServiceController& Service() {
    static const ServiceController service{std::string(kServiceUnit)};
    return service;
}

struct Look {
    Ico icon;
    const char* title;
    const char* text;
    QSystemTrayIcon::MessageIcon kind;
};

// Check uses the value of Shown as the index here, so the rows must keep the order of its
// enumerators. The texts are only marked for translation; Tr translates them when they are shown.
constexpr Look kLooks[] = {
    {Ico::listenFailed, TrNoop("Stopped"), TrNoop("!QX5 Windows Service is stopped."), QSystemTrayIcon::Critical},
    {Ico::listenStarting, TrNoop("Warning"),
     TrNoop("!QX5 Windows Service is started, but no instance of !QX5 has been found."), QSystemTrayIcon::Warning},
    {Ico::listening, TrNoop("OK"), TrNoop("!QX5 Windows Service is started and an instance of !QX5 has been found."),
     QSystemTrayIcon::Information}};

} // namespace

std::unique_ptr<AnalyserTray> AnalyserTray::Make(QMainWindow& window, TranslatedTexts& texts) {
    // Callers get null when the service is not installed or the desktop has no tray, and must
    // expect that.
    if (!Service().IsInstalled() || !QSystemTrayIcon::isSystemTrayAvailable())
        return nullptr;
    return std::unique_ptr<AnalyserTray>(new AnalyserTray(window, texts));
}

// The icon and the menu belong to the window, the timer to this object. The icon starts as
// stopped, and the first check comes 5 seconds later.
AnalyserTray::AnalyserTray(QMainWindow& window, TranslatedTexts& texts)
    : icon_(new QSystemTrayIcon(Icon(Ico::listenFailed), &window)), timer_(new QTimer(this)) {
    icon_->setToolTip(Q(Tr("!QX5 Windows Service is stopped.")));
    auto* menu = new QMenu(&window);
    texts.Caption(menu->addAction(QString(), &window,
                                  [&window] {
                                      window.showNormal();
                                      window.raise();
                                      window.activateWindow();
                                  }),
                  TrNoop("Show main window"));
    menu->addSeparator();
    texts.Caption(menu->addAction(QString(), &window, &QWidget::close), TrNoop("Close"));
    icon_->setContextMenu(menu);
    icon_->show();
    connect(timer_, &QTimer::timeout, this, [this] { Check(); });
    timer_->start(5000);
}

AnalyserTray::~AnalyserTray() = default;

void AnalyserTray::Check() {
    if (!Service().IsInstalled())
        return;
    const bool running = Service().IsRunning();
    // The lock is looked up only while the service runs. A main program running without the
    // service therefore still shows as stopped, and a running service with no lock holder gives
    // the warning.
    const bool instance = running && LockFile::Holder(DirMan().Decode(kMainProgramLock)).has_value();
    const Shown now = !running ? Shown::Stopped : instance ? Shown::Running : Shown::Warning;
    const Look& look = kLooks[static_cast<int>(now)];
    icon_->setIcon(Icon(look.icon));
    // The exchange stores the new state and yields the old one, so the message appears once per
    // change and not every 5 seconds.
    if (std::exchange(shown_, now) != now) {
        icon_->setToolTip(Q(Tr(look.text)));
        icon_->showMessage(Q(Tr("!QX5 Windows Service") + " - " + Tr(look.title)), Q(Tr(look.text)), look.kind, 30);
    }
}

} // namespace qx5
