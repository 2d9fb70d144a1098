/*
 * Drives the engine's queue from Qt's event loop: a wake-up or the single-shot timer leads to
 * `Pump`, which runs the pending work and then sets the timer for the next.
 */
#include "gui/widgets/qt_main_loop.h"

#include "platform/main_loop.h"

#include <QCoreApplication>

namespace qx5 {

QtMainLoop::QtMainLoop() {
    next_.setSingleShot(true);
    connect(&next_, &QTimer::timeout, this, [this] { Pump(); });
    // Called on any thread; it only queues a call to this object.
    MainThread().SetWakeUp([this] {
        QMetaObject::invokeMethod(
            this, [this] { Pump(); }, Qt::QueuedConnection);
    });
}

QtMainLoop::~QtMainLoop() {
    // The wake-up captures `this`, so it must be gone before the object is.
    MainThread().SetWakeUp({});
}

void QtMainLoop::Pump() {
    MainThread().ProcessPending();
    if (const std::optional<int> exitCode = MainThread().QuitRequested()) {
        QCoreApplication::exit(*exitCode);
        return;
    }
    // Work already overdue gives a negative wait, which becomes 0.
    if (const auto wait = MainThread().TimeToNextWork())
        next_.start(std::chrono::milliseconds(std::max<std::int64_t>(0, wait->count())));
}

int QtMainLoop::Run() {
    Pump();
    // `exit` has no effect before `exec` has started, so a quit requested during the first `Pump`
    // must be answered here.
    if (const std::optional<int> exitCode = MainThread().QuitRequested())
        return *exitCode;
    return QCoreApplication::exec();
}

} // namespace qx5
