/*
 * Shows how far the start has come, with a line of text, a progress bar and a list of messages.
 * The constructor registers an output module and log hooks that feed these widgets, and
 * RegisterProgressHook adds hooks that drive the bar. Their callbacks hold `this`, so the
 * registrations are kept in module_ and hooks_ and given up in the destructor. Changes are drawn
 * through Repaint without waiting for the event loop.
 */
#include "gui/main/splash_screen.h"

#include "common/oplog/sys_watch.h"
#include "common/product/version.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/clock.h"
#include "platform/format.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

namespace qx5 {
SplashScreen::SplashScreen()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      progressText_(new QLabel), progress_(new QProgressBar), messages_(new QPlainTextEdit) {
    setWindowTitle(Q(std::string(kProductName)));
    auto* caption = new QLabel(Q(Format(Tr("Initializing %s..."), kProductName)));
    QFont big = caption->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    caption->setFont(big);
    auto* version = new QLabel(Q(Format(Tr("Version %s"), ProductVersion().ToString())));
    auto* rights = new QLabel(Q("© " + DateTimeToStrFmt("YYYY", Now()) + " Velmora Software"));
    progressText_->setTextFormat(Qt::PlainText);
    messages_->setReadOnly(true);
    messages_->setMaximumBlockCount(200);
    progress_->setTextVisible(false);
    // A range of 0 to 0 would make Qt show a busy indicator; 0 to 1 gives an empty bar until a
    // progress hook sets the real range.
    progress_->setRange(0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(caption);
    layout->addWidget(version);
    layout->addWidget(progressText_);
    layout->addWidget(progress_);
    layout->addWidget(messages_, 1);
    layout->addWidget(rights);
    setAutoFillBackground(true);
    resize(520, 340);
    // rect() depends on the size set just above, so the resize has to come first. Without a screen
    // the position is left to the window system.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // A line written through this module appears twice, in the list and as the progress text.
    module_ = OdetteInterface().RegisterModule({
        .name = "SplashScreen",
        .OnWriteLn =
            [this](const std::string& text) {
                AddMessage(text);
                SetProgressText(text);
            },
    });
    // These messages go only into the list, with their type in brackets before the text, and leave
    // the progress line alone.
    hooks_.push_back(SysWatch().RegisterHookHandle(
        "*", {TSWMessageType::smtStatus, TSWMessageType::smtHint, TSWMessageType::smtWarning, TSWMessageType::smtError},
        [this](const TSWMessageData& message) {
            AddMessage(Format("[%s] %s", smtToString(message.messageType), message.msgText));
        }));
    // The clean-up of the transfer protocol runs on this thread while the start waits for it, so it is named at once;
    // a later clean-up on another thread has no splash to speak to.
    hooks_.push_back(SysWatch().RegisterHookProc("*|PROTCLEANUP|", {TSWMessageType::smtBeginOperation},
                                                 [this](const TSWMessageData&) {
                                                     // thread() is the thread this widget belongs to, the
                                                     // only one from which Qt lets it be changed.
                                                     if (QThread::currentThread() == thread())
                                                         SetProgressText(Tr("Protocol cleanup..."));
                                                 }));
}

SplashScreen::~SplashScreen() {
    // Both registrations end while the child widgets still exist, since the callbacks write to
    // them.
    hooks_.clear();
    module_.ReleaseModule();
}

void SplashScreen::Repaint() {
    // repaint() draws immediately, where update() would wait for an event loop that a busy start
    // may not reach. A hidden splash needs no drawing.
    if (isVisible())
        repaint();
}

void SplashScreen::SetProgressText(const std::string& text) {
    progressText_->setText(Q(text));
    Repaint();
}

void SplashScreen::MaxProgress() {
    progress_->setValue(progress_->maximum());
    Repaint();
}

void SplashScreen::AddMessage(const std::string& text) {
    // The newest at the top.
    QTextCursor cursor(messages_->document());
    cursor.movePosition(QTextCursor::Start);
    // Whether the list is empty is checked before the insertion, so the first message gets no line
    // break: "a" and then "b" give "b", a line break and "a".
    cursor.insertText(Q(text) + (messages_->document()->isEmpty() ? "" : "\n"));
    Repaint();
}

// Lets messages that match `pattern` drive the bar. After smtProgressInit with 50 the range is 0
// to 50, each smtProgress adds 1, smtProgressTo with 20 jumps to 20 and smtProgressMax fills the
// bar.
void SplashScreen::RegisterProgressHook(std::string_view pattern) {
    using enum TSWMessageType;
    hooks_.push_back(SysWatch().RegisterHookHandle(
        pattern, {smtProgressInit, smtProgress, smtProgressMax, smtProgressTo}, [this](const TSWMessageData& message) {
            const auto* value = std::get_if<std::int64_t>(&message.extraData);
            // A message without a 64-bit number counts as 0, and a number too large for int is cut
            // to the largest one before the cast.
            const int number = value ? static_cast<int>(std::min<std::int64_t>(*value, INT32_MAX)) : 0;
            switch (message.messageType) {
            case smtProgressInit:
                // At least 1, because a maximum of 0 would turn the bar into a busy indicator.
                progress_->setRange(0, std::max(1, number));
                progress_->setValue(0);
                break;
            // QProgressBar ignores values outside its range, so the step is capped at the maximum.
            case smtProgress: progress_->setValue(std::min(progress_->maximum(), progress_->value() + 1)); break;
            case smtProgressMax: progress_->setValue(progress_->maximum()); break;
            // Of the four types hooked above, only smtProgressTo is left for this case. A target
            // of 80 in a range up to 50 fills the bar.
            default: progress_->setValue(std::min(progress_->maximum(), number)); break;
            }
            Repaint();
        }));
}

std::string SplashScreen::ProgressText() const {
    return progressText_->text().toStdString();
}

std::vector<std::string> SplashScreen::Messages() const {
    // The entries come newest first, as AddMessage puts them. A message that itself holds line
    // breaks comes back as several entries.
    return SplitStrings(messages_->toPlainText().toStdString(), '\n');
}

} // namespace qx5
