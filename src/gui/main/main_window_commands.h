#pragma once

#include "gui/main/hosted_page.h"

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <functional>
#include <memory>

namespace qx5 {

class TMainEngpart;

/// What the window's commands ask of the window.
class MainWindowHost {
public:
    virtual void AdminViewClicked(bool down) = 0;
    virtual void SaveSettingsClicked() = 0;
    /// Runs a command that changes what the shown settings page holds.
    virtual void RunBehindShownPage(const std::function<void()>& command) = 0;
    /// Whether the operator lets the window close now: no transfer is cut off and the shown page is left.
    virtual bool MayClose() = 0;
    /// Closes the window without asking again, for a companion program that has started.
    virtual void CloseAgreed() = 0;
    virtual void BringToFront() = 0;
    /// The language has changed.
    virtual void Retranslate() = 0;

protected:
    ~MainWindowHost() = default;
};

/// The main window's commands: the tool bar's admin view and Save, the menus, the tray icon, the language menu, and
/// the companion programs that the menus start.
class MainWindowCommands {
public:
    MainWindowCommands(QMainWindow& window, QToolBar& toolBar, MainWindowHost& host);
    ~MainWindowCommands();

    QAction& AdminView() { return *adminView_; }
    QAction& SaveSettings() { return *saveSettings_; }
    /// The shown page's commands, where the keyboard reaches them.
    QMenu& EditMenu() { return *editMenu_; }

    /// A hosted page's "New job..." and its other commands for the File menu.
    void AddFileCommands(const HostedPage& page, QWidget& widget);
    /// Once the engine is up: the tray icon, the ENGPART manager's hidden window and the language menu.
    void EngineStarted();
    /// The window was minimised: to the tray, where the settings say so.
    void Minimized();
    void ShowBalloon(const std::string& title, const std::string& text);
    void Retranslate();

private:
    /// Sets the text now and again whenever the language changes.
    QAction* Translated(QAction* action, const char* text, bool tip = false);
    QMenu* Translated(QMenu* menu, const char* text);
    void BuildActions();
    void BuildMenus();
    void BuildTray();
    void StartProtocolAnalyser();
    void ShowEngpartManager();
    void StartToolsProgram();
    /// Closes the window for the data importer, which must not find the program running.
    void StartDataImport();
    void ChooseLanguage(const std::string& code);

    QMainWindow& window_;
    QToolBar& toolBar_;
    MainWindowHost& host_;
    QAction* adminView_ = nullptr;
    QAction* saveSettings_ = nullptr;
    QAction* exit_ = nullptr;
    QAction* newJob_ = nullptr; ///< only when a page can start new jobs
    QMenu* fileMenu_ = nullptr;
    QAction* showLogDir_ = nullptr;
    QMenu* languageMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<TMainEngpart> engpart_; ///< made hidden once the engine has started
    struct TranslatedText {
        QPointer<QAction> action;
        const char* text; ///< untranslated
        bool tip;
    };
    std::vector<TranslatedText> captions_;
};

} // namespace qx5
