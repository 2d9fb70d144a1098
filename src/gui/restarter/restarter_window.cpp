/*
 * Shows the state of a RestarterMachine in a dialog and passes the user's choices on to it. The
 * machine starts when the window is first shown, and a timer then drives it step by step on the
 * GUI thread. It reports back through events: Render copies its whole screen to the widgets after
 * a change, while the others write to the log and the progress bar. The lists of versions and
 * backups are tied to their data by row number only, so rows and data must keep the same order.
 */
#include "gui/restarter/restarter_window.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "foundation/dates.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Milliseconds between two calls of the machine's Step, so about two steps a second while the
// timer runs.
constexpr int kTick = 500;

// The enumerator's value is used directly as the index in the page stack, so the order of
// RestarterPage and that of the addWidget calls in the constructor must change together.
int PageIndex(RestarterPage page) {
    return static_cast<int>(page);
}

// The text is translated here, so callers pass the source text marked with TrNoop, not a
// translated one.
QPushButton* ChoiceButton(const char* text, Ico icon, QWidget* parent) {
    auto* button = new QPushButton(Icon(icon), Q(Tr(text)), parent);
    button->setMinimumHeight(40);
    button->setStyleSheet("text-align: left; padding-left: 12px;");
    return button;
}

} // namespace

RestarterWindow::RestarterWindow(StartOptions options, IRestarterSystem& system, Path programFolder)
    : programFolder_(std::move(programFolder)) {
    // The events use widgets that are created further down, so the machine may raise them only
    // after this constructor has finished. It gets its start from showEvent.
    machine_ = std::make_unique<RestarterMachine>(
        std::move(options), system,
        RestarterMachine::Events{
            .line = [this](const std::string& text) { AddLine(text); },
            .progress = [this](std::uint64_t total, std::uint64_t processed) { Progress(total, processed); },
            .changed = [this] { Render(); },
            .message = [this](const TSWMessageData& message) { Message(message); }});
    setWindowTitle(Q(Tr("!QX5 Restarter")));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* image = new QLabel(this);
    image->setPixmap(Icon(Ico::tools).pixmap(48, 48));
    image->setAlignment(Qt::AlignTop);
    head->addWidget(image);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    status_->setMinimumHeight(64);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    head->addWidget(status_, 1);
    layout->addLayout(head);

    pages_ = new QStackedWidget(this);
    pages_->addWidget(LogPage());
    pages_->addWidget(VersionsPage());
    pages_->addWidget(RestorePage());
    // An empty page that keeps its place in the stack. Without it the choice page would move from
    // index 4 to 3 and no longer match the index that PageIndex gives.
    pages_->addWidget(new QWidget(this));
    pages_->addWidget(ChoicePage());
    layout->addWidget(pages_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    restore_ = new QPushButton(Q(Tr("Restore")), this);
    restore_->setDefault(true);
    restore_->hide();
    cancel_ = new QPushButton(Q(Tr("Cancel")), this);
    buttons->addWidget(restore_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(restore_, &QPushButton::clicked, this, [this] { RestoreClicked(); });
    // Goes through closeEvent, so the button is subject to the same CanClose check as the window's
    // frame.
    connect(cancel_, &QPushButton::clicked, this, [this] { close(); });

    timer_.setInterval(kTick);
    // Only connected here; Render starts and stops the timer as the machine's screen asks.
    connect(&timer_, &QTimer::timeout, this, [this] { machine_->Step(); });
    setFixedSize(560, 420);
}

RestarterWindow::~RestarterWindow() = default;

QWidget* RestarterWindow::LogPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    memo_ = new QPlainTextEdit(page);
    memo_->setReadOnly(true);
    layout->addWidget(memo_, 1);
    progress_ = new QProgressBar(page);
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    return page;
}

QWidget* RestarterWindow::VersionsPage() {
    versions_ = new QTreeWidget(this);
    versions_->setRootIsDecorated(false);
    versions_->setHeaderLabels({Q(Tr("Version")), Q(Tr("Date"))});
    versions_->header()->setSectionResizeMode(QHeaderView::Stretch);
    // Rows are in the order of the machine's versions, so the row number is the version's index.
    // An empty selection is passed on as no value, which takes back an earlier choice.
    connect(versions_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = versions_->selectedItems();
        machine_->SelectVersion(selected.isEmpty() ? std::nullopt
                                                   : std::optional<std::size_t>(static_cast<std::size_t>(
                                                         versions_->indexOfTopLevelItem(selected.front()))));
    });
    return versions_;
}

