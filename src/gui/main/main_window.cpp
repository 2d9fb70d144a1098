/*
 * Joins the page tree, the stack of pages, the tool bar and the status bar into one window and
 * steers what is shown. Hosted pages are made once in the constructor and live as long as the
 * window, while a settings page is made when its node is chosen and destroyed when it is left. The
 * window stays disabled until the startup steps reach ShowForm, which connects the engine, fills
 * the tree and selects a node. From then on a change of the tree's current item leads through
 * NodeChanged, which leaves the old page before it shows the new one. Leaving a settings page can
 * be refused, so closing and quitting admin mode ask it first too.
 */
#include "gui/main/main_window.h"

#include "channels/channel_manager.h"
#include "channels/status_monitor.h"
#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/product/version.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "gui/packages/about_box.h"
#include "gui/widgets/file_dialog_sizer.h"
#include "gui/widgets/focus_ring.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/tool_bar_fit.h"
#include "gui/widgets/window_settings.h"
#include "platform/format.h"
#include "platform/main_loop.h"
#include "platform/services.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>
#include <cstdlib>

namespace qx5 {
namespace {

using enum TZazadiZAInitState;

// Gives 0 while the status service is not there, which leaves the graph in the status bar empty.
int ChannelMaximum() {
    const auto* monitor = FindService<TQX5Status>();
    return monitor ? monitor->GetTotalChannelCount() : 0;
}

} // namespace

MainWindow::MainWindow(OptionSheets& sheets, std::vector<HostedPage> pages)
    : sheets_(sheets), hostedPages_(std::move(pages)), toolBar_(new QToolBar(this)), caption_(new CaptionPanel),
      pages_(new QStackedWidget), status_(new StatusFrame), blank_(new QWidget),
      settingsOverview_(new SettingsOverview([this](const OptionSheet& sheet) { SelectSheet(sheet); })),
      splitter_(new QSplitter), statusBar_(new LineStatusBar(this)),
      geometry_(*this, *splitter_, tree_.Widget(), *statusBar_) {
    setWindowTitle(Q(std::string(kProductName)));
    FileDialogSizer::Install();
    FocusRing::Install();
    setMinimumSize(480, 480);
    // Nothing can be operated before the engine is up; ShowForm enables the window again.
    setEnabled(false);

    toolBar_->setObjectName("tlbFileActions");
    toolBar_->setMovable(false);
    toolBar_->setIconSize({24, 24});
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    KeepToolBarInSight(*toolBar_); // German texts are long, and each page brings commands of its own
    addToolBar(toolBar_);
    MainWindowHost& host = *this;
    commands_ = std::make_unique<MainWindowCommands>(*this, *toolBar_, host);
    connect(&tree_.Widget(), &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) { NodeChanged(current, previous); });
    pages_->addWidget(status_);
    pages_->addWidget(blank_);
    pages_->addWidget(settingsOverview_);
    for (const HostedPage& page : hostedPages_)
        HostPage(page);
    auto* refresh = new QAction(this);
    refresh->setShortcut(QKeySequence::Refresh);
    // The action is in no menu or tool bar, so its shortcut works only because the window itself
    // carries it.
    addAction(refresh);
    connect(refresh, &QAction::triggered, this, [this] { Refresh(); });
    BuildLayout();
    BuildStatusBar();
    WatchSettings();
    // Comes last, when the splitter has both its panes and the status bar is in place.
    geometry_.Restore();
}

// Must run for each page before the tree is filled: other methods look the widget up by the page's
// id and dereference it unchecked. Two pages with the same id would share one entry, and the later
// widget would replace the earlier.
void MainWindow::HostPage(const HostedPage& page) {
    QWidget* widget = page.create(pages_);
    pages_->addWidget(widget);
    hostedWidgets_[page.node.id] = widget;
    commands_->AddFileCommands(page, *widget);
    if (!page.toolActions)
        return;
    // The group hides the page's commands while another page is shown; a command that the page hides itself stays
    // hidden when its page is shown.
    auto* group = new QActionGroup(this);
    // A group is exclusive by default, so checkable commands of a page would otherwise switch each
    // other off.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    group->setVisible(false);
    for (QAction* action : page.toolActions(*widget)) {
        toolBar_->addAction(action);
        group->addAction(action);
        // Tool bar and menu share the one action, so its text, state and visibility agree in both
        // places.
        commands_->EditMenu().addAction(action);
    }
    hostedActions_[page.node.id] = group;
}

