#include "gui/main/main_window.h"

#include "channels/channel_manager.h"
#include "channels/status_monitor.h"
#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/product/version.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "gui/contact/contact_commands.h"
#include "gui/jobs/cert_revoke_command.h"
#include "gui/main/window_settings.h"
#include "gui/security/cert_request_import.h"
#include "gui/tools/file_tools.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "platform/format_settings.h"
#include "platform/main_loop.h"
#include "platform/services.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace qx5 {
namespace {

using enum TZazadiZAInitState;

constexpr std::array kAllLineTypes{TL3Type::l3tISDN, TL3Type::l3tTCPIP, TL3Type::l3tTLS,
                                   TL3Type::l3tSFTP, TL3Type::l3tAS2,   TL3Type::l3tFTP};

/// Colours of the caption panel: a page as it is stored, and one with changes not yet saved.
const QColor kCaptionSaved(219, 235, 253);
const QColor kCaptionModified(252, 255, 136);

/// The address of the remote-support vendor's download page; none is shipped.
constexpr Setting<std::string> kRemoteSupportAddress{"Odette|General|RemoteSupportURL"};

/// The manual in the operator's language where there is one, else in English.
void ShowManual() {
    const Path german = DirMan().Decode("$ODET$\\QX5_d.pdf");
    const bool inGerman = Settings().Get(kLanguage).starts_with("de") && std::filesystem::exists(german);
    const Path manual = inGerman ? german : DirMan().Decode("$ODET$\\QX5_e.pdf");
    if (!std::filesystem::exists(manual)) {
        MyWin().ShowError(Format(Tr("File \"%s\" does not exist."), manual.filename().string()));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(Q(manual.string())));
}

/// The languages for which a catalogue is installed, and English, which needs none.
std::set<std::string> InstalledLanguages() {
    std::set<std::string> languages{"en"};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/locale", error))
        if (std::filesystem::exists(entry.path() / "LC_MESSAGES" / "qx5.mo", error))
            languages.insert(entry.path().filename().string());
    return languages;
}

std::string LanguageName(const std::string& code) {
    return QLocale::languageToString(QLocale(Q(code)).language()).toStdString();
}

} // namespace

