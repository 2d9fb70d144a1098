/*
 * Runs a data import or update from a small window and shows its progress. A click on the main
 * button, or a queued call in automatic mode, switches to the status page and runs ImportRun
 * synchronously on the GUI thread. Messages arrive through a SysWatch hook that appends them to
 * the log and processes events so the window keeps painting. The flags running_ and ran_ allow one
 * run per window: the first blocks re-entry while it works, the second a repeat afterwards. When
 * an automatic run succeeds, a countdown closes the window.
 */
#include "gui/updateqx/import_wizard.h"

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "common/startup/companion.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Counted down by timer1_, whose interval of 1000 ms makes each step one second.
constexpr int kCountdownSeconds = 30;

QLabel* WrappedLabel() {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

// The last chosen folder is kept in directory and opens first next time; initialDir serves only
// while directory is empty. Cancelling returns false and leaves directory unchanged.
bool TBrowseFolder::Execute(QWidget* owner) {
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, Q(title), Q(directory.empty() ? initialDir : directory), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    directory = chosen.toStdString();
    return true;
}

TForm2::TForm2(TUpdaterFactory& factory, Options options) : factory_(factory), options_(options) {
    browseFolder1_.title = "Select path";
    // ImportRun receives this callback when it is started, so the import can ask for a folder
    // without knowing about the window. It captures this and must not outlive the form.
    chooser_ = [this](const std::string& title) { return AskFolder(title); };

    product_ = new QLabel(Q("!QX5"));
    product_->setObjectName("productPicture");
    product_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    product_->setMargin(16);
    product_->setMinimumWidth(140);
    QFont big = product_->font();
    big.setPointSizeF(big.pointSizeF() * 2.4);
    big.setBold(true);
    product_->setFont(big);
    product_->setAutoFillBackground(true);
    QPalette colours = product_->palette();
    colours.setColor(QPalette::Window, QColor(0x1f, 0x3a, 0x5f));
    colours.setColor(QPalette::WindowText, Qt::white);
    product_->setPalette(colours);
    product_->setVisible(false);

    tshImport_ = new QWidget;
    importLabel_ = WrappedLabel();
    rgrImport_ = new QGroupBox;
    importChoice_ = new QButtonGroup(this);
    auto* choices = new QVBoxLayout(rgrImport_);
    // The index serves three purposes: position in importItems_, button id in importChoice_, and
    // the value btnNextClick casts to ImportSource. Adding or reordering choices means changing
    // Retranslate and that enum to match.
    for (int index = 0; index < 4; ++index) {
        auto* item = new QRadioButton;
        importItems_.push_back(item);
        importChoice_->addButton(item, index);
        choices->addWidget(item);
    }
    connect(importChoice_, &QButtonGroup::idClicked, this, [this] { rgrImportClick(); });
    auto* importLayout = new QVBoxLayout(tshImport_);
    importLayout->addWidget(importLabel_);
    importLayout->addWidget(rgrImport_);
    importLayout->addStretch();

    tshUpdate_ = new QWidget;
    lblApplyUpdates_ = WrappedLabel();
    auto* updateLayout = new QVBoxLayout(tshUpdate_);
    updateLayout->addWidget(lblApplyUpdates_);
    updateLayout->addStretch();

    tshStatus_ = new QWidget;
    richEdit1_ = new QTextEdit;
    richEdit1_->setReadOnly(true);
    richEdit1_->setAcceptRichText(false);
    richEdit1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* statusLayout = new QVBoxLayout(tshStatus_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(richEdit1_);

    pages_ = new QStackedWidget;
    for (QWidget* page : {tshImport_, tshUpdate_, tshStatus_})
        pages_->addWidget(page);

    btnNext_ = new QPushButton;
    btnNext_->setDefault(true);
    btnNext_->setAutoDefault(true);
    button2_ = new QPushButton;
    connect(btnNext_, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(button2_, &QPushButton::clicked, this, &QWidget::close);
    timer1_ = new QTimer(this);
    timer1_->setInterval(1000);
    connect(timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnNext_);
    buttons->addWidget(button2_);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(12, 12, 12, 8);
    right->addWidget(pages_, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(product_);
    layout->addLayout(right, 1);

    setMinimumSize(200, 150);
    resize(590, 407);
    // Done after resize, because the offset comes from the window's own size: at 590 by 407 the
    // centre is (294, 203), which is subtracted from the screen's centre.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Needs every label and button to exist already. No choice is checked at this point, so
    // checkedId() is -1 and the main button reads "Update" for now.
    Retranslate();
    importItems_.front()->setChecked(true);
    product_->setVisible(true);
    pages_->setCurrentWidget(options_.onlyUpdate ? tshUpdate_ : tshImport_);
    // Checking a button from code does not emit idClicked, so the caption is refreshed by hand;
    // SelectImport does the same.
    rgrImportClick();
    // Queued rather than called directly, so the constructor finishes and the event loop is
    // running before the blocking work begins.
    if (options_.autoUpdate)
        QTimer::singleShot(0, this, [this] { btnNextClick(); });
}

TForm2::~TForm2() = default;

void TForm2::Retranslate() {
    setWindowTitle(Q(TrUpdater("Velmora Software - Data Import and Update")));
    importLabel_->setText(Q(TrUpdater("Import data from a previous Velmora Software Odette product. All configuration "
                                      "and contact data will be imported, where applicable. No existing data will be "
                                      "altered.")));
    rgrImport_->setTitle(Q(TrUpdater("Import data")));
    importItems_[0]->setText(Q(TrUpdater("No import")));
    importItems_[1]->setText(Q("Halden (v2.x)"));
    importItems_[2]->setText(Q("Halden QX (v3.x) / Solvix"));
    importItems_[3]->setText(Q("Radudu RE (v4.x)"));
    lblApplyUpdates_->setText(Q(Format(TrUpdater("Apply required updates to %s files. No data will be changed. Click "
                                                 "\"Update\" to start the update process."),
                                       "!QX5")));
    // After a run the second button belongs to ShowFinish, so a language change keeps "Finish" and
    // any countdown instead of bringing back "Cancel".
    if (ran_)
        ShowFinish();
    else
        button2_->setText(Q(TrUpdater("Cancel")));
    rgrImportClick();
}

void TForm2::SelectImport(int index) {
    importItems_.at(static_cast<std::size_t>(index))->setChecked(true);
    rgrImportClick();
}

// Names the main button after what it will do: id 0 gives "Update", id 2 gives "Import", and with
// onlyUpdate it is "Update" for any id. Once a run has started the caption is left alone.
void TForm2::rgrImportClick() {
    if (ran_ || running_)
        return;
    const int index = importChoice_->checkedId();
    btnNext_->setText(Q(index <= 0 || options_.onlyUpdate ? TrUpdater("Update") : TrUpdater("Import")));
}

void TForm2::btnNextClick() {
    if (running_ || ran_)
        return;
    // Tested before any state changes, so after closing the other program the user can simply
    // press the button again.
    if (MainProgramRunning()) {
        MyWin().MessageDialog(
            {TrUpdater("Velmora Software - Data Import and Update"),
             options_.onlyUpdate
                 ? TrUpdater("Please close any running instances of !QX5 before starting the data update.")
                 : TrUpdater("Please close any running instances of !QX5 before starting the import."),
             {},
             {TModalResult::mrOk},
             TMsgDlgType::mtError});
        return;
    }
    // Set before the first processEvents below, so a click delivered there returns at the guard
    // above instead of starting a second run.
    running_ = true;
    // Registered before the run starts, so its first messages also reach the log.
    progress_ = SysWatch().RegisterHookProc("*", {}, [this](const TSWMessageData& message) { ShowProgress(message); });
    pages_->setCurrentWidget(tshStatus_);
    btnNext_->setEnabled(false);
    button2_->setEnabled(false);
    // Lets the switch to the status page and the disabled buttons appear before the run occupies
    // the thread.
    QApplication::processEvents();

    // The button id is used directly as the enum value. With nothing checked checkedId() is -1,
    // which max raises to 0, the id of "No import".
    const auto source =
        options_.onlyUpdate ? ImportSource::None : static_cast<ImportSource>(std::max(0, importChoice_->checkedId()));
    {
        // The inner block ends the operation and destroys the run before the flags change. The
        // closing status or error message is sent inside it, while the operation is still open and
        // the hook is still registered.
        const auto operation = SysWatch().BeginOperation("UPDATEQX");
        ImportRun run(factory_, chooser_);
        succeeded_ = run.Run(source);
        if (succeeded_)
            SysWatch().Status(TrUpdater("Update finished"));
        else
            SysWatch().Error(TrUpdater("Update failed. The messages above say why; nothing after the failed step was "
                                       "done."));
    }
    running_ = false;
    // Set after a failure as well, so another attempt needs a new window.
    ran_ = true;
    // Must be set before ShowFinish, which puts the number in the caption: a successful automatic
    // run starts at "Finish (30)".
    countdown_ = kCountdownSeconds;
    ShowFinish();
    // A failed update waits for somebody to read why.
    if (options_.autoUpdate && succeeded_)
        timer1_->start();
    button2_->setEnabled(true);
    progress_ = {};
}

void TForm2::ShowFinish() {
    const bool counting = options_.autoUpdate && succeeded_;
    button2_->setText(Q(counting ? Format("%s (%d)", TrUpdater("Finish"), countdown_) : TrUpdater("Finish")));
}

// Each tick lowers the number and redraws the caption. Starting from 30, the first tick shows 29
// and the thirtieth reaches 0, stops the timer and closes the window.
void TForm2::Timer1Timer() {
    countdown_ = std::max(0, countdown_ - 1);
    ShowFinish();
    if (countdown_ == 0) {
        timer1_->stop();
        close();
    }
}

// Called for each message the hook delivers. Empty texts and types other than status, hint,
// warning and error are ignored.
void TForm2::ShowProgress(const TSWMessageData& message) {
    if (message.msgText.empty())
        return;
    switch (message.messageType) {
    case TSWMessageType::smtStatus:
    case TSWMessageType::smtHint:
    case TSWMessageType::smtWarning:
    case TSWMessageType::smtError: break;
    default: return;
    }
    // This is a copy of the editor's cursor, so moving it to the end appends there even if the
    // user has clicked elsewhere in the log. The editor follows only when setTextCursor hands it
    // back.
    QTextCursor cursor = richEdit1_->textCursor();
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    const bool problem =
        message.messageType == TSWMessageType::smtWarning || message.messageType == TSWMessageType::smtError;
    // Warnings and errors are both red, and only errors are bold as well. Other messages take the
    // palette's text colour, so they stay readable in a dark theme.
    format.setForeground(problem ? QBrush(Qt::red) : palette().brush(QPalette::Text));
    format.setFontWeight(message.messageType == TSWMessageType::smtError ? QFont::Bold : QFont::Normal);
    // Skipped for the first message, which would otherwise leave a blank line at the top.
    if (!richEdit1_->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(Q(message.msgText), format);
    richEdit1_->setTextCursor(cursor);
    richEdit1_->verticalScrollBar()->setValue(richEdit1_->verticalScrollBar()->maximum());
    // The run blocks the event loop, so the log is repainted from here. User input is left queued,
    // so clicks and keys are not handled in the middle of an import step.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Only the title changes between questions. The browser object is reused, so a second question
// opens at the folder chosen for the first. Cancel gives nullopt, leaving the caller to decide
// what that means.
std::optional<Path> TForm2::AskFolder(const std::string& title) {
    browseFolder1_.title = title;
    if (!browseFolder1_.Execute(this))
        return std::nullopt;
    return Path(browseFolder1_.directory);
}

} // namespace qx5
