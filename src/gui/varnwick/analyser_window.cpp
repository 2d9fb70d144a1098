/*
 * Builds the analyser's main window, joins the session, the jobs tree, the details panel and the
 * search bar, and draws what the session asks for. The session's callbacks post load and filter
 * events into `feed_`, which reaches the widgets through callbacks of its own, while the session
 * calls the window directly through the `AnalyserView` overrides. A new current job or a flip of
 * the SysWatch switch ends in `ShowJobDetails`, which also decides whether printing and saving are
 * possible. The actions must exist before the layout, whose toolbar, panels and start page reuse
 * them, and `CheckService` needs both, as it picks the first page.
 */
#include "gui/varnwick/analyser_window.h"

#include "gui/varnwick/analyser_search_bar.h"
#include "gui/varnwick/analyser_tray.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "gui/packages/about_box.h"
#include "gui/widgets/qt_text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace qx5 {
namespace {

using namespace analysis;

constexpr Setting<bool> kSysWatchInfo{"GUI|SysWatchInfo", false, TSettingMode::smUser};
constexpr Setting<std::string> kLastOpenPath{"GUI|LastOpenPath", "", TSettingMode::smUser};
// The -1 of Top and Left means that no position is stored: the constructor moves the window just
// when both values are zero or more.
constexpr Setting<int> kTop{"GUI|Window|Top", -1, TSettingMode::smUser};
constexpr Setting<int> kLeft{"GUI|Window|Left", -1, TSettingMode::smUser};
constexpr Setting<int> kWidth{"GUI|Window|Width", 800, TSettingMode::smUser};
constexpr Setting<int> kHeight{"GUI|Window|Height", 550, TSettingMode::smUser};
constexpr Setting<int> kProcWidth{"GUI|Window|ProcWidth", 250, TSettingMode::smUser};

constexpr std::string_view kDefaultProtocol = "$LOG$\\QX-Protocol.txt";
constexpr std::string_view kBackupFolder = "$LOG$\\Backup";
constexpr std::string_view kBackupPrefix = "QX-Protocol-";

} // namespace

// The lambdas given to `session_` name `feed_`, which is built later, so none of them may run
// while the members are being built. The order `session_`, `jobs_`, `details_`, `feed_` lets the
// later members take references to the earlier ones. The callbacks of `feed_` in turn need
// `searchBar_` and `progress_`, which stay null until `BuildLayout` has run.
AnalyserWindow::AnalyserWindow()
    : session_(*this, DirMan().Decode(kDefaultProtocol),
               {.notice = [this](TLoadNotice notice) { feed_.Post(std::move(notice)); },
                .loadFinished =
                    [this](int load, std::int64_t next, bool complete) {
                        feed_.Post(AnalyserFeed::LoadDone{load, next, complete});
                    },
                .loadProgress =
                    [this](int load, std::int64_t position, std::int64_t steps) {
                        feed_.Post(AnalyserFeed::LoadProgress{load, position, steps});
                    },
                .filterFound =
                    [this](int run, TGPID job) {
                        feed_.Post(AnalyserFeed::FilterFound{run, job});
                    },
                .filterFinished = [this](int run) { feed_.Post(AnalyserFeed::FilterDone{run}); }}),
      jobs_(
          session_.Protocol(), [this](const std::string& keyCode) { return session_.PartnerIDToName(keyCode); },
          nullptr),
      details_(
          session_.Protocol(), [this](const std::string& keyCode) { return session_.PartnerIDToName(keyCode); },
          [this](TGPID job) { jobs_.Select(job); }),
      feed_(*this, session_, jobs_,
            {.partnersChanged = [this] { searchBar_->UpdatePartnerMenu(); },
             .detailsDue = [this] { ShowJobDetails(); },
             .selectedGone = [this] { details_.Clear(); },
             .progress =
                 [this](int value, int maximum) {
                     // A maximum above zero ends the busy animation that `ShowBusy` starts with
                     // the range 0 to 0. The range goes first, because QProgressBar ignores a
                     // value outside its current range.
                     progress_->setRange(0, maximum);
                     progress_->setValue(value);
                 }}) {
    for (const auto* setting : {&kSysWatchInfo})
        Settings().DefSetting(*setting);
    // This default is the decoded log folder, known at run time only, so it cannot stand in the
    // constexpr setting as the other defaults do.
    Settings().DefSetting(kLastOpenPath.path, kLastOpenPath.mode, DirMan().Decode("$LOG$").native());
    for (const auto* setting : {&kTop, &kLeft, &kWidth, &kHeight, &kProcWidth})
        Settings().DefSetting(*setting);
    setObjectName("fmVarnwick");
    setMinimumSize(1024, 768);
    BuildActions();
    BuildLayout();
    Retranslate();
    // Qt raises a size below the minimum to that minimum, so the default of 800 by 550 opens as
    // 1024 by 768.
    resize(Settings().Get(kWidth), Settings().Get(kHeight));
    // Without a stored position the window system chooses the place.
    if (Settings().Get(kLeft) >= 0 && Settings().Get(kTop) >= 0)
        move(Settings().Get(kLeft), Settings().Get(kTop));
    session_.Loading().ListBackups(DirMan().Decode(kBackupFolder), kBackupPrefix);
    // Nothing is selected yet. `ShowJobDetails` enables both as soon as a job has details to show.
    print_->setEnabled(false);
    save_->setEnabled(false);
    CheckService();
}

