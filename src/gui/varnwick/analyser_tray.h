#pragma once

#include <QObject>
#include <memory>

class QMainWindow;
class QSystemTrayIcon;
class QTimer;

namespace qx5 {

class TranslatedTexts;

/// On a machine where the main program runs as a service, the analyser doubles as a small monitor of it: an icon
/// in the tray tells whether the service runs, and whether an instance of the main program runs with it.
class AnalyserTray final : public QObject {
public:
    /// None where no service is installed or the desktop has no tray.
    static std::unique_ptr<AnalyserTray> Make(QMainWindow& window, TranslatedTexts& texts);
    ~AnalyserTray() override;

private:
    AnalyserTray(QMainWindow& window, TranslatedTexts& texts);
    void Check();

    enum class Shown { Stopped, Warning, Running };
    Shown shown_ = Shown::Stopped;
    QSystemTrayIcon* icon_;
    QTimer* timer_;
};

} // namespace qx5
