#include "gui/varnwick/analyser_window.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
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
#include <QCompleter>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStringListModel>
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
constexpr Setting<int> kTop{"GUI|Window|Top", -1, TSettingMode::smUser};
constexpr Setting<int> kLeft{"GUI|Window|Left", -1, TSettingMode::smUser};
constexpr Setting<int> kWidth{"GUI|Window|Width", 800, TSettingMode::smUser};
constexpr Setting<int> kHeight{"GUI|Window|Height", 550, TSettingMode::smUser};
constexpr Setting<int> kProcWidth{"GUI|Window|ProcWidth", 250, TSettingMode::smUser};

constexpr std::string_view kDefaultProtocol = "$LOG$\\QX-Protocol.txt";
constexpr std::string_view kBackupFolder = "$LOG$\\Backup";
constexpr std::string_view kBackupPrefix = "QX-Protocol-";
constexpr std::size_t kNoticesPerTurn = 500;

} // namespace

AnalyserWindow::AnalyserWindow()
    : loading_(protocol_, DirMan().Decode(kDefaultProtocol),
               {.notice = [this](TLoadNotice notice) { Post(std::move(notice)); },
                .finished =
                    [this](int load, std::int64_t next, bool complete) {
                        Post(LoadDone{load, next, complete});
                    },
                .progress =
                    [this](int load, std::int64_t position, std::int64_t steps) {
                        Post(LoadProgress{load, position, steps});
                    }}),
      jobs_(
          protocol_, [this](const std::string& keyCode) { return PartnerIDToName(keyCode); }, nullptr),
      details_(detailsModel_, nullptr) {
    for (const auto* setting : {&kSysWatchInfo})
        Settings().DefSetting(*setting);
    Settings().DefSetting(kLastOpenPath.path, kLastOpenPath.mode, DirMan().Decode("$LOG$").native());
    for (const auto* setting : {&kTop, &kLeft, &kWidth, &kHeight, &kProcWidth})
        Settings().DefSetting(*setting);
    setObjectName("fmVarnwick");
    setMinimumSize(1024, 768);
    BuildActions();
    BuildLayout();
    Retranslate();
    resize(Settings().Get(kWidth), Settings().Get(kHeight));
    if (Settings().Get(kLeft) >= 0 && Settings().Get(kTop) >= 0)
        move(Settings().Get(kLeft), Settings().Get(kTop));
    FillBackupList();
    print_->setEnabled(false);
    save_->setEnabled(false);
    CheckService();
}

AnalyserWindow::~AnalyserWindow() {
    // The threads go first: they report into the queue, and read the jobs that the tree shows.
    filterThread_.reset();
    loading_.StopReading();
}

void AnalyserWindow::BuildActions() {
    open_ = texts_.Caption(new QAction(Icon(Ico::folderOpen), {}, this), TrNoop("Open protocol"));
    connect(open_, &QAction::triggered, this, [this] {
        const QString chosen =
            QFileDialog::getOpenFileName(this, Q(Tr("Select protocol file")), Q(Settings().Get(kLastOpenPath)),
                                         Q(Tr("!QX5 protocol files") + " (QX-Protocol*.txt*)"));
        if (chosen.isEmpty())
            return;
        filter_.ClearAll();
        LoadProtocol(LoadMode::File, Path(chosen.toStdString()));
        Settings().Set(kLastOpenPath, Path(chosen.toStdString()).parent_path().native());
        ShowProtocolPage(true);
    });
    refresh_ = texts_.Caption(new QAction(Icon(Ico::refresh), {}, this), TrNoop("Refresh protocol"));
    connect(refresh_, &QAction::triggered, this, [this] { RefreshProtocol(); });
    loadDefault_ = texts_.Caption(new QAction(this), TrNoop("Load default protocol"));
    loadDefault_->setCheckable(true);
    connect(loadDefault_, &QAction::triggered, this, [this] {
        loadDefault_->setChecked(loading_.DefaultLoaded());
        if (!FileExists(loading_.DefaultProtocol()) || loading_.DefaultLoaded())
            return;
        ShowProtocolPage(true);
        filter_.ClearAll();
        const bool anyBackup = loading_.AnyBackupLoaded();
        loading_.SetCurrentOnAdd(anyBackup);
        LoadProtocol(anyBackup ? LoadMode::AddBackup : LoadMode::File, loading_.DefaultProtocol());
    });
    print_ = texts_.Caption(new QAction(Icon(Ico::print), {}, this), TrNoop("Print details"));
    connect(print_, &QAction::triggered, this, [this] { PrintDetails(); });
    save_ = texts_.Caption(new QAction(Icon(Ico::save), {}, this), TrNoop("Save details"));
    connect(save_, &QAction::triggered, this, [this] { SaveDetails(); });
    sysWatchInfo_ = texts_.Caption(new QAction(this), TrNoop("Show SysWatch info"));
    sysWatchInfo_->setCheckable(true);
    sysWatchInfo_->setChecked(Settings().Get(kSysWatchInfo));
    connect(sysWatchInfo_, &QAction::toggled, this, [this](bool on) {
        Settings().Set(kSysWatchInfo, on);
        ShowJobDetails();
    });

    QMenu* file = texts_.Caption(menuBar()->addMenu(QString()), TrNoop("&File"));
    file->addActions({open_, refresh_, loadDefault_});
    file->addSeparator();
    file->addActions({print_, save_});
    file->addSeparator();
    texts_.Caption(file->addAction(Icon(Ico::quit), {}, this, &QWidget::close), TrNoop("Close"));
    QMenu* view = texts_.Caption(menuBar()->addMenu(QString()), TrNoop("&View"));
    languageMenu_ = texts_.Caption(view->addMenu(QString()), TrNoop("Language"));
    BuildLanguageMenu();
    view->addSeparator();
    view->addAction(sysWatchInfo_);
    minimizeToTray_ = texts_.Caption(view->addAction(QString()), TrNoop("Minimize to system tray"));
    minimizeToTray_->setCheckable(true);
    minimizeToTray_->setVisible(false);
    // The menu bar shows an icon in the place of the text, so this entry has none.
    texts_.Caption(menuBar()->addAction(QString(), this, [this] { TfmAboutQX::ShowAbout(this); }), TrNoop("About"));
}