QWidget* RestarterWindow::RestorePage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    individual_ = new QRadioButton(Q(Tr("Restore backup from file (including protocols and message databases)")), page);
    // Checked before the handler below is connected, so the handler does not run while the widgets
    // it uses are still missing. The starting states are therefore set by hand: the backup list is
    // disabled further down to match this choice.
    individual_->setChecked(true);
    layout->addWidget(individual_);
    auto* fileRow = new QHBoxLayout;
    fileRow->setContentsMargins(20, 0, 0, 0);
    backupFile_ = new QLineEdit(page);
    browse_ = new QPushButton(Icon(Ico::folderOpen), {}, page);
    fileRow->addWidget(backupFile_, 1);
    fileRow->addWidget(browse_);
    layout->addLayout(fileRow);
    automatic_ = new QRadioButton(Q(Tr("Restore automatic backup (configuration only)")), page);
    layout->addWidget(automatic_);
    backups_ = new QTreeWidget(page);
    backups_->setRootIsDecorated(false);
    backups_->setHeaderLabels({Q(Tr("Backup from")), Q(Tr("Backup reason"))});
    // The header of a tree view ignores clicks unless sorting is on. This turns clicks on without
    // Qt's own sorting, which would reorder the rows but not backupItems_.
    backups_->header()->setSectionsClickable(true);
    backups_->setColumnWidth(0, 160);
    backups_->setEnabled(false);
    layout->addWidget(backups_, 1);

    // Both radio buttons have the same parent and so exclude each other. Choosing the automatic
    // backup unchecks this one, so a single handler covers both directions.
    connect(individual_, &QRadioButton::toggled, this, [this] {
        backupFile_->setEnabled(individual_->isChecked());
        browse_->setEnabled(individual_->isChecked());
        backups_->setEnabled(!individual_->isChecked());
        UpdateRestoreButton();
    });
    connect(backupFile_, &QLineEdit::textChanged, this, [this] { UpdateRestoreButton(); });
    connect(backups_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateRestoreButton(); });
    connect(backups_->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
    connect(browse_, &QPushButton::clicked, this, [this] { ChooseBackupFile(); });
    return page;
}

QWidget* RestarterWindow::ChoicePage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    QPushButton* restore = ChoiceButton(TrNoop("Restore a !QX5 data backup"), Ico::folderOpen, page);
    QPushButton* rollback =
        ChoiceButton(TrNoop("Roll back !QX5 to a previously installed version"), Ico::replace, page);
    QPushButton* update = ChoiceButton(TrNoop("Install !QX5 update package"), Ico::updateAvailable, page);
    for (QPushButton* button : {restore, rollback, update})
        layout->addWidget(button);
    layout->addStretch();
    // The list is filled before the machine is told. A start directly in restore mode does not
    // pass through this page and gets its list from showEvent instead.
    connect(restore, &QPushButton::clicked, this, [this] {
        ListAutomaticBackups();
        machine_->ChooseRestore();
    });
    connect(rollback, &QPushButton::clicked, this, [this] { machine_->ChooseRollback(); });
    connect(update, &QPushButton::clicked, this, [this] { ChooseUpdatePackage(); });
    return page;
}

void RestarterWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt sends a show event each time the window appears again, for instance after it was
    // minimized. The flag keeps the machine from being started a second time.
    if (shown_)
        return;
    shown_ = true;
    if (machine_->Mode() == TRestartMode::rmRestore)
        ListAutomaticBackups();
    machine_->Show(programFolder_);
}

void RestarterWindow::closeEvent(QCloseEvent* event) {
    // An installation is never broken off halfway.
    if (!machine_->CanClose())
        return event->ignore();
    timer_.stop();
    QDialog::closeEvent(event);
}

// Escape calls reject without a close event, so the check in closeEvent alone would not stop it.
void RestarterWindow::reject() {
    if (machine_->CanClose())
        QDialog::reject();
}