void MainWindow::BuildLayout() {
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(caption_);
    rightLayout->addWidget(pages_, 1);

    splitter_->setObjectName("splitter");
    splitter_->addWidget(&tree_.Widget());
    splitter_->addWidget(right);
    // The tree follows the window as the pages do, keeping its share.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 4);
    splitter_->setChildrenCollapsible(false);
    tree_.Widget().setMinimumWidth(100);
    setCentralWidget(splitter_);
}

void MainWindow::BuildStatusBar() {
    setStatusBar(statusBar_);
    // Asks for the service at each call, as the status bar can be painted before the service
    // exists.
    statusBar_->listenState = [](TL3Type type) {
        const auto* monitor = FindService<TQX5Status>();
        return monitor ? monitor->GetL3HandlerStatus(type).listenState : TListenState::lsUnknown;
    };
    status_->onShowUpdate = [this] { TfmAboutQX::ShowUpdate(this); };

    // One tick a second moves the graph by one place. The timer starts in ShowForm and stops when
    // the window closes.
    stats_.setInterval(1000);
    connect(&stats_, &QTimer::timeout, this, [this] {
        statusBar_->SetChannelMaximum(ChannelMaximum());
        statusBar_->Tick();
    });
}

void MainWindow::WatchSettings() {
    // The general page changes these while the window is open.
    settingHooks_.push_back(Settings().SetItemChanged(kAdminPassword.path, [this](const SettingValue&) {
        // Taking over the new password keeps IsAdmin true when it is set or changed from within
        // the admin view; the old one would no longer match.
        MainThread().Post([this] { adminPassword_ = StoredAdminPassword(); });
    }));
    settingHooks_.push_back(Settings().SetItemChanged(kStatBarVisible.path, [this](const SettingValue&) {
        MainThread().Post([this] { statusBar_->setVisible(Settings().Get(kStatBarVisible)); });
    }));
}

// The order matters. Pages are freed while their widgets still exist, since Qt deletes the child
// widgets after this body. Then the setting hooks and the engine module go, because their
// callbacks use this window.
MainWindow::~MainWindow() {
    if (initialized_ && !closing_)
        geometry_.Save(SelectedId()); // ended by a signal rather than by closing the window
    for (const HostedPage& page : hostedPages_)
        if (page.onFree)
            page.onFree(*hostedWidgets_[page.node.id]);
    settingHooks_.clear();
    module_.ReleaseModule();
    shownSheet_.reset();
}

void MainWindow::BringToFront() {
    if (!initialized_)
        return; // the window shows itself once the engine is up
    // A minimised window can still be marked as maximised, so it comes back in the size it had
    // before.
    if (isMinimized() || isHidden())
        isMaximized() ? showMaximized() : showNormal();
    raise();
    activateWindow();
}

void MainWindow::SetStartSize(int width, int height, bool manual) {
    geometry_.SetStartSize(width, height, manual);
}

void MainWindow::ShowSplash() {
    splash_ = std::make_unique<SplashScreen>();
    splash_->show();
    // Lets the splash be painted now, before the caller goes on with the startup work.
    QApplication::processEvents();
}

