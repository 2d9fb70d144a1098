/*
 * Turns the callbacks of a queued filter run into a page with two bars, a file counter and a list
 * of messages. `Start` resets the page and gives the queue two hooks: one leads to `Take`, which
 * lets `progress_` digest a message before `ShowProgress` copies the state into the widgets, the
 * other to `Finished`. `Finished` also serves a run that was never queued, so a refusal and a
 * failure share one way out. While `processing_` is set, Next does nothing.
 */
#include "gui/jobs/new_job/package_build_flow.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QPointer>
#include <QVBoxLayout>

namespace qx5 {

PackageBuildFlow::PackageBuildFlow(JobWizardFrame& frame, QWidget& window)
    : frame_(frame), window_(window), fileProgress_(new QLabel), files_(new QProgressBar), fileOfFiles_(new QLabel),
      compression_(new QProgressBar), messages_(new QPlainTextEdit) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    fileProgress_->setTextFormat(Qt::PlainText);
    messages_->setReadOnly(true);
    messages_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(new QLabel(Q(Tr("File progress"))));
    layout->addWidget(fileProgress_);
    layout->addWidget(files_);
    layout->addWidget(fileOfFiles_);
    layout->addWidget(compression_);
    layout->addWidget(messages_, 1);
    frame_.AddPage(NewJobStep::finish, *page, *this);
}

void PackageBuildFlow::Start(DateTime start, const Queue& queue, Failure failure) {
    failure_ = std::move(failure);
    frame_.LockForBuild();
    frame_.ShowStep({.step = NewJobStep::finish,
                     .title = Tr("Creating job"),
                     .next = Tr("Finish"),
                     .nextEnabled = false,
                     .backEnabled = false});
    fileOfFiles_->setText(Q(progress_.FileOfFiles()));
    fileProgress_->clear();
    messages_->clear();
    // A refused run hides the bars, so a new start has to bring them back.
    for (QProgressBar* bar : {files_, compression_})
        bar->show();
    // The engine calls back on this thread; the form stays open until the end arrives, and the guard covers a form
    // that went all the same.
    QPointer<QWidget> alive(&window_);
    // Both hooks hold `this` as a plain pointer and test only the window, so the flow has to live
    // as long as the window does.
    EngdatJobOptions options{.logHook =
                                 [this, alive](const TSWMessageData& message) {
                                     if (alive)
                                         Take(message);
                                 },
                             .nextTry = start,
                             .onFinished =
                                 [this, alive](const TRunOnceData& result) {
                                     if (alive)
                                         Finished(result);
                                 }};
    // Set before the queue is called: were it set afterwards, an end reported from within that
    // call would be overwritten and Next would stay blocked.
    processing_ = true;
    bool queued = false;
    try {
        queued = queue(std::move(options));
        if (!queued)
            Take({.messageType = TSWMessageType::smtError,
                  .msgText = Tr("The filter engine is not running, so no ENGDAT package can be built.")});
    } catch (const std::exception& error) {
        Take({.messageType = TSWMessageType::smtError, .msgText = error.what()});
    }
    // Reached both when the queue answers false and when it throws, since `queued` is then still
    // false; the reason is already among the messages.
    if (!queued)
        Finished({.result = TFilterGraphResult::fgrError}, true);
}

void PackageBuildFlow::Take(const TSWMessageData& message) {
    if (const std::optional<std::string> line = progress_.Take(message))
        messages_->appendPlainText(Q(*line));
    ShowProgress();
}

void PackageBuildFlow::ShowProgress() {
    for (const auto& [bar, state] : {std::pair{files_, progress_.Files()}, {compression_, progress_.Compression()}}) {
        // The maximum goes first, because QProgressBar ignores a value outside its range: going
        // from 1 of 1 to 5 of 8, the 5 would be dropped while the maximum was still 1.
        if (bar->maximum() != state.maximum)
            bar->setMaximum(state.maximum);
        if (bar->value() != state.value)
            bar->setValue(state.value);
    }
    fileOfFiles_->setText(Q(progress_.FileOfFiles()));
}

void PackageBuildFlow::Finished(const TRunOnceData& result, bool refused) {
    const bool succeeded = result.result == TFilterGraphResult::fgrOk;
    // The files are taken back before the closing line is written, so that line stays the last
    // one.
    if (!succeeded && failure_.takeBack)
        for (const std::string& line : failure_.takeBack())
            messages_->appendPlainText(Q(line));
    if (refused) {
        // No file was processed: the count of none would only puzzle.
        fileOfFiles_->clear();
        for (QProgressBar* bar : {files_, compression_})
            bar->hide();
    }
    messages_->appendPlainText(
        Q(refused ? PackageBuildProgress::RefusedLine(failure_.contents) : PackageBuildProgress::EndLine(succeeded)));
    // Dropped only after `contents` has been used above; it also releases whatever the `takeBack`
    // function had captured.
    failure_ = {};
    processing_ = false;
    frame_.EnableNext(true);
}

void PackageBuildFlow::Next(NewJobStep) {
    if (!processing_)
        frame_.Finish();
}

} // namespace qx5
