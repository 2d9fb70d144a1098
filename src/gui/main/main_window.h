#pragma once

#include "common/events/odette_interface.h"
#include "common/subscription.h"
#include "gui/main/line_status_bar.h"
#include "gui/main/settings_overview.h"
#include "gui/main/splash_screen.h"
#include "gui/options/option_sheets.h"
#include "gui/status/status_frame.h"

#include <QActionGroup>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <functional>
#include <map>

namespace qx5 {

class TMainEngpart;

/// A node of a hosted page in the tree.
struct HostedNode {
    std::string id;
    const char* caption; ///< untranslated
    Ico icon;
};

/// A page that another screen puts into the window: the job list, the folders, EDI messages, the partners. Its nodes
/// all show the page, which learns which one was chosen.
struct HostedPage {
    HostedNode node;
    std::vector<HostedNode> children;
    /// Whether the children are shown; none shows them always. A page whose work cannot happen keeps only its node.
    std::function<bool(QWidget& page)> childrenShown;
    bool adminOnly = false;
    std::function<QWidget*(QWidget* parent)> create;
    std::function<void(QWidget& page, const std::string& nodeId)> onSelect; ///< also on F5
    /// Grows the nodes that the page keeps below its child `nodeId` itself, such as the months of an archive; called
    /// whenever the tree is made. Choosing one of them calls `onSelectBranch`, with the page shown.
    std::function<void(QWidget& page, const std::string& nodeId, QTreeWidgetItem& node)> growBranch;
    std::function<void(QWidget& page, QTreeWidgetItem& node)> onSelectBranch;
    std::function<void(QWidget& page)> onLeave;                      ///< another node is chosen
    std::function<void(QWidget& page)> onFree;                       ///< the window closes
    std::function<std::vector<QAction*>(QWidget& page)> toolActions; ///< on the tool bar while shown
    std::function<void(QWidget& page)> retranslate;                  ///< the language has changed
    /// Once the engine is up: the page reports a count through `show`, which its node adds to its caption while
    /// it is above 0, as the job list does with its jobs.
    std::function<void(QWidget& page, std::function<void(int count)> show)> bindCount;
    /// The same for pages whose nodes each show a count of their own: `show` takes the node's id.
    std::function<void(QWidget& page, std::function<void(const std::string& nodeId, int count)> show)> bindNodeCounts;
    /// Starts a new job: the File menu's and the tray's "New job...", whichever page is shown.
    std::function<void(QWidget& page)> newJob;
    /// The page's commands that the File menu offers whichever page is shown, after "New job...".
    std::function<std::vector<QAction*>(QWidget& page)> fileActions;
};

/// The main window: a tree of pages at the left (status, hosted pages, and in the admin view partners and settings),
/// the page at the right under its caption, and at the foot the listeners and the channels in use. It is shown when
/// the engine has started, and closing it stops the engine.
class MainWindow final : public QMainWindow {
public:
    /// What the node of the tree shows.
    struct TreeNodeItemData {
        QWidget* mainTab = nullptr;
        const OptionSheet* optionsTab = nullptr;
        const HostedPage* hosted = nullptr;
        std::string id;
        std::string captionEn; ///< to translate again
        int sortOrder = 0;
    };

    MainWindow(OptionSheets& sheets, std::vector<HostedPage> pages = {});
    ~MainWindow() override;

    /// Adds the start-up modules of the window and its status page.
    void RegisterStartup();
    /// A size given on the command line for this start, in place of the stored one; with `manual`, that of the
    /// manual's screenshots.
    void SetStartSize(int width, int height, bool manual);
    /// Shows the start's progress until the transfer side is up.
    void ShowSplash();
    SplashScreen* Splash() const { return splash_.get(); }

    bool IsAdmin() const;
    void SelectNode(std::string_view id);
    /// Shows the settings page `sheet`, as a click on its node does.
    void SelectSheet(const OptionSheet& sheet);
    /// The node's id, or that of its nearest ancestor that has one.
    std::string SelectedId() const;
    void Retranslate();
    /// Another start of the program on the same data root: the window comes back from the tray or the task bar to
    /// the front.
    void BringToFront();

