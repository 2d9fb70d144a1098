#pragma once

#include "common/events/odette_interface.h"
#include "common/subscription.h"
#include "gui/main/caption_panel.h"
#include "gui/main/hosted_page.h"
#include "gui/main/line_status_bar.h"
#include "gui/main/main_window_commands.h"
#include "gui/main/main_window_geometry.h"
#include "gui/main/page_tree.h"
#include "gui/main/settings_overview.h"
#include "gui/main/splash_screen.h"
#include "gui/options/option_sheets.h"
#include "gui/status/status_frame.h"

#include <QActionGroup>
#include <QLabel>
#include <QMainWindow>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <map>

namespace qx5 {

/// The main window: a tree of pages at the left (status, hosted pages, and in the admin view partners and settings),
/// the page at the right under its caption, and at the foot the listeners and the channels in use. It is shown when
/// the engine has started, and closing it stops the engine. It lays out and connects the page tree
/// (`PageTree`), the shown page and the commands (`MainWindowCommands`); where it opens is `InitialPlacement`.
class MainWindow final : public QMainWindow, private MainWindowHost {
public:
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
    void SelectNode(std::string_view id) { tree_.SelectNode(id); }
    /// Shows the settings page `sheet`, as a click on its node does.
    void SelectSheet(const OptionSheet& sheet) { tree_.SelectSheet(sheet); }
    /// The node's id, or that of its nearest ancestor that has one.
    std::string SelectedId() const { return tree_.SelectedId(); }
    void Retranslate() override;
    /// Another start of the program on the same data root: the window comes back from the tray or the task bar to
    /// the front.
    void BringToFront() override;

    StatusFrame& Status() { return *status_; }
    QTreeWidget& Tree() { return tree_.Widget(); }
    /// The tool bar, the menus and the tray.
    MainWindowCommands& Commands() { return *commands_; }
    QLabel& Caption() { return caption_->Text(); }
    ShownOptionSheet* ShownSheet() const { return shownSheet_.get(); }
    QWidget* Hosted(const std::string& id) const;
    /// Shows the selected node's page again, as F5 does.
    void Refresh();
    /// Runs a command that changes certificates behind the shown settings page. The page is left first, as when the
    /// operator leaves it (save, discard or stay), and read again afterwards, so that its Save cannot write back what
    /// the command replaced.
    void RunBehindShownPage(const std::function<void()>& command) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    /// Puts the page into the stack, and its commands into the tool bar and the Edit menu.
    void HostPage(const HostedPage& page);
    void BuildLayout();
    void BuildStatusBar();
    void WatchSettings();
    void ShowForm();
    void InitTreeView();
    /// Widens the page tree until its widest caption shows whole, up to two fifths of the window. Before the window
    /// is shown this waits for it: the splitter would hand the tree a share of all the width that showing adds.
    void FitTreeToCaptions();
    void NodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    bool LeaveOptionSheet();
    void ShowOptionSheet(const OptionSheet& sheet);
    void OptionsChanged(bool modified);
    void SaveSettingsClicked() override;
    void AdminViewClicked(bool down) override;
    bool MayClose() override;
    void CloseAgreed() override;
    bool CanClose();

    OptionSheets& sheets_;
    std::vector<HostedPage> hostedPages_;
    std::map<std::string, QWidget*> hostedWidgets_;
    std::map<std::string, QActionGroup*> hostedActions_;
    QToolBar* toolBar_;
    std::unique_ptr<MainWindowCommands> commands_;
    PageTree tree_;
    CaptionPanel* caption_;
    QStackedWidget* pages_;
    StatusFrame* status_;
    QWidget* blank_;
    SettingsOverview* settingsOverview_;
    QSplitter* splitter_;
    LineStatusBar* statusBar_;
    MainWindowGeometry geometry_;
    QTimer stats_;
    std::unique_ptr<ShownOptionSheet> shownSheet_;
    std::unique_ptr<SplashScreen> splash_;
    QTreeWidgetItem* statusNode_ = nullptr;
    std::string adminPassword_; ///< as entered in this run
    bool initialized_ = false;
    bool closing_ = false;
    bool fitTreeWhenShown_ = false;
    bool closeAgreed_ = false; ///< the operator has agreed to close, for a companion program
    ModuleRegistration module_;
    std::vector<Subscription> settingHooks_;
};

} // namespace qx5