// `session_` is the first member and so the last to be destroyed; `feed_`, `details_` and `jobs_`
// would be gone before it while its readers still used them.
AnalyserWindow::~AnalyserWindow() {
    // The threads go first: they report into the queue, and read the jobs that the tree shows.
    session_.Stop();
}

void AnalyserWindow::BuildActions() {
    open_ = texts_.Caption(new QAction(Icon(Ico::folderOpen), {}, this), TrNoop("Open protocol"));
    connect(open_, &QAction::triggered, this, [this] {
        // The name pattern is appended outside the translated text, so no translation can alter
        // it. It also takes names that go on after ".txt".
        const QString chosen =
            QFileDialog::getOpenFileName(this, Q(Tr("Select protocol file")), Q(Settings().Get(kLastOpenPath)),
                                         Q(Tr("!QX5 protocol files") + " (QX-Protocol*.txt*)"));
        // A cancelled dialog gives an empty name; page, protocol and stored folder then stay as
        // they are.
        if (chosen.isEmpty())
            return;
        session_.Open(Path(chosen.toStdString()));
        // The folder is stored, not the file, so that the next dialog starts where this one ended.
        Settings().Set(kLastOpenPath, Path(chosen.toStdString()).parent_path().native());
        ShowProtocolPage(true);
    });
    refresh_ = texts_.Caption(new QAction(Icon(Ico::refresh), {}, this), TrNoop("Refresh protocol"));
    connect(refresh_, &QAction::triggered, this, [this] { RefreshProtocol(); });
    loadDefault_ = texts_.Caption(new QAction(this), TrNoop("Load default protocol"));
    loadDefault_->setCheckable(true);
    connect(loadDefault_, &QAction::triggered, this, [this] {
        // Qt has already flipped the check mark when `triggered` arrives. It is put back to what
        // is really loaded, and `ShowDefaultLoaded` sets it once the session reports a change.
        loadDefault_->setChecked(session_.Loading().DefaultLoaded());
        session_.LoadDefault();
    });
    print_ = texts_.Caption(new QAction(Icon(Ico::print), {}, this), TrNoop("Print details"));
    connect(print_, &QAction::triggered, this,
            [this] { details_.Print(jobs_.SelectedJob(), sysWatchInfo_->isChecked()); });
    save_ = texts_.Caption(new QAction(Icon(Ico::save), {}, this), TrNoop("Save details"));
    connect(save_, &QAction::triggered, this,
            [this] { details_.Save(*this, jobs_.SelectedJob(), sysWatchInfo_->isChecked()); });
    sysWatchInfo_ = texts_.Caption(new QAction(this), TrNoop("Show SysWatch info"));
    sysWatchInfo_->setCheckable(true);
    // Set before the connection is made, so restoring the switch neither writes the setting back
    // nor draws the details.
    sysWatchInfo_->setChecked(Settings().Get(kSysWatchInfo));
    connect(sysWatchInfo_, &QAction::toggled, this, [this](bool on) {
        Settings().Set(kSysWatchInfo, on);
        ShowJobDetails();
    });

    QMenu* file = texts_.Caption(menuBar()->addMenu(QString()), TrNoop("&File"));
    file->addActions({open_, refresh_, loadDefault_});
    file->addSeparator();
    // The same two action objects serve this menu, the print button and the context menu of the
    // details, so enabling or disabling them once is enough for all three places.
    file->addActions({print_, save_});
    file->addSeparator();
    // Goes through `closeEvent`, as closing by the window frame does, so the geometry is stored
    // either way.
    texts_.Caption(file->addAction(Icon(Ico::quit), {}, this, &QWidget::close), TrNoop("Close"));
    QMenu* view = texts_.Caption(menuBar()->addMenu(QString()), TrNoop("&View"));
    languageMenu_ = texts_.Caption(view->addMenu(QString()), TrNoop("Language"));
    BuildLanguageMenu();
    view->addSeparator();
    view->addAction(sysWatchInfo_);
    minimizeToTray_ = texts_.Caption(view->addAction(QString()), TrNoop("Minimize to system tray"));
    minimizeToTray_->setCheckable(true);
    // Hidden until `CheckService` finds that there is a tray icon to minimize to.
    minimizeToTray_->setVisible(false);
    // The menu bar shows an icon in the place of the text, so this entry has none.
    texts_.Caption(menuBar()->addAction(QString(), this, [this] { TfmAboutQX::ShowAbout(this); }), TrNoop("About"));
}