    StatusFrame& Status() { return *status_; }
    QTreeWidget& Tree() { return *tree_; }
    QAction& AdminViewAction() { return *adminView_; }
    QAction& SaveAction() { return *saveSettings_; }
    QMenu& EditMenu() { return *editMenu_; }
    QLabel& Caption() { return *captionText_; }
    ShownOptionSheet* ShownSheet() const { return shownSheet_.get(); }
    QWidget* Hosted(const std::string& id) const;
    /// Shows the selected node's page again, as F5 does.
    void Refresh();
    /// Runs a command that changes certificates behind the shown settings page. The page is left first, as when the
    /// operator leaves it (save, discard or stay), and read again afterwards, so that its Save cannot write back what
    /// the command replaced.
    void RunBehindShownPage(const std::function<void()>& command);
    const TreeNodeItemData* NodeData(const QTreeWidgetItem* item) const;
    /// The data of a node, or for a node that a page grew itself, that of the page's node above it.
    const TreeNodeItemData* HostData(const QTreeWidgetItem* item) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    /// Sets the text now and again whenever the language changes.
    QAction* Translated(QAction* action, const char* text, bool tip = false);
    QMenu* Translated(QMenu* menu, const char* text);
    void BuildActions();
    void BuildMenus();
    void BuildTree();
    void BuildCaptionPanel();
    /// Puts the page into the stack, and its commands into the tool bar and the Edit menu.
    void HostPage(const HostedPage& page);
    void BuildLayout();
    void BuildStatusBar();
    void WatchSettings();
    void BuildTray();
    void StartProtocolAnalyser();
    void ShowEngpartManager();
    void StartToolsProgram();
    /// Closes the window for the data importer, which must not find the program running.
    void StartDataImport();
    void ShowForm();
    void InitTreeView();
    /// Widens the page tree until its widest caption shows whole, up to two fifths of the window. Before the window
    /// is shown this waits for it: the splitter would hand the tree a share of all the width that showing adds.
    void FitTreeToCaptions();
    /// The node's caption in the current language, with the count of its page.
    QString NodeCaption(const TreeNodeItemData& data) const;
    void ShowCount(const std::string& nodeId, int count);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const std::string& captionEn, Ico icon, TreeNodeItemData data);
    void AddOptionNodes(QTreeWidgetItem* parent, const std::vector<OptionSheets::Node>& nodes);
    void NodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    bool LeaveOptionSheet();
    void ShowOptionSheet(const OptionSheet& sheet);
    void ShowCaption(const std::string& text, const QIcon& icon, bool visible);
    void OptionsChanged(bool modified);
    void SaveSettingsClicked();
    void AdminViewClicked(bool down);
    bool CanClose();
    void RestoreGeometry();
    /// Moves the window there, but no further than keeps it whole on the desktop.
    void MoveOntoDesktop(int left, int top);
    void SaveGeometry();
    void BuildLanguageMenu();
    void ChooseLanguage(const std::string& code);
    void ShowBalloon(const std::string& title, const std::string& text);
    int ChannelMaximum() const;

    OptionSheets& sheets_;
    std::vector<HostedPage> hostedPages_;
    std::map<std::string, QWidget*> hostedWidgets_;
    std::map<std::string, QActionGroup*> hostedActions_;
    std::map<std::string, int> hostedCounts_;
    QToolBar* toolBar_;
    QAction* adminView_ = nullptr;
    QAction* saveSettings_ = nullptr;
    QAction* exit_ = nullptr;
    QAction* newJob_ = nullptr; ///< only when a page can start new jobs
    QMenu* fileMenu_ = nullptr;
    QAction* showLogDir_ = nullptr;
    QMenu* languageMenu_ = nullptr;
    QMenu* editMenu_ = nullptr; ///< the shown page's commands
    QTreeWidget* tree_;
    QWidget* captionPanel_;
    QLabel* captionIcon_;
    QLabel* captionText_;
    QStackedWidget* pages_;
    StatusFrame* status_;
    QWidget* blank_;
    SettingsOverview* settingsOverview_;
    QSplitter* splitter_;
    LineStatusBar* statusBar_;
    QSystemTrayIcon* tray_ = nullptr;
    QTimer stats_;
    std::map<const QTreeWidgetItem*, TreeNodeItemData> nodeData_;
    std::unique_ptr<ShownOptionSheet> shownSheet_;
    std::unique_ptr<SplashScreen> splash_;
    std::unique_ptr<TMainEngpart> engpart_; ///< made hidden once the engine has started
    QTreeWidgetItem* statusNode_ = nullptr;
    std::string adminPassword_; ///< as entered in this run
    bool initialized_ = false;
    bool closing_ = false;
    bool fitTreeWhenShown_ = false;
    bool closeAgreed_ = false; ///< the operator has agreed to close, for a companion program
    ModuleRegistration module_;
    std::vector<Subscription> settingHooks_;
    struct TranslatedText {
        QPointer<QAction> action;
        const char* text; ///< untranslated
        bool tip;
    };
    std::vector<TranslatedText> captions_;
};

} // namespace qx5