MainWindow::MainWindow(OptionSheets& sheets, std::vector<HostedPage> pages)
    : sheets_(sheets), hostedPages_(std::move(pages)), toolBar_(new QToolBar(this)), tree_(new QTreeWidget),
      captionPanel_(new QWidget), captionIcon_(new QLabel), captionText_(new QLabel), pages_(new QStackedWidget),
      status_(new StatusFrame), blank_(new QWidget), statusBar_(new LineStatusBar(this)) {
    setWindowTitle(Q(std::string(kProductName)));
    setMinimumSize(480, 480);
    setEnabled(false);

    toolBar_->setObjectName("tlbFileActions");
    toolBar_->setMovable(false);
    toolBar_->setIconSize({24, 24});
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(toolBar_);
    BuildActions();
    BuildMenus();

    tree_->setHeaderHidden(true);
    tree_->setIconSize({20, 20});
    tree_->setIndentation(23);
    tree_->setRootIsDecorated(true);
    tree_->setAccessibleName(Q(Tr("Pages")));
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) { NodeChanged(current, previous); });

    auto* captionLayout = new QHBoxLayout(captionPanel_);
    captionLayout->setContentsMargins(8, 4, 8, 4);
    captionLayout->addWidget(captionIcon_);
    captionLayout->addWidget(captionText_, 1);
    QFont captionFont = captionText_->font();
    captionFont.setBold(true);
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.15);
    captionText_->setFont(captionFont);
    captionText_->setTextFormat(Qt::PlainText);
    captionPanel_->setAutoFillBackground(true);
    captionPanel_->hide();

    pages_->addWidget(status_);
    pages_->addWidget(blank_);
    for (const HostedPage& page : hostedPages_) {
        QWidget* widget = page.create(pages_);
        pages_->addWidget(widget);
        hostedWidgets_[page.node.id] = widget;
        if (page.newJob && !newJob_) {
            newJob_ = Translated(new QAction(Icon(Ico::newJob), {}, this), TrNoop("New job..."));
            newJob_->setObjectName("actNewJob");
            connect(newJob_, &QAction::triggered, this, [newJob = page.newJob, widget] { newJob(*widget); });
            fileMenu_->insertAction(exit_, newJob_);
            fileMenu_->insertSeparator(exit_);
        }
        if (page.fileActions) {
            // Beside "New job...", above the separator that keeps them from "Close".
            const QList<QAction*> entries = fileMenu_->actions();
            const qsizetype exitAt = entries.indexOf(exit_);
            QAction* before = exitAt > 0 && entries.at(exitAt - 1)->isSeparator() ? entries.at(exitAt - 1) : exit_;
            for (QAction* action : page.fileActions(*widget))
                fileMenu_->insertAction(before, action);
        }
        if (page.toolActions) {
            // The group hides the page's commands while another page is shown; a command that the page hides itself
            // stays hidden when its page is shown.
            auto* group = new QActionGroup(this);
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
            group->setVisible(false);
            for (QAction* action : page.toolActions(*widget)) {
                toolBar_->addAction(action);
                group->addAction(action);
                editMenu_->addAction(action);
            }
            hostedActions_[page.node.id] = group;
        }
    }
    auto* refresh = new QAction(this);
    refresh->setShortcut(QKeySequence::Refresh);
    addAction(refresh);
    connect(refresh, &QAction::triggered, this, [this] { Refresh(); });

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(captionPanel_);
    rightLayout->addWidget(pages_, 1);

    auto* splitter = new QSplitter;
    splitter->setObjectName("splitter");
    splitter->addWidget(tree_);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    tree_->setMinimumWidth(100);
    setCentralWidget(splitter);
    setStatusBar(statusBar_);
    statusBar_->listenState = [](TL3Type type) {
        const auto* monitor = FindService<TQX5Status>();
        return monitor ? monitor->GetL3HandlerStatus(type).listenState : TListenState::lsUnknown;
    };
    status_->onShowUpdate = [] { MyWin().ShowMessage(Tr("A newer version of !QX5 is available.")); };

    stats_.setInterval(1000);
    connect(&stats_, &QTimer::timeout, this, [this] {
        statusBar_->SetChannelMaximum(ChannelMaximum());
        statusBar_->Tick();
    });

    // The general page changes these while the window is open.
    settingHooks_.push_back(Settings().SetItemChanged(kAdminPassword.path, [this](const SettingValue&) {
        MainThread().Post([this] { adminPassword_ = StoredAdminPassword(); });
    }));
    settingHooks_.push_back(Settings().SetItemChanged(kStatBarVisible.path, [this](const SettingValue&) {
        MainThread().Post([this] { statusBar_->setVisible(Settings().Get(kStatBarVisible)); });
    }));
    RestoreGeometry();
}

MainWindow::~MainWindow() {
    if (initialized_ && !closing_)
        SaveGeometry(); // ended by a signal rather than by closing the window
    for (const HostedPage& page : hostedPages_)
        if (page.onFree)
            page.onFree(*hostedWidgets_[page.node.id]);
    settingHooks_.clear();
    module_.ReleaseModule();
    shownSheet_.reset();
}

void MainWindow::BuildActions() {
    adminView_ = Translated(toolBar_->addAction(Icon(Ico::adminView), {}), TrNoop("Admin view"));
    adminView_->setObjectName("tbtnAdminView");
    adminView_->setCheckable(true);
    Translated(adminView_, TrNoop("Enable/disable admin view"), true);
    connect(adminView_, &QAction::triggered, this, [this](bool down) { AdminViewClicked(down); });
    toolBar_->addSeparator();
    saveSettings_ = Translated(toolBar_->addAction(Icon(Ico::save), {}), TrNoop("Save"));
    saveSettings_->setObjectName("tbtnSaveSettings");
    Translated(saveSettings_, TrNoop("Save changes"), true);
    saveSettings_->setShortcut(QKeySequence::Save);
    saveSettings_->setVisible(false);
    connect(saveSettings_, &QAction::triggered, this, [this] { SaveSettingsClicked(); });

    exit_ = Translated(new QAction(Icon(Ico::quit), {}, this), TrNoop("Close"));
    exit_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exit_, &QAction::triggered, this, &QWidget::close);
    showLogDir_ = Translated(new QAction(Icon(Ico::folderOpen), {}, this), TrNoop("Show log files"));
    connect(showLogDir_, &QAction::triggered, this, [] {
        const Path folder = DirMan().Decode("$LOG$");
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(folder.string()))))
            MyWin().ShowError(Tr("The folder could not be opened."), folder.string());
    });
}