// Registers two startup steps: the first fills the splash's progress, the second removes the
// splash and shows the window. Both act on INITMODE_INIT alone and report success in any other
// mode.
void MainWindow::RegisterStartup() {
    status_->RegisterStartup();
    // Progress may still be reported after the splash has gone, hence the test.
    status_->onStartProgress = [this](const std::string& text) {
        if (splash_)
            splash_->SetProgressText(text);
    };
    // The transfer side is up; the splash stays while the status page reads the protocol of the last days.
    OdetteInit().RegisterInitProc("MAIN", oisRegLoaded,
                                  [this](InitMode mode) {
                                      if (mode == InitMode::INITMODE_INIT && splash_) {
                                          splash_->SetProgressText(Tr("Initialization finished"));
                                          splash_->MaxProgress();
                                      }
                                      return true;
                                  },
                                  {"QX5MONITOR"});
    OdetteInit().RegisterInitProc("MAINGUI", oisShowMain,
                                  [this](InitMode mode) {
                                      if (mode == InitMode::INITMODE_INIT) {
                                          splash_.reset();
                                          ShowForm();
                                      }
                                      return true;
                                  },
                                  {"STATUSGUI"});
}

/// The engine has started: the window becomes usable.
void MainWindow::ShowForm() {
    // A failure in here is logged, and the window is enabled and shown all the same, with whatever
    // was set up until then.
    try {
        module_ = OdetteInterface().RegisterModule({
            .name = "Main Window",
            .OnBeginConnection = [this](const ConnectionBegin&) { statusBar_->ConnectionBegun(); },
            .OnEndConnection = [this] { statusBar_->ConnectionEnded(); },
        });
        commands_->EngineStarted();
        for (const HostedPage& page : hostedPages_)
            if (page.bindCount)
                page.bindCount(*hostedWidgets_[page.node.id],
                               [this, id = page.node.id](int count) { tree_.ShowCount(id, count); });
        for (const HostedPage& page : hostedPages_)
            if (page.bindNodeCounts)
                page.bindNodeCounts(*hostedWidgets_[page.node.id],
                                    [this](const std::string& nodeId, int count) { tree_.ShowCount(nodeId, count); });
        InitTreeView();
        FitTreeToCaptions();
        // The tree was filled with its signals blocked, so this selection is what first brings up
        // a page. A stored node that is not in the tree, such as an admin page in the normal view,
        // leaves no current item, and the status node steps in.
        SelectNode(Settings().Get(kActiveTabSheet));
        if (!tree_.Widget().currentItem())
            tree_.Widget().setCurrentItem(statusNode_);
        Retranslate();
        statusBar_->SetChannelMaximum(ChannelMaximum());
        stats_.start();
        commands_->AdminView().setChecked(IsAdmin());
        // A default DateTime stands for no known update.
        if (const auto* monitor = FindService<TQX5Status>(); monitor && monitor->GetUpdateDate() != DateTime())
            commands_->ShowBalloon(Tr("Update available"), Tr("A newer version of !QX5 is available."));
    } catch (const std::exception& error) {
        LogFault(error, Format(Tr("Fatal error: [%s] %s"), GradeTag(error), error.what()));
    }
    // From here on closing asks CanClose, and the destructor saves the geometry if no close event
    // has done so.
    initialized_ = true;
    setEnabled(true);
    show();
}

// Without a stored password everyone has the admin view. Otherwise the password entered must equal
// the stored one, which is read afresh at each call.
bool MainWindow::IsAdmin() const {
    const std::string stored = StoredAdminPassword();
    return stored.empty() || stored == adminPassword_;
}

// Widens the tree to fit its captions, up to two fifths of the splitter, and never narrows it.
// With panes of 200 and 800, a need of 350 gives 350 and 650, and a need of 500 gives 400 and 600.
// While the window is hidden the work is put off until showEvent.
void MainWindow::FitTreeToCaptions() {
    if (!isVisible()) {
        fitTreeWhenShown_ = true;
        return;
    }
    const int needed = tree_.NeededWidth();
    const QList<int> sizes = splitter_->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int tree = std::min(needed, total * 2 / 5);
    if (total > 0 && sizes.value(0) < tree)
        splitter_->setSizes({tree, total - tree});
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Clears the flag, so later showings leave the operator's split alone. The timer lets Qt
    // finish showing and laying out the window before the sizes are read.
    if (std::exchange(fitTreeWhenShown_, false))
        QTimer::singleShot(0, this, [this] { FitTreeToCaptions(); });
}

