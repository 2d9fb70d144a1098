/*
 * Runs work on a second thread while a local event loop keeps the calling thread handling events,
 * then joins the worker and reports the outcome to the caller.
 */
#include "gui/widgets/background_task.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <exception>
#include <thread>

namespace qx5 {

bool RunInBackground(QWidget* parent, const std::string& text, const std::function<void()>& work,
                     const std::function<void()>& cancel) {
    std::exception_ptr failure;
    QProgressDialog progress(Q(text), Q(Tr("Cancel")), 0, 0, parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    bool cancelled = false;
    QEventLoop loop;
    if (cancel)
        QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
            // Runs on the calling thread while work is still busy on the other, so cancel must
            // bear being called alongside it.
            cancelled = true;
            cancel();
        });
    else
        progress.setCancelButton(nullptr);
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued: it reaches the loop even when the work ends before the loop runs.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // After the join, failure can be read without a lock, and the worker no longer refers to the
    // locals here.
    worker.join();
    progress.reset();
    // A failure after a cancel is dropped; the caller only gets false.
    if (failure && !cancelled)
        std::rethrow_exception(failure);
    return !cancelled;
}

} // namespace qx5