void MainWindow::BuildMenus() {
    fileMenu_ = Translated(menuBar()->addMenu(QString()), TrNoop("&File"));
    fileMenu_->addAction(exit_);
    editMenu_ = Translated(menuBar()->addMenu(QString()), TrNoop("&Edit"));
    editMenu_->menuAction()->setVisible(false);
    QMenu* tools = Translated(menuBar()->addMenu(QString()), TrNoop("&Tools"));
    QMenu* fileTools = Translated(tools->addMenu(Icon(Ico::tools), QString()), TrNoop("File tools"));
    for (const auto& [caption, tool] : {std::pair{TrNoop("1. Decrypt file"), FileTool::decrypt},
                                        {TrNoop("2. Decompress file"), FileTool::decompress},
                                        {TrNoop("3. Verify file signature"), FileTool::verify}})
        Translated(fileTools->addAction({}, this, [this, tool] { RunFileToolDialogs(tool, this); }), caption);
    Translated(tools->addAction(
                   Icon(Ico::certificate), {}, this,
                   [this] { RunBehindShownPage([this] { ImportCertReqAnswer(WindowCertAnswerChoices(this)); }); }),
               TrNoop("Import of certification request answer"));
    Translated(tools->addAction(Icon(Ico::replace), {}, this,
                                [this] { RunBehindShownPage([this] { RevokeAndReplaceCertificates(this); }); }),
               TrNoop("Revoke and replace certifiacte"));
    Translated(tools->addAction(Icon(Ico::partners), {}, this, [this] { ExportContactData(this); }),
               TrNoop("Export contact data"));
    QMenu* view = Translated(menuBar()->addMenu(QString()), TrNoop("&View"));
    languageMenu_ = Translated(view->addMenu(QString()), TrNoop("Language"));
    view->addSeparator();
    view->addAction(showLogDir_);
    QMenu* help = Translated(menuBar()->addMenu(QString()), TrNoop("&Help"));
    QAction* manual =
        Translated(help->addAction(Icon(Ico::help), {}, this, [] { ShowManual(); }), TrNoop("Open software manual"));
    manual->setShortcut(QKeySequence::HelpContents);
    help->addSeparator();
    QAction* support = help->addAction({}, this, [] {
        const std::string address = Settings().Get(kRemoteSupportAddress);
        if (address.empty() || !QDesktopServices::openUrl(QUrl(Q(address))))
            MyWin().ShowError(Tr("The download page of the remote support could not be opened."),
                              address.empty() ? Tr("No address is set for it.") : address);
    });
    Translated(support, TrNoop("Remote support download"));
}

QAction* MainWindow::Translated(QAction* action, const char* text, bool tip) {
    captions_.push_back({action, text, tip});
    tip ? action->setToolTip(Q(Tr(text))) : action->setText(Q(Tr(text)));
    return action;
}

QMenu* MainWindow::Translated(QMenu* menu, const char* text) {
    Translated(menu->menuAction(), text);
    return menu;
}

void MainWindow::BuildTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return; // and so the window is never minimised to it
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setToolTip(Q("Velmora Software " + std::string(kProductName)));
    auto* menu = new QMenu(this);
    QAction* restore = menu->addAction(Q(Tr("Restore main window")));
    connect(restore, &QAction::triggered, this, [this] { BringToFront(); });
    menu->setDefaultAction(restore);
    menu->addSeparator();
    if (newJob_)
        menu->addAction(newJob_);
    menu->addAction(exit_);
    tray_->setContextMenu(menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            BringToFront();
    });
}

void MainWindow::BringToFront() {
    if (!initialized_)
        return; // the window shows itself once the engine is up
    if (isMinimized() || isHidden())
        isMaximized() ? showMaximized() : showNormal();
    raise();
    activateWindow();
}

void MainWindow::SetStartSize(int width, int height, bool manual) {
    auto* splitter = static_cast<QSplitter*>(centralWidget());
    if (manual) {
        resize(1030, 800);
        splitter->setSizes({280, 750});
    } else if (width >= 1 && height >= 1) {
        resize(width, height);
    } else {
        return;
    }
    const QRect desktop =
        QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 768);
    move(std::max(0, std::min(x(), desktop.width() - this->width())),
         std::max(0, std::min(y(), desktop.height() - this->height())));
}