void AnalyserWindow::BuildLayout() {
    BuildToolBar();
    QWidget* panels = BuildPanels();
    QWidget* start = BuildStartPage();
    pages_ = new QStackedWidget;
    // The order fixes the page numbers that `ShowProtocolPage` uses: 0 for the panels, 1 for the
    // start page.
    pages_->addWidget(panels);
    pages_->addWidget(start);
    setCentralWidget(pages_);
    status_ = new QLabel;
    status_->setMinimumWidth(250);
    statusBar()->addWidget(status_, 1);
    progress_ = new QProgressBar;
    progress_->setMaximumWidth(250);
    progress_->setRange(0, 0);
    progress_->hide();
    statusBar()->addPermanentWidget(progress_);
}

void AnalyserWindow::BuildToolBar() {
    QToolBar* tools = addToolBar(QString());
    tools->setObjectName("ToolBar3");
    tools->setMovable(false);
    auto* openButton = new QToolButton(tools);
    openButton->setDefaultAction(open_);
    protocolsMenu_ = new QMenu(openButton);
    // The list is made anew at each opening, so it shows the backups and check marks of that
    // moment.
    connect(protocolsMenu_, &QMenu::aboutToShow, this, [this] { ShowBackupMenu(); });
    openButton->setMenu(protocolsMenu_);
    openButton->setPopupMode(QToolButton::MenuButtonPopup);
    tools->addWidget(openButton);
    tools->addAction(refresh_);
    tools->addSeparator();

    // The search bar adds its controls to the toolbar it is given, so the place of this line sets
    // their place between the two separators.
    searchBar_ = new AnalyserSearchBar(*tools, session_, texts_);
    tools->addSeparator();
    auto* printButton = new QToolButton(tools);
    printButton->setDefaultAction(print_);
    auto* printMenu = new QMenu(printButton);
    printMenu->addActions({print_, save_});
    printButton->setMenu(printMenu);
    printButton->setPopupMode(QToolButton::MenuButtonPopup);
    tools->addWidget(printButton);
}

QWidget* AnalyserWindow::BuildPanels() {
    TreeListView& details = details_.View();
    details.setObjectName("extlvDetails");
    details.header()->resizeSection(0, 190);
    details.header()->setStretchLastSection(false);
    // With the stretching of the last section switched off, the event column takes the width that
    // the time and ID columns leave.
    details.header()->setSectionResizeMode(1, QHeaderView::Stretch);
    details.header()->resizeSection(2, 120);
    details.setContextMenuPolicy(Qt::ActionsContextMenu);
    details.addActions({print_, save_});

    const auto captioned = [this](const char* caption, QWidget* inside) {
        auto* panel = new QWidget;
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel* title = texts_.Label(caption);
        title->setMargin(3);
        title->setStyleSheet("font-weight: bold");
        layout->addWidget(title);
        layout->addWidget(inside);
        return panel;
    };
    auto* splitter = new QSplitter;
    splitter_ = splitter;
    QWidget* processes = captioned(TrNoop("Processes"), &jobs_.View());
    processes->setObjectName("pnlProcesses");
    splitter->addWidget(processes);
    // The splitter becomes the parent of the details view, but the view is a member of `details_`.
    // It is destroyed with that member, before QMainWindow deletes its remaining children, and so
    // is not deleted twice.
    splitter->addWidget(captioned(TrNoop("Details"), &details));
    // A larger or smaller window changes the details, not the jobs panel, which keeps the width it was closed with.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    jobs_.View().setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction* expand = texts_.Caption(new QAction(this), TrNoop("Expand all"));
    connect(expand, &QAction::triggered, &jobs_.View(), &QTreeView::expandAll);
    QAction* collapse = texts_.Caption(new QAction(this), TrNoop("Collapse all"));
    connect(collapse, &QAction::triggered, this, [this] {
        jobs_.View().collapseAll();
        jobs_.View().scrollToTop();
        // Dropping the current row fires `currentChanged`, and `ShowJobDetails` then draws the
        // details anew for no selected job.
        jobs_.View().setCurrentIndex({});
    });
    jobs_.View().addActions({expand, collapse});
    // A view gets a new selection model with `setModel`. The tree sets its model in its
    // constructor, so this connection holds; a later `setModel` would cut it off.
    connect(jobs_.View().selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowJobDetails(); });
    return splitter;
}