// Runs at each change the machine reports and sets everything from the current screen. Empty texts
// mean that the caption or label in place stays as it is.
void RestarterWindow::Render() {
    const RestarterScreen& screen = machine_->Screen();
    if (!screen.caption.empty())
        setWindowTitle(Q(screen.caption));
    status_->setText(Q(screen.status));
    pages_->setCurrentIndex(PageIndex(screen.page));
    // The visibility test makes the window shrink only once: the height goes from 420 to 120, and
    // later calls find the pages hidden. Without it each change would take off another 300.
    if (screen.compact && pages_->isVisible()) {
        pages_->hide();
        setFixedSize(width(), height() - 300);
    }
    restore_->setVisible(screen.restore.visible);
    // On the restore page without a button text from the machine, the user's input decides whether
    // the button is enabled; otherwise the machine's flag does.
    if (screen.page == RestarterPage::Restore && screen.restore.text.empty())
        UpdateRestoreButton();
    else
        restore_->setEnabled(screen.restore.enabled);
    if (!screen.restore.text.empty())
        restore_->setText(Q(screen.restore.text));
    cancel_->setEnabled(screen.cancel.enabled);
    if (!screen.cancel.text.empty())
        cancel_->setText(Q(screen.cancel.text));
    // Filling the list clears it and with it the user's selection, so it is done only when the
    // number of versions differs from the number shown.
    if (screen.versions.size() != versionsShown_ && screen.page == RestarterPage::Versions)
        ShowVersions();
    // Starting a running timer would begin its interval anew, and changes that come faster than
    // the interval would then hold off the next step for good.
    if (screen.timerOn && !timer_.isActive())
        timer_.start();
    else if (!screen.timerOn)
        timer_.stop();
    // The machine may still be in the middle of the call that reported the change, so closing
    // waits until control is back in the event loop. Exit code 0 becomes Accepted, any other
    // Rejected.
    if (screen.closeRequested)
        QTimer::singleShot(0, this, [this] { done(machine_->Screen().exitCode == 0 ? Accepted : Rejected); });
}

void RestarterWindow::ShowVersions() {
    versionsShown_ = machine_->Screen().versions.size();
    versions_->clear();
    for (const TPackageInfo& version : machine_->Screen().versions)
        new QTreeWidgetItem(
            versions_, {Q(Format("%d.%.2d.%.4d", version.version.major, version.version.minor, version.version.build)),
                        Q(DateTimeToStr(version.date))});
}

void RestarterWindow::ListAutomaticBackups() {
    // The qx5:: picks the free function, which this method's own name would otherwise hide.
    // Passing order_ keeps the sorting that the user last chose.
    backupItems_ = qx5::ListAutomaticBackups(DirMan().Decode("$DATA$\\Backup"), order_);
    FillAutomaticBackups();
}

void RestarterWindow::FillAutomaticBackups() {
    backups_->clear();
    for (const TUpdateItem& item : backupItems_)
        new QTreeWidgetItem(backups_, {Q(DateTimeToStr(DateTime::FromSystem(item.date))), Q(item.reason)});
}

// A click on the column that already sorts in ascending order turns it round; any other click
// starts ascending. From ReasonDescending, a click on the date column gives DateAscending. The
// data is sorted and the rows are rebuilt from it, so that row numbers still lead to the right
// backup.
void RestarterWindow::SortBy(int column) {
    using enum BackupOrder;
    if (column == 0)
        order_ = order_ == DateAscending ? DateDescending : DateAscending;
    else
        order_ = order_ == ReasonAscending ? ReasonDescending : ReasonAscending;
    SortBackups(backupItems_, order_);
    FillAutomaticBackups();
}

void RestarterWindow::UpdateRestoreButton() {
    // On the other pages the machine's flags rule the button, and input widgets that still send
    // signals must not override them.
    if (machine_->Screen().page != RestarterPage::Restore)
        return;
    restore_->setEnabled(individual_->isChecked() ? IsDataBackupFile(Path(backupFile_->text().toStdString()))
                                                  : !backups_->selectedItems().isEmpty());
}