void MainWindow::ShowSplash() {
    splash_ = std::make_unique<SplashScreen>();
    splash_->show();
    QApplication::processEvents();
}

void MainWindow::RegisterStartup() {
    status_->RegisterStartup();
    // The transfer side is up: the splash has done its work.
    OdetteInit().RegisterInitProc("MAIN", oisRegLoaded,
                                  [this](InitMode mode) {
                                      if (mode == InitMode::INITMODE_INIT && splash_) {
                                          splash_->SetProgressText(Tr("Initialization finished"));
                                          splash_->MaxProgress();
                                          splash_.reset();
                                      }
                                      return true;
                                  },
                                  {"QX5MONITOR"});
    OdetteInit().RegisterInitProc("MAINGUI", oisShowMain,
                                  [this](InitMode mode) {
                                      if (mode == InitMode::INITMODE_INIT)
                                          ShowForm();
                                      return true;
                                  },
                                  {"STATUSGUI"});
}

/// The engine has started: the window becomes usable.
void MainWindow::ShowForm() {
    try {
        module_ = OdetteInterface().RegisterModule({
            .name = "Main Window",
            .OnBeginConnection = [this](const ConnectionBegin&) { statusBar_->ConnectionBegun(); },
            .OnEndConnection = [this] { statusBar_->ConnectionEnded(); },
        });
        BuildTray();
        for (const HostedPage& page : hostedPages_)
            if (page.bindCount)
                page.bindCount(*hostedWidgets_[page.node.id],
                               [this, id = page.node.id](int count) { ShowCount(id, count); });
        InitTreeView();
        SelectNode(Settings().Get(kActiveTabSheet));
        if (!tree_->currentItem())
            tree_->setCurrentItem(statusNode_);
        BuildLanguageMenu();
        Retranslate();
        statusBar_->SetChannelMaximum(ChannelMaximum());
        stats_.start();
        adminView_->setChecked(IsAdmin());
        if (const auto* monitor = FindService<TQX5Status>(); monitor && monitor->GetUpdateDate() != DateTime())
            ShowBalloon(Tr("Update available"), Tr("A newer version of !QX5 is available."));
    } catch (const std::exception& error) {
        SysWatch().ErrorFmt(Tr("Fatal error: [%s] %s"), ClassName(error), error.what());
    }
    initialized_ = true;
    setEnabled(true);
    show();
}

int MainWindow::ChannelMaximum() const {
    const auto* monitor = FindService<TQX5Status>();
    int channels = 0;
    if (monitor)
        for (const TL3Type type : kAllLineTypes)
            channels += monitor->GetL3HandlerStatus(type).channelCount;
    return channels;
}

bool MainWindow::IsAdmin() const {
    const std::string stored = StoredAdminPassword();
    return stored.empty() || stored == adminPassword_;
}

const MainWindow::TreeNodeItemData* MainWindow::NodeData(const QTreeWidgetItem* item) const {
    const auto found = nodeData_.find(item);
    return found == nodeData_.end() ? nullptr : &found->second;
}

QTreeWidgetItem* MainWindow::AddNode(QTreeWidgetItem* parent, const std::string& captionEn, Ico icon,
                                     TreeNodeItemData data) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    item->setIcon(0, Icon(icon));
    data.captionEn = captionEn;
    item->setText(0, NodeCaption(data));
    nodeData_[item] = std::move(data);
    return item;
}

QString MainWindow::NodeCaption(const TreeNodeItemData& data) const {
    if (data.captionEn.empty())
        return {};
    std::string caption = Tr(data.captionEn.c_str());
    if (data.hosted && data.id == data.hosted->node.id)
        if (const auto found = hostedCounts_.find(data.id); found != hostedCounts_.end() && found->second > 0)
            caption += " (" + std::to_string(found->second) + ")";
    return Q(caption);
}

void MainWindow::ShowCount(const std::string& pageId, int count) {
    hostedCounts_[pageId] = count;
    for (const auto& [item, data] : nodeData_)
        if (data.hosted && data.id == pageId)
            const_cast<QTreeWidgetItem*>(item)->setText(0, NodeCaption(data));
}