// Builds the tree anew for the present admin state. All earlier item pointers become invalid,
// statusNode_ included, which is set again here. The caller has to select a node afterwards.
void MainWindow::InitTreeView() {
    // Keeps NodeChanged from running on items that are just being removed.
    const QSignalBlocker blocker(&tree_.Widget());
    // Drops the settings page without asking it, so a caller that must respect unsaved changes
    // calls LeaveOptionSheet first.
    shownSheet_.reset();
    tree_.Clear();
    statusNode_ = tree_.AddNode(nullptr, TrNoop("Status"), Ico::status, {.mainTab = status_, .id = "status"});
    const bool admin = IsAdmin();
    for (const HostedPage& page : hostedPages_) {
        if (page.adminOnly && !admin)
            continue;
        QWidget* widget = hostedWidgets_[page.node.id];
        // The node keeps a pointer to the page, so hostedPages_ must not grow or be reordered
        // while the tree stands.
        QTreeWidgetItem* top = tree_.AddNode(nullptr, page.node.caption, page.node.icon,
                                             {.mainTab = widget, .hosted = &page, .id = page.node.id});
        const bool childrenShown = !page.childrenShown || page.childrenShown(*widget);
        // The conditional yields a copy of the children that lives only as long as this loop, so a
        // node must not keep a reference to a child.
        for (const HostedNode& child : childrenShown ? page.children : std::vector<HostedNode>{}) {
            QTreeWidgetItem* node =
                tree_.AddNode(top, child.caption, child.icon, {.mainTab = widget, .hosted = &page, .id = child.id});
            if (page.growBranch)
                page.growBranch(*widget, child.id, *node);
        }
        top->setExpanded(true);
    }
    // The settings are added for an admin alone; in the normal view they have no nodes at all.
    if (!admin)
        return;
    const std::vector<OptionSheets::Node> options = sheets_.Tree();
    if (options.empty())
        return;
    QTreeWidgetItem* settings =
        tree_.AddNode(nullptr, TrNoop("Settings"), Ico::settings, {.mainTab = settingsOverview_});
    settingsOverview_->Show(options);
    tree_.AddOptionNodes(settings, options);
    settings->setExpanded(true);
}

// Returns false if the page refuses, in which case it stays shown and unchanged in the stack. With
// no settings page shown there is nothing to ask, and the answer is true.
bool MainWindow::LeaveOptionSheet() {
    if (!shownSheet_)
        return true;
    if (!shownSheet_->DoExitTab())
        return false;
    pages_->removeWidget(shownSheet_->Widget());
    shownSheet_.reset();
    return true;
}

// Knows the ids of pages, not those of their child nodes, and gives null for an id it does not
// find. Using find avoids adding an empty entry, as the index operator would.
QWidget* MainWindow::Hosted(const std::string& id) const {
    const auto found = hostedWidgets_.find(id);
    return found == hostedWidgets_.end() ? nullptr : found->second;
}

// Repeats the call that choosing the current node made. If HostData gives another node's data than
// NodeData, the item was grown by the page below one of its own nodes, so the page gets the item
// itself instead of an id. A page that grows such items must therefore set onSelectBranch, which
// is called without a test.
void MainWindow::Refresh() {
    QTreeWidgetItem* current = tree_.Widget().currentItem();
    const PageTree::Node* data = tree_.HostData(current);
    if (data && data != tree_.NodeData(current))
        data->hosted->onSelectBranch(*data->mainTab, *current);
    else if (data && data->hosted && data->hosted->onSelect)
        data->hosted->onSelect(*data->mainTab, data->id);
}