void AnalyserWindow::BuildLayout() {
    QToolBar* tools = addToolBar(QString());
    tools->setObjectName("ToolBar3");
    tools->setMovable(false);
    auto* openButton = new QToolButton(tools);
    openButton->setDefaultAction(open_);
    protocolsMenu_ = new QMenu(openButton);
    connect(protocolsMenu_, &QMenu::aboutToShow, this, [this] { ShowBackupMenu(); });
    openButton->setMenu(protocolsMenu_);
    openButton->setPopupMode(QToolButton::MenuButtonPopup);
    tools->addWidget(openButton);
    tools->addAction(refresh_);
    tools->addSeparator();

    partnerButton_ = new QToolButton(tools);
    partnerButton_->setObjectName("aedtPartnerFilter");
    texts_.Tip(partnerButton_, TrNoop("Partner filter"));
    partnerButton_->setIcon(Icon(Ico::filter));
    partnerButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    partnerButton_->setMinimumWidth(200);
    partnerMenu_ = new QMenu(partnerButton_);
    partnerButton_->setMenu(partnerMenu_);
    partnerButton_->setPopupMode(QToolButton::InstantPopup);
    tools->addWidget(partnerButton_);

    search_ = new QLineEdit(tools);
    search_->setObjectName("aedtFilter");
    texts_.Tip(search_, TrNoop("Search for ID or file name"));
    search_->setFixedWidth(350);
    search_->setClearButtonEnabled(true);
    auto* completer = new QCompleter(new QStringListModel(search_), search_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    search_->setCompleter(completer);
    connect(search_, &QLineEdit::returnPressed, this,
            [this] { SearchJobs(idSearchMode_ ? SearchKind::Id : SearchKind::File, search_->text().toStdString()); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && filter_.ExistsIdOrFileInJob())
            ClearSearch();
    });
    tools->addWidget(search_);
    searchMode_ = new QToolButton(tools);
    connect(searchMode_, &QToolButton::clicked, this, [this] { ToggleSearchMode(); });
    tools->addWidget(searchMode_);
    tools->addSeparator();
    auto* printButton = new QToolButton(tools);
    printButton->setDefaultAction(print_);
    auto* printMenu = new QMenu(printButton);
    printMenu->addActions({print_, save_});
    printButton->setMenu(printMenu);
    printButton->setPopupMode(QToolButton::MenuButtonPopup);
    tools->addWidget(printButton);

    details_.setObjectName("extlvDetails");
    details_.header()->resizeSection(0, 190);
    details_.header()->setStretchLastSection(false);
    details_.header()->setSectionResizeMode(1, QHeaderView::Stretch);
    details_.header()->resizeSection(2, 120);
    details_.setContextMenuPolicy(Qt::ActionsContextMenu);
    details_.addActions({print_, save_});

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
    splitter->addWidget(captioned(TrNoop("Details"), &details_));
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
        jobs_.View().setCurrentIndex({});
    });
    jobs_.View().addActions({expand, collapse});
    connect(jobs_.View().selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowJobDetails(); });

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
    connect(startDefault_, &QPushButton::clicked, loadDefault_, &QAction::trigger);
    auto* startOpen = new QPushButton;
    texts_.Caption(startOpen, TrNoop("Open protocol"));
    connect(startOpen, &QPushButton::clicked, open_, &QAction::trigger);
    buttons->addWidget(startDefault_);
    buttons->addWidget(startOpen);
    buttons->addStretch();
    startLayout->addLayout(buttons);
    startLayout->addStretch();

    pages_ = new QStackedWidget;
    pages_->addWidget(splitter);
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