void MainWindow::InitTreeView() {
    const QSignalBlocker blocker(tree_);
    shownSheet_.reset();
    tree_->clear();
    nodeData_.clear();
    statusNode_ = AddNode(nullptr, TrNoop("Status"), Ico::status, {.mainTab = status_, .id = "status"});
    const bool admin = IsAdmin();
    for (const HostedPage& page : hostedPages_) {
        if (page.adminOnly && !admin)
            continue;
        QWidget* widget = hostedWidgets_[page.node.id];
        QTreeWidgetItem* top = AddNode(nullptr, page.node.caption, page.node.icon,
                                       {.mainTab = widget, .hosted = &page, .id = page.node.id});
        for (const HostedNode& child : page.children)
            AddNode(top, child.caption, child.icon, {.mainTab = widget, .hosted = &page, .id = child.id});
        top->setExpanded(true);
    }
    if (!admin)
        return;
    const std::vector<OptionSheets::Node> options = sheets_.Tree();
    if (options.empty())
        return;
    QTreeWidgetItem* settings = AddNode(nullptr, TrNoop("Settings"), Ico::settings, {.mainTab = blank_});
    AddOptionNodes(settings, options);
    settings->setExpanded(true);
}

void MainWindow::AddOptionNodes(QTreeWidgetItem* parent, const std::vector<OptionSheets::Node>& nodes) {
    for (const OptionSheets::Node& node : nodes) {
        QTreeWidgetItem* item = AddNode(parent, {}, node.sheet->image,
                                        {.optionsTab = node.sheet, .id = {}, .sortOrder = node.sheet->sortOrder});
        item->setText(0, Q(node.sheet->TreeCaption()));
        AddOptionNodes(item, node.children);
        item->setExpanded(true);
    }
}

void MainWindow::SelectNode(std::string_view id) {
    for (const auto& [item, data] : nodeData_)
        if (!id.empty() && data.id == id) {
            tree_->setCurrentItem(const_cast<QTreeWidgetItem*>(item));
            return;
        }
}

std::string MainWindow::SelectedId() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    const QTreeWidgetItem* top = item;
    for (; item; item = item->parent()) {
        if (const TreeNodeItemData* data = NodeData(item); data && !data->id.empty())
            return data->id;
        top = item;
    }
    const TreeNodeItemData* data = top ? NodeData(top) : nullptr;
    return data ? data->id : std::string();
}

bool MainWindow::LeaveOptionSheet() {
    if (!shownSheet_)
        return true;
    if (!shownSheet_->DoExitTab())
        return false;
    pages_->removeWidget(shownSheet_->Widget());
    shownSheet_.reset();
    return true;
}

QWidget* MainWindow::Hosted(const std::string& id) const {
    const auto found = hostedWidgets_.find(id);
    return found == hostedWidgets_.end() ? nullptr : found->second;
}

void MainWindow::Refresh() {
    const TreeNodeItemData* data = NodeData(tree_->currentItem());
    if (data && data->hosted && data->hosted->onSelect)
        data->hosted->onSelect(*data->mainTab, data->id);
}

void MainWindow::NodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    if (current == previous)
        return;
    if (const TreeNodeItemData* before = NodeData(previous); before && before->hosted && before->hosted->onLeave)
        before->hosted->onLeave(*before->mainTab);
    if (!LeaveOptionSheet()) {
        // The page refuses to be left: the selection goes back to it.
        const QSignalBlocker blocker(tree_);
        tree_->setCurrentItem(previous);
        // A mouse press selects the clicked row only after it has asked for the change: mark the page again then.
        QTimer::singleShot(0, tree_, [tree = tree_] {
            if (tree->currentItem())
                tree->selectionModel()->select(tree->currentIndex(), QItemSelectionModel::ClearAndSelect);
        });
        return;
    }
    const TreeNodeItemData* data = NodeData(current);
    if (!data)
        return;
    saveSettings_->setVisible(false);
    for (const auto& [id, actions] : hostedActions_)
        actions->setVisible(data->hosted && data->hosted->node.id == id);
    // The page's commands are also in the Edit menu, where the keyboard reaches them.
    editMenu_->menuAction()->setVisible(data->hosted && hostedActions_.contains(data->hosted->node.id));
    if (data->mainTab) {
        pages_->setCurrentWidget(data->mainTab);
        // The page's own caption, without the count that its node may show.
        ShowCaption(data->captionEn.empty() ? current->text(0).toStdString() : Tr(data->captionEn.c_str()),
                    current->icon(0), data->hosted != nullptr);
        if (data->hosted && data->hosted->onSelect)
            data->hosted->onSelect(*data->mainTab, data->id);
        return;
    }
    if (!data->optionsTab)
        return;
    shownSheet_ = std::make_unique<ShownOptionSheet>(*data->optionsTab, *pages_, *toolBar_);
    pages_->addWidget(shownSheet_->Widget());
    pages_->setCurrentWidget(shownSheet_->Widget());
    ShowCaption(data->optionsTab->caption(), Icon(data->optionsTab->image), data->optionsTab->showCaptionPanel);
    saveSettings_->setVisible(data->optionsTab->showSaveButton);
    saveSettings_->setEnabled(false);
    if (OptionPage* frame = shownSheet_->Frame()) {
        frame->onModified = [this](bool modified) { OptionsChanged(modified); };
        frame->LoadOptions();
    }
}