// Leaves first, then shows: the old hosted page gets onLeave, the settings page may refuse, and
// nothing of the new page is touched before both are done.
void MainWindow::NodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    if (current == previous)
        return;
    if (const PageTree::Node* before = tree_.HostData(previous); before && before->hosted && before->hosted->onLeave)
        before->hosted->onLeave(*before->mainTab);
    if (!LeaveOptionSheet()) {
        // The page refuses to be left: the selection goes back to it.
        QTreeWidget* tree = &tree_.Widget();
        // Without the blocker, going back to the previous item would enter this method again.
        const QSignalBlocker blocker(tree);
        tree->setCurrentItem(previous);
        // A mouse press selects the clicked row only after it has asked for the change: mark the page again then.
        QTimer::singleShot(0, tree, [tree] {
            if (tree->currentItem())
                tree->selectionModel()->select(tree->currentIndex(), QItemSelectionModel::ClearAndSelect);
        });
        return;
    }
    const PageTree::Node* data = tree_.HostData(current);
    if (!data)
        return;
    const bool grown = data != tree_.NodeData(current);
    // Hidden for every node at first; ShowOptionSheet brings the button back for a sheet that
    // wants it.
    commands_->SaveSettings().setVisible(false);
    for (const auto& [id, actions] : hostedActions_)
        actions->setVisible(data->hosted && data->hosted->node.id == id);
    // The page's commands are also in the Edit menu, where the keyboard reaches them.
    commands_->EditMenu().menuAction()->setVisible(data->hosted && hostedActions_.contains(data->hosted->node.id));
    if (data->mainTab) {
        // The page is in front before onSelect or onSelectBranch runs, so these can count on being
        // visible. The status page and the settings overview have no hosted page and thus show no
        // caption.
        pages_->setCurrentWidget(data->mainTab);
        // The page's own caption, without the count that its node may show; a node that the page grew below one of
        // its own carries that one's caption.
        caption_->Show(data->captionEn.empty() ? current->text(0).toStdString() : Tr(data->captionEn.c_str()),
                       current->icon(0), data->hosted != nullptr);
        if (grown)
            data->hosted->onSelectBranch(*data->mainTab, *current);
        else if (data->hosted && data->hosted->onSelect)
            data->hosted->onSelect(*data->mainTab, data->id);
        return;
    }
    if (data->optionsTab)
        ShowOptionSheet(*data->optionsTab);
}

// Makes a new page for the sheet each time. Any earlier one must have been left before, as its
// widget would otherwise remain in the stack.
void MainWindow::ShowOptionSheet(const OptionSheet& sheet) {
    shownSheet_ = std::make_unique<ShownOptionSheet>(sheet, *pages_, *toolBar_);
    pages_->addWidget(shownSheet_->Widget());
    pages_->setCurrentWidget(shownSheet_->Widget());
    caption_->Show(sheet.caption(), Icon(sheet.image), sheet.showCaptionPanel);
    commands_->SaveSettings().setVisible(sheet.showSaveButton);
    // Stays disabled until the page reports a change through onModified, which is set before
    // LoadOptions so that no report is missed.
    commands_->SaveSettings().setEnabled(false);
    if (OptionPage* frame = shownSheet_->Frame()) {
        frame->onModified = [this](bool modified) { OptionsChanged(modified); };
        frame->LoadOptions();
    }
}

// Runs a command that may change stored settings while a settings page is open. The page is asked
// first, as if it were left, and if it refuses the command does not run. Afterwards it loads its
// options again, so it does not show old values. The second test is needed because the command
// itself may have closed the page.
void MainWindow::RunBehindShownPage(const std::function<void()>& command) {
    if (shownSheet_ && !shownSheet_->DoExitTab())
        return;
    command();
    if (shownSheet_ && shownSheet_->Frame())
        shownSheet_->Frame()->LoadOptions();
}

void MainWindow::OptionsChanged(bool modified) {
    if (!shownSheet_)
        return;
    commands_->SaveSettings().setEnabled(modified);
    // Starts from the sheet's own caption, not from the label, so repeated reports do not add the
    // note twice: "General" becomes "General (unsaved changes)" and later "General" again.
    const std::string caption = shownSheet_->Sheet().caption();
    caption_->MarkModified(modified ? caption + " (" + Tr("unsaved changes") + ")" : caption, modified);
}

