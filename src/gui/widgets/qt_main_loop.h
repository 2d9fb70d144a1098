#pragma once

#include <QObject>
#include <QTimer>

namespace qx5 {

/// Runs the engine's main loop inside Qt's: queued calls are run as soon as Qt gets to them, timers when they are due.
class QtMainLoop final : public QObject {
public:
    QtMainLoop();
    ~QtMainLoop() override;

    /// Until the engine's loop is told to quit; its exit code.
    int Run();

private:
    void Pump();

    QTimer next_;
};

} // namespace qx5