void MainWindow::RunBehindShownPage(const std::function<void()>& command) {
    if (shownSheet_ && !shownSheet_->DoExitTab())
        return;
    command();
    if (shownSheet_ && shownSheet_->Frame())
        shownSheet_->Frame()->LoadOptions();
}

void MainWindow::ShowCaption(const std::string& text, const QIcon& icon, bool visible) {
    captionText_->setText(Q(text));
    captionIcon_->setPixmap(icon.pixmap(24, 24));
    QPalette palette = captionPanel_->palette();
    palette.setColor(QPalette::Window, kCaptionSaved);
    palette.setColor(QPalette::WindowText, Qt::black);
    captionPanel_->setPalette(palette);
    captionPanel_->setVisible(visible);
}

void MainWindow::OptionsChanged(bool modified) {
    if (!shownSheet_)
        return;
    saveSettings_->setEnabled(modified);
    const std::string caption = shownSheet_->Sheet().caption();
    captionText_->setText(Q(modified ? caption + " (" + Tr("unsaved changes") + ")" : caption));
    QPalette palette = captionPanel_->palette();
    palette.setColor(QPalette::Window, modified ? kCaptionModified : kCaptionSaved);
    captionPanel_->setPalette(palette);
}

void MainWindow::SaveSettingsClicked() {
    if (!shownSheet_)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        shownSheet_->Save();
    } catch (const std::exception& error) {
        QApplication::restoreOverrideCursor();
        MyWin().ShowError(Tr("The settings could not be saved."), error.what());
        return;
    }
    QApplication::restoreOverrideCursor();
}

void MainWindow::AdminViewClicked(bool down) {
    const bool wasAdmin = IsAdmin();
    if (!down) {
        // The settings go from the tree, so a page with changes is left as it would be by choosing another node.
        if (!StoredAdminPassword().empty() && MyWin().Confirm(Tr("Exit admin mode?")) && LeaveOptionSheet())
            adminPassword_.clear();
    } else if (!wasAdmin) {
        const std::optional<std::string> password =
            MyWin().InputPassword(Tr("Enter password"), Tr("Enter the password for admin view:"));
        if (password && *password == StoredAdminPassword())
            adminPassword_ = *password;
    }
    if (IsAdmin() != wasAdmin) {
        InitTreeView();
        tree_->setCurrentItem(statusNode_);
        NodeChanged(statusNode_, nullptr);
    }
    adminView_->setChecked(IsAdmin());
}