void RestarterWindow::RestoreClicked() {
    // The one button does what the machine's mode calls for: roll back, start the program or
    // restore. In other modes a click has no effect.
    switch (machine_->Mode()) {
    case TRestartMode::rmRollback: machine_->RollbackToSelected(); break;
    case TRestartMode::rmRestart: machine_->StartMainProgramNow(); break;
    case TRestartMode::rmRestore: {
        const DialogMessage question{
            Tr("Restore backup?"),
            Tr("Do you really want to restore the data backup? Restoring the data backup will irreversible overwrite "
               "existing files (e.g. configuration, partner data base, conversions, etc.). All program files will "
               "stay unchanged."),
            {},
            {TModalResult::mrYes, TModalResult::mrNo},
            TMsgDlgType::mtConfirmation};
        if (MyWin().MessageDialog(question) != TModalResult::mrYes)
            return;
        Path archive;
        if (individual_->isChecked()) {
            archive = Path(backupFile_->text().toStdString());
        } else {
            const QList<QTreeWidgetItem*> selected = backups_->selectedItems();
            // Taking the first element of an empty list is undefined, so the click ends here if no
            // row is selected.
            if (selected.isEmpty())
                return;
            archive =
                backupItems_.at(static_cast<std::size_t>(backups_->indexOfTopLevelItem(selected.front()))).fileName;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        machine_->RestoreBackup(archive);
        QApplication::restoreOverrideCursor();
        break;
    }
    default: break;
    }
}

void RestarterWindow::ChooseBackupFile() {
    const QString file =
        QFileDialog::getOpenFileName(this, Q(Format(Tr("Select a %s data backup file"), "!QX5")), backupFile_->text(),
                                     Q(Format(Tr("%s data backup file"), "!QX5") + " (*.qx5bkp *.QX5BKP)"));
    // A cancelled dialog returns an empty name, and the path entered before is kept.
    if (!file.isEmpty())
        backupFile_->setText(file);
}

void RestarterWindow::ChooseUpdatePackage() {
    const QString file = QFileDialog::getOpenFileName(this, Q(Tr("Select update package")),
                                                      Q((DirMan().Decode("$DATA$") / "update.qx5pack").string()),
                                                      Q(Tr("!QX5 Package") + " (*.qx5pack)"));
    // After a cancelled dialog the machine is not told anything, so the choice page stays open.
    if (!file.isEmpty())
        machine_->ChooseUpdate(Path(file.toStdString()));
}

void RestarterWindow::AddLine(const std::string& text) {
    memo_->appendPlainText(Q(text));
}

void RestarterWindow::Progress(std::uint64_t total, std::uint64_t processed) {
    // The division brings large 64-bit totals into the range of int: 5368709120 becomes 5242880. A
    // total below 1024 gives 0, and Qt shows a bar with the range 0 to 0 as busy.
    const int maximum = static_cast<int>(total / 1024);
    if (progress_->maximum() != maximum)
        progress_->setRange(0, maximum);
    progress_->setValue(static_cast<int>(processed / 1024));
    // Draws at once. A normal update would wait for the event loop, which gets no turn while the
    // machine works inside one call.
    progress_->repaint();
}

// Progress can be nested. Say an outer operation of 10 steps stands at 3 when an inner one starts
// with 4: the pair 10 and 3 is put on the stack and the bar runs from 0 to 4. At the inner
// smtProgressMax the stack holds two entries, so 10 and 3 come back. At the outer one only a
// single entry is left, so the bar is filled and the stack emptied.
void RestarterWindow::Message(const TSWMessageData& message) {
    using enum TSWMessageType;
    const auto number = [&] {
        const auto* value = std::get_if<std::int64_t>(&message.extraData);
        // A message that carries no integer counts as 0, so smtProgressInit without a number turns
        // the bar into a busy indicator.
        return value ? static_cast<int>(*value) : 0;
    };
    switch (message.messageType) {
    case smtProgressInit:
        progressStack_.emplace_back(progress_->maximum(), progress_->value());
        progress_->setRange(0, number());
        progress_->setValue(0);
        break;
    case smtProgress: progress_->setValue(progress_->value() + 1); break;
    case smtProgressMax:
        if (progressStack_.size() > 1) {
            progress_->setRange(0, progressStack_.back().first);
            progress_->setValue(progressStack_.back().second);
            progressStack_.pop_back();
        } else {
            progress_->setValue(progress_->maximum());
            progressStack_.clear();
        }
        break;
    case smtProgressTo: progress_->setValue(number()); break;
    case smtBeginOperation:
    case smtEndOperation:
    case smtEvent: break;
    default: AddLine(Format("[%s] %s", smtToString(message.messageType), message.msgText)); break;
    }
}

} // namespace qx5