void MainWindow::SaveSettingsClicked() {
    if (!shownSheet_)
        return;
    // Override cursors are stacked, so each path out restores exactly once. On failure that
    // happens before the message, which would otherwise appear under the wait cursor.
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

// Compares the admin state before and after, and rebuilds the tree only if it changed. Switching
// off without a stored password changes nothing, since IsAdmin stays true.
void MainWindow::AdminViewClicked(bool down) {
    const bool wasAdmin = IsAdmin();
    if (!down) {
        // The settings go from the tree, so a page with changes is left as it would be by choosing another node.
        if (!StoredAdminPassword().empty() && MyWin().Confirm(Tr("Exit admin mode?")) && LeaveOptionSheet())
            adminPassword_.clear();
    } else if (!wasAdmin) {
        const std::optional<std::string> password =
            MyWin().InputPassword(Tr("Enter password"), Tr("Enter the password for admin view:"));
        // An empty entry cannot match here: whoever is not admin faces a stored password that is
        // not empty.
        if (password && *password == StoredAdminPassword())
            adminPassword_ = *password;
    }
    if (IsAdmin() != wasAdmin) {
        InitTreeView();
        FitTreeToCaptions();
        tree_.Widget().setCurrentItem(statusNode_);
        // The former items went with the old tree, so null stands in for the previous node.
        NodeChanged(statusNode_, nullptr);
    }
    // The click has already toggled the action, so a cancelled question or a wrong password is
    // undone here.
    commands_->AdminView().setChecked(IsAdmin());
}

// Asks about running transmissions first, so a "No" leaves the settings page untouched. It does
// more than test: when it returns true, a settings page that was shown has been removed.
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

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        commands_->Minimized();
}

// Before the window is initialised there is nothing to ask. A caller that gets true goes on with
// CloseAgreed, which closes without putting the questions a second time.
bool MainWindow::MayClose() {
    return !initialized_ || CanClose();
}

void MainWindow::CloseAgreed() {
    closeAgreed_ = true;
    close();
}

// Asks unless the close was agreed before or is already under way. Saving the geometry and ending
// the main loop happen once, even if a further close event arrives, and closing_ tells the
// destructor that the geometry is stored.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closing_ && !closeAgreed_ && initialized_ && !CanClose()) {
        event->ignore();
        return;
    }
    if (!std::exchange(closing_, true)) {
        geometry_.Save(SelectedId());
        stats_.stop();
        MainThread().Quit(EXIT_SUCCESS);
    }
    event->accept();
}

void MainWindow::Retranslate() {
    setWindowTitle(Q(std::string(kProductName)));
    commands_->Retranslate();
    // The tree comes before the caption, which may be read from the current item's text below.
    tree_.Retranslate();
    QTreeWidgetItem* current = tree_.Widget().currentItem();
    if (const PageTree::Node* shown = tree_.HostData(current); shown && shown->mainTab)
        caption_->Text().setText(shown->captionEn.empty() ? current->text(0) : Q(Tr(shown->captionEn.c_str())));
    else if (shownSheet_ && shownSheet_->Frame() && shownSheet_->Frame()->Modified())
        OptionsChanged(true); // the page keeps what the operator typed, in the language it was made in
    else if (shownSheet_) {
        // An unchanged page is made again, in the new language.
        const OptionSheet& sheet = shownSheet_->Sheet();
        // Destroys shownSheet_ while the sheet is still needed for the next call, so the sheet it
        // was made from must outlive it.
        LeaveOptionSheet();
        ShowOptionSheet(sheet);
    }
    status_->Retranslate();
    settingsOverview_->Show(sheets_.Tree());
    for (const HostedPage& page : hostedPages_)
        if (page.retranslate)
            page.retranslate(*hostedWidgets_[page.node.id]);
    // Captions in the new language may be longer, so the tree may need more room.
    FitTreeToCaptions();
}

} // namespace qx5