bool MainWindow::CanClose() {
    if (TChannelHandler* manager = FindChannelManager(); manager && !manager->AllIdle()) {
        const DialogMessage question{Tr("Active transmission!"),
                                     Tr("At least one transmission is active. Do you really want to quit and "
                                        "abort the transmission?"),
                                     {},
                                     {TModalResult::mrYes, TModalResult::mrNo},
                                     TMsgDlgType::mtWarning};
        if (MyWin().MessageDialog(question) != TModalResult::mrYes)
            return false;
    }
    return LeaveOptionSheet();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closing_ && initialized_ && !CanClose()) {
        event->ignore();
        return;
    }
    if (!std::exchange(closing_, true)) {
        SaveGeometry();
        stats_.stop();
        MainThread().Quit(EXIT_SUCCESS);
    }
    event->accept();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && tray_ &&
        Settings().Get(kMinimizeToTray)) {
        tray_->show();
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

void MainWindow::RestoreGeometry() {
    const QRect desktop =
        QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int width = std::max(640, Settings().Get(kWindowWidth));
    const int height = std::max(480, Settings().Get(kWindowHeight));
    const int storedTop = Settings().Get(kWindowTop);
    const int storedLeft = Settings().Get(kWindowLeft);
    const int top = storedTop < 0 ? (desktop.height() - height) / 2 : storedTop;
    const int left = storedLeft < 0 ? (desktop.width() - width) / 2 : storedLeft;
    resize(width, height);
    move(std::max(0, std::min(left, desktop.width() - width)), std::max(0, std::min(top, desktop.height() - height)));
    if (Settings().Get(kMaximized))
        setWindowState(Qt::WindowMaximized);
    statusBar_->setVisible(Settings().Get(kStatBarVisible));
    auto* splitter = static_cast<QSplitter*>(centralWidget());
    const int tree = Settings().Get(kTreeWidth);
    splitter->setSizes({tree, std::max(100, width - tree)});
}

void MainWindow::SaveGeometry() {
    std::vector<SettingChange> changes{TSettingsManager::Change(kMaximized, isMaximized())};
    if (!isMaximized() && !isMinimized()) {
        changes.push_back(TSettingsManager::Change(kWindowTop, y()));
        changes.push_back(TSettingsManager::Change(kWindowLeft, x()));
        changes.push_back(TSettingsManager::Change(kWindowWidth, width()));
        changes.push_back(TSettingsManager::Change(kWindowHeight, height()));
    }
    changes.push_back(TSettingsManager::Change(kTreeWidth, tree_->width()));
    changes.push_back(TSettingsManager::Change(kActiveTabSheet, SelectedId()));
    try {
        Settings().Write(std::move(changes));
    } catch (const std::exception& error) {
        SysWatch().ErrorFmt(Tr("Fatal error: [%s] %s"), ClassName(error), error.what());
    }
}

void MainWindow::BuildLanguageMenu() {
    languageMenu_->clear();
    const std::string current = Settings().Get(kLanguage).substr(0, 2);
    auto* group = new QActionGroup(languageMenu_);
    for (const std::string& code : InstalledLanguages()) {
        QAction* item = languageMenu_->addAction(Q(LanguageName(code)));
        item->setCheckable(true);
        item->setChecked(code == current || (current.empty() && code == "en") ||
                         (!current.empty() && current.starts_with(code)));
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, code] { ChooseLanguage(code); });
    }
}

void MainWindow::ChooseLanguage(const std::string& code) {
    SetMessageLanguage(code);
    SetFormatLanguage(code);
    Settings().Set(kLanguage, code);
    Retranslate();
}

void MainWindow::Retranslate() {
    setWindowTitle(Q(std::string(kProductName)));
    for (const TranslatedText& caption : captions_)
        if (caption.action)
            caption.tip ? caption.action->setToolTip(Q(Tr(caption.text)))
                        : caption.action->setText(Q(Tr(caption.text)));
    for (auto& [item, data] : nodeData_) {
        auto* node = const_cast<QTreeWidgetItem*>(item);
        if (data.optionsTab)
            node->setText(0, Q(data.optionsTab->TreeCaption()));
        else if (!data.captionEn.empty())
            node->setText(0, NodeCaption(data));
    }
    if (const TreeNodeItemData* shown = NodeData(tree_->currentItem()); shown && shown->mainTab)
        captionText_->setText(shown->captionEn.empty() ? tree_->currentItem()->text(0)
                                                       : Q(Tr(shown->captionEn.c_str())));
    else if (shownSheet_)
        OptionsChanged(shownSheet_->Frame() && shownSheet_->Frame()->Modified());
    status_->Retranslate();
    for (const HostedPage& page : hostedPages_)
        if (page.retranslate)
            page.retranslate(*hostedWidgets_[page.node.id]);
}

void MainWindow::ShowBalloon(const std::string& title, const std::string& text) {
    if (!tray_)
        return;
    tray_->show();
    tray_->showMessage(Q(title), Q(text), QSystemTrayIcon::Information, 60'000);
}

} // namespace qx5