void AnalyserWindow::FillBackupList() {
    loading_.ListBackups(DirMan().Decode(kBackupFolder), kBackupPrefix);
}

void AnalyserWindow::ShowProtocolPage(bool protocol) {
    pages_->setCurrentIndex(protocol ? 0 : 1);
    for (QToolBar* bar : findChildren<QToolBar*>())
        bar->setVisible(protocol);
    statusBar()->setVisible(protocol);
    refresh_->setEnabled(protocol && loading_.DefaultLoaded());
    startDefault_->setEnabled(FileExists(loading_.DefaultProtocol()));
}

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
    if (std::exchange(panelSized_, true))
        return;
    // Sizes given before the splitter has its own width are scaled to it, so they are given once it is laid out.
    if (QLayout* frame = layout())
        frame->activate();
    const int jobs = std::max(Settings().Get(kProcWidth), 0);
    splitter_->setSizes({jobs, std::max(splitter_->width() - splitter_->handleWidth() - jobs, 0)});
}

void AnalyserWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5)
        RefreshProtocol();
    else
        QMainWindow::keyPressEvent(event);
}

std::string AnalyserWindow::PartnerIDToName(const std::string& keyCode) const {
    if (keyCode.empty())
        return Tr("Unkown");
    std::string name = Partners().KeyCodeToName(keyCode);
    return name.empty() ? protocol_.partners.IDToPartner(keyCode) : name;
}

void AnalyserWindow::Post(Pending pending) {
    const std::lock_guard lock(queueSync_);
    queue_.push_back(std::move(pending));
    if (std::exchange(drainPosted_, true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { Drain(); }, Qt::QueuedConnection);
}

void AnalyserWindow::Drain() {
    std::deque<Pending> taken;
    {
        const std::lock_guard lock(queueSync_);
        // A long load comes in portions, so that the window answers meanwhile.
        const std::size_t count = std::min(queue_.size(), kNoticesPerTurn);
        taken.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.begin() + count));
        queue_.erase(queue_.begin(), queue_.begin() + count);
        drainPosted_ = !queue_.empty();
        if (drainPosted_)
            QMetaObject::invokeMethod(
                this, [this] { Drain(); }, Qt::QueuedConnection);
    }
    // A run of notices reads the jobs under one lock, which the reader holds for its batches: a lock for each notice
    // would wait for a batch each time. Under it only what the tree shows of each job is read; the rows are made
    // once it is let go, while the reader goes on. What writes into the jobs waits for the end of the run.
    const auto jobOf = [](const Pending& pending) -> std::optional<TGPID> {
        if (const auto* notice = std::get_if<TLoadNotice>(&pending))
            return notice->job;
        if (const auto* found = std::get_if<FilterFound>(&pending))
            return found->job;
        return std::nullopt;
    };
    for (std::size_t at = 0; at < taken.size();) {
        std::size_t end = at;
        while (end < taken.size() && jobOf(taken[end]))
            ++end;
        if (end == at) {
            if (const auto* done = std::get_if<FilterDone>(&taken[at]))
                Handle(*done);
            else if (const auto* loaded = std::get_if<LoadDone>(&taken[at]))
                Handle(*loaded);
            else
                Handle(std::get<LoadProgress>(taken[at]));
            ++at;
            continue;
        }
        std::vector<JobsTree::JobLook> looks;
        looks.reserve(end - at);
        {
            const auto jobs = protocol_.jobs.Read();
            for (std::size_t index = at; index < end; ++index)
                looks.push_back(JobsTree::Look(jobs, *jobOf(taken[index]), filter_));
        }
        bool detailsDue = false;
        for (std::size_t index = at; index < end; ++index) {
            const JobsTree::JobLook& look = looks[index - at];
            if (const auto* notice = std::get_if<TLoadNotice>(&taken[index]))
                detailsDue = Handle(*notice, look) || detailsDue;
            else
                Handle(std::get<FilterFound>(taken[index]), look);
        }
        jobs_.ShowPendingLinks(filter_);
        if (detailsDue)
            ShowJobDetails();
        at = end;
    }
}

} // namespace qx5