QWidget* AnalyserWindow::BuildStartPage() {
    auto* start = new QWidget;
    auto* startLayout = new QVBoxLayout(start);
    startLayout->addStretch();
    QLabel* noProtocol = texts_.Label(TrNoop("<No protocol loaded>"));
    noProtocol->setTextFormat(Qt::PlainText);
    noProtocol->setAlignment(Qt::AlignCenter);
    startLayout->addWidget(noProtocol);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    startDefault_ = new QPushButton;
    texts_.Caption(startDefault_, TrNoop("Load default protocol"));
    startDefault_->setDefault(true);
    // The start page's buttons trigger the menu's actions, so both ways run the same code,
    // including the repair of the check mark.
    connect(startDefault_, &QPushButton::clicked, loadDefault_, &QAction::trigger);
    auto* startOpen = new QPushButton;
    texts_.Caption(startOpen, TrNoop("Open protocol"));
    connect(startOpen, &QPushButton::clicked, open_, &QAction::trigger);
    buttons->addWidget(startDefault_);
    buttons->addWidget(startOpen);
    buttons->addStretch();
    startLayout->addLayout(buttons);
    startLayout->addStretch();

    return start;
}

void AnalyserWindow::ShowProtocolPage(bool protocol) {
    pages_->setCurrentIndex(protocol ? 0 : 1);
    // The toolbars are searched for by type, so one added later is hidden on the start page too.
    for (QToolBar* bar : findChildren<QToolBar*>())
        bar->setVisible(protocol);
    statusBar()->setVisible(protocol);
    // Refreshing is offered for the default protocol alone, not for a file that was opened by
    // hand.
    refresh_->setEnabled(protocol && session_.Loading().DefaultLoaded());
    // The disk is asked at each change of page, so a protocol file that appears later enables the
    // button with the next change.
    startDefault_->setEnabled(FileExists(session_.Loading().DefaultProtocol()));
}

// With `all` false the protocol itself stays: the partners in the search bar and the tree's record
// of copied links are kept. Printing and saving are disabled here, because `details_.Clear` does
// not touch the actions.
void AnalyserWindow::DropRows(bool all) {
    jobs_.Clear(all);
    details_.Clear();
    if (all)
        searchBar_->ForgetPartners();
    print_->setEnabled(false);
    save_->setEnabled(false);
}

// Qt keeps override cursors on a stack, so a call with true needs exactly one later call with
// false; an unpaired one would leave the busy cursor on the whole application.
void AnalyserWindow::ShowBusy(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        progress_->setRange(0, 0); // busy until the reader knows how much there is to read
        progress_->show();
    } else {
        QApplication::restoreOverrideCursor();
        progress_->hide();
    }
}

void AnalyserWindow::ShowLoaded(const Path& file, double seconds) {
    status_->setText(Q(LoadedStatus(file, seconds)));
    searchBar_->OfferFileNames();
}

void AnalyserWindow::ClearStatus() {
    status_->clear();
}

void AnalyserWindow::ClearDetails() {
    details_.Clear();
}

// Sets the check mark through `setChecked`, which does not emit `triggered`, so showing the state
// does not start another load.
void AnalyserWindow::ShowDefaultLoaded(bool loaded) {
    loadDefault_->setChecked(loaded);
    refresh_->setEnabled(loaded);
}

void AnalyserWindow::ShowIdSearch(const std::string& ids) {
    searchBar_->ShowIdSearch(ids);
}

void AnalyserWindow::ClearSearchText() {
    searchBar_->ClearText();
}

void AnalyserWindow::ShowPartnerFilter(const std::string& caption) {
    searchBar_->ShowPartner(caption);
}

// `x` and `y` include the window frame and `move` expects the same, while `width` and `height`
// leave it out as `resize` does. Reopening therefore does not shift or grow the window.
void AnalyserWindow::closeEvent(QCloseEvent* event) {
    Settings().Set(kTop, y());
    Settings().Set(kLeft, x());
    Settings().Set(kWidth, width());
    Settings().Set(kHeight, height());
    Settings().Set(kProcWidth, splitter_->sizes().front());
    QMainWindow::closeEvent(event);
}

void AnalyserWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs at the first showing only. Later ones, such as a return from hiding, keep the width
    // that the operator has dragged.
    if (std::exchange(panelSized_, true))
        return;
    // Sizes given before the splitter has its own width are scaled to it, so they are given once it is laid out.
    if (QLayout* frame = layout())
        frame->activate();
    // A negative stored width counts as 0. With a splitter 1000 wide, a handle of 5 and 250
    // stored, the jobs get 250 and the details 745; the details' share is held at 0 when the
    // window is too narrow.
    const int jobs = std::max(Settings().Get(kProcWidth), 0);
    splitter_->setSizes({jobs, std::max(splitter_->width() - splitter_->handleWidth() - jobs, 0)});
}

// A key arrives here when the focused child has not accepted it, so F5 works from wherever the
// child passes it on.
void AnalyserWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5)
        RefreshProtocol();
    else
        QMainWindow::keyPressEvent(event);
}

void AnalyserWindow::ShowBackupMenu() {
    const ProtocolLoading& loading = session_.Loading();
    // `clear` also deletes the entries of the last opening, which this menu owns, along with their
    // connections.
    protocolsMenu_->clear();
    QAction* current = protocolsMenu_->addAction(Q(Tr("Current !QX5 protocol")));
    current->setCheckable(true);
    current->setChecked(loading.DefaultLoaded());
    current->setEnabled(FileExists(loading.DefaultProtocol()));
    connect(current, &QAction::triggered, loadDefault_, &QAction::trigger);
    for (std::size_t index = 0; index < loading.Backups().size(); ++index) {
        const TBackupItem& backup = loading.Backups()[index];
        std::string caption = DisplayTime(backup.startDate);
        // A backup without an end date is listed by its start alone; one with both reads as "start
        // - end".
        if (!backup.endDate.IsZero())
            caption += " - " + DisplayTime(backup.endDate);
        QAction* item = protocolsMenu_->addAction(Q(caption));
        item->setCheckable(true);
        item->setChecked(backup.loaded || backup.fileName == loading.CurrentFile());
        // The position is captured by value, as the loop variable is gone by the time of the
        // click. It refers to the list as it stood when the menu opened.
        connect(item, &QAction::triggered, this, [this, index] { session_.AddBackup(index); });
    }
}

// A minimized window is restored first, since `show` alone would leave it minimized; `show` then
// covers a hidden one. The window is in front before the command line runs, so that its result is
// seen.
void AnalyserWindow::HandleInstanceCommandLine(const std::string& text) {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    ProcessCommandLine(text);
}

void AnalyserWindow::CheckService() {
    // `Monitor` tells the session whether this pointer is set. It is the last member and so goes
    // first, while the window and `texts_`, which the tray was given, still exist.
    tray_ = AnalyserTray::Make(*this, texts_);
    if (!tray_) {
        // Without a tray the window opens on the panels, otherwise on the start page.
        ShowProtocolPage(true);
        return;
    }
    // Static, so that the lambda below can use it without a capture after this method has
    // returned.
    static constexpr Setting<bool> kMinimizeToTray{"GUI|Window|MinimizeToTray", true, TSettingMode::smUser};
    Settings().DefSetting(kMinimizeToTray);
    minimizeToTray_->setChecked(Settings().Get(kMinimizeToTray));
    minimizeToTray_->setVisible(true);
    connect(minimizeToTray_, &QAction::toggled, this, [](bool on) { Settings().Set(kMinimizeToTray, on); });
    ShowProtocolPage(false);
}

// Also called when nothing is selected: `Show` then empties the panel and gives false, which
// disables printing and saving.
void AnalyserWindow::ShowJobDetails() {
    const bool shown = details_.Show(jobs_.SelectedJob(), sysWatchInfo_->isChecked());
    print_->setEnabled(shown);
    save_->setEnabled(shown);
}

} // namespace qx5
