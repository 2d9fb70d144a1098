/*
 * Builds the main window's actions, menus, tray icon and language list, and carries out several of
 * the commands behind them. BuildActions has to run before BuildMenus and BuildTray, which insert
 * the actions it creates, and BuildMenus before BuildLanguageMenu, which fills a menu made there.
 * Captions and tooltips go through Translated, which sets the text and records its source in
 * captions_. The two commands that hand over to another program share one sequence: ask, check
 * that the window may close, start the process, then close.
 */
#include "gui/main/main_window.h"

#include "common/startup/companion.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/product/version.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "gui/contact/contact_commands.h"
#include "gui/engpart/engpart_main.h"
#include "gui/engpart/engpart_main_hooks.h"
#include "gui/jobs/cert_revoke_command.h"
#include "gui/packages/about_box.h"
#include "gui/packages/package_install_dialog.h"
#include "gui/packages/packages_screen.h"
#include "gui/security/cert_request_import.h"
#include "gui/tools/file_tools.h"
#include "gui/widgets/language_menu.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/toolkit_language.h"
#include "gui/widgets/window_settings.h"
#include "platform/format.h"
#include "platform/format_settings.h"
#include "platform/services.h"
#include "platform/system_info.h"

#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QUrl>
#include <QWindowStateChangeEvent>
#include <filesystem>
#include <set>

// The window's commands: tool bar, menus, tray and the language.

namespace qx5 {
namespace {

/// The address of the remote-support vendor's download page; none is shipped.
constexpr Setting<std::string> kRemoteSupportAddress{"Odette|General|RemoteSupportURL"};

/// The manual in the operator's language where there is one, else in English. It is installed where a Linux
/// program's documentation goes, share/doc/qx5 beside the program's bin/.
void ShowManual() {
    // The manual is sought beside the decoded folder, not in it: if $ODET$ stands for
    // /opt/qx5/bin, the folder is /opt/qx5/share/doc/qx5.
    const Path folder = DirMan().Decode("$ODET$").parent_path() / "share/doc/qx5";
    const Path german = folder / "QX5_d.pdf";
    // The prefix test also takes regional codes such as de_AT. A German operator without the
    // German file gets the English one.
    const bool inGerman = Settings().Get(kLanguage).starts_with("de") && std::filesystem::exists(german);
    const Path manual = inGerman ? german : folder / "QX5_e.pdf";
    // Tested before opening, because openUrl only returns false and could not tell a missing file
    // from a missing viewer.
    if (!std::filesystem::exists(manual)) {
        MyWin().ShowError(Format(Tr("File \"%s\" does not exist."), manual.filename().string()));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(manual.string()))))
        MyWin().ShowWarning(
            Tr("It seems you have no PDF viewer software installed. Help is only available as PDF file."));
}

} // namespace

void MainWindow::BuildActions() {
    // The action starts without text, and Translated supplies it. A second call with `tip` set
    // adds the tooltip, so this one action has two entries in captions_.
    adminView_ = Translated(toolBar_->addAction(Icon(Ico::adminView), {}), TrNoop("Admin view"));
    adminView_->setObjectName("tbtnAdminView");
    adminView_->setCheckable(true);
    Translated(adminView_, TrNoop("Enable/disable admin view"), true);
    // `triggered` is sent when the operator uses the action but not on setChecked, so code can set
    // the button's state without running AdminViewClicked.
    connect(adminView_, &QAction::triggered, this, [this](bool down) { AdminViewClicked(down); });
    toolBar_->addSeparator();
    saveSettings_ = Translated(toolBar_->addAction(Icon(Ico::save), {}), TrNoop("Save"));
    saveSettings_->setObjectName("tbtnSaveSettings");
    Translated(saveSettings_, TrNoop("Save changes"), true);
    saveSettings_->setShortcut(QKeySequence::Save);
    saveSettings_->setVisible(false);
    connect(saveSettings_, &QAction::triggered, this, [this] { SaveSettingsClicked(); });

    // The window owns this action, since both the File menu and the tray menu show it.
    exit_ = Translated(new QAction(Icon(Ico::quit), {}, this), TrNoop("Close"));
    exit_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // QWidget::close sends a close event, so this takes the same path as closing the window by its
    // frame.
    connect(exit_, &QAction::triggered, this, &QWidget::close);
    showLogDir_ = Translated(new QAction(Icon(Ico::folderOpen), {}, this), TrNoop("Show log files"));
    connect(showLogDir_, &QAction::triggered, this, [] {
        const Path folder = DirMan().Decode("$LOG$");
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(folder.string()))))
            MyWin().ShowError(Tr("The folder could not be opened."), folder.string());
    });
}

// Menus and entries are created with empty texts, because Translated sets and records each one in
// the same step.
void MainWindow::BuildMenus() {
    fileMenu_ = Translated(menuBar()->addMenu(QString()), TrNoop("&File"));
    Translated(fileMenu_->addAction(Icon(Ico::tools), {}, this, [this] { StartToolsProgram(); }),
               TrNoop("Open !QX5 Tools (Version rollback / Restore backup)"));
    Translated(fileMenu_->addAction({}, this, [this] { StartDataImport(); }), TrNoop("Import data from Halden/QX"));
    fileMenu_->addSeparator();
    fileMenu_->addAction(exit_);
    editMenu_ = Translated(menuBar()->addMenu(QString()), TrNoop("&Edit"));
    // A menu in the bar is hidden through its action; hiding the QMenu itself would concern only
    // its popup.
    editMenu_->menuAction()->setVisible(false);
    QMenu* tools = Translated(menuBar()->addMenu(QString()), TrNoop("&Tools"));
    QMenu* fileTools = Translated(tools->addMenu(Icon(Ico::tools), QString()), TrNoop("File tools"));
    // The first element names std::pair so that the type of the list can be deduced; the other two
    // take their type from it. Each lambda copies its own `tool`, so it stays valid after the
    // loop.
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
    tools->addSeparator();
    Translated(tools->addAction(Icon(Ico::updateAvailable), {}, this, [this] { ShowPackageManager(this, true); }),
               TrNoop("Package manager"));
    QMenu* view = Translated(menuBar()->addMenu(QString()), TrNoop("&View"));
    languageMenu_ = Translated(view->addMenu(QString()), TrNoop("Language"));
    view->addSeparator();
    Translated(view->addAction(Icon(Ico::search), {}, this, [this] { StartProtocolAnalyser(); }),
               TrNoop("!QX5 Protocol Analyser"));
    view->addAction(showLogDir_);
    view->addSeparator();
    Translated(view->addAction(Icon(Ico::partners), {}, this, [this] { ShowEngpartManager(); }),
               TrNoop("ENGPART manager"));
    QMenu* help = Translated(menuBar()->addMenu(QString()), TrNoop("&Help"));
    QAction* manual =
        Translated(help->addAction(Icon(Ico::help), {}, this, [] { ShowManual(); }), TrNoop("Open software manual"));
    manual->setShortcut(QKeySequence::HelpContents);
    help->addSeparator();
    // The address is read at the click, not when the menu is built, so a changed setting takes
    // effect at once.
    QAction* support = help->addAction({}, this, [] {
        const std::string address = Settings().Get(kRemoteSupportAddress);
        if (!QDesktopServices::openUrl(QUrl(Q(address))))
            MyWin().ShowError(Tr("The download page of the remote support could not be opened."), address);
    });
    Translated(support, TrNoop("Remote support download"));
    help->addSeparator();
    Translated(help->addAction(Icon(Ico::updateAvailable), {}, this, [this] { TfmAboutQX::ShowUpdate(this); }),
               TrNoop("Check for updates"));
    Translated(help->addAction(Icon(Ico::about), {}, this, [this] { TfmAboutQX::ShowAbout(this); }), TrNoop("About"));
    // Offered only where an address for it is set; the setting may change while the window is open.
    const auto offerSupport = [support] { support->setVisible(!Settings().Get(kRemoteSupportAddress).empty()); };
    // The direct call sets the state for the start; the connection repeats it each time the Help
    // menu is about to open.
    offerSupport();
    connect(help, &QMenu::aboutToShow, this, offerSupport);
}

void MainWindow::ShowEngpartManager() {
    // The window is made on first use and kept, so ListenToPickUp runs once for it and not at each
    // opening.
    if (!engpart_) {
        engpart_ = std::make_unique<TMainEngpart>();
        ListenToPickUp(*engpart_);
    }
    // show() does nothing for a window that is already open but covered, so it is also raised and
    // asked to take the focus.
    engpart_->show();
    engpart_->raise();
    engpart_->activateWindow();
}

void MainWindow::StartProtocolAnalyser() {
    // This program stays open beside the analyser, so there is no question to the operator and no
    // check with CanClose.
    const CommandLine command = CompanionCommand("varnwick", {"loaddefault"});
    try {
        const Process started(command, {.workingFolder = DirMan().Decode("$ODET$")});
    } catch (const std::exception& error) {
        // The message adds the first part of the command, so the operator can see what failed to
        // start.
        MyWin().ShowError(Tr("Error starting the protocol analyser."),
                          Format("%s\n\"%s\"", error.what(), command.front()));
    }
}

/// The tools program restores backups and rolls back versions while this program is closed.
void MainWindow::StartToolsProgram() {
    const DialogMessage question{Tr("Close !QX5 and start !QX5 Tools?"),
                                 Tr("Using !QX5 Tools you can restore !QX5 data backups or rollback your !QX5 "
                                    "installation to a previously installed version. !QX5 will be closed in order to "
                                    "start !QX5 Tools. Do you to start the !QX5 Tools?"),
                                 {},
                                 {TModalResult::mrYes, TModalResult::mrNo},
                                 TMsgDlgType::mtWarning};
    // The order of the tests matters: CanClose is asked only after a Yes, and only once
    // initialized_ is set. Any other answer, or a refusal by CanClose, leaves the program running
    // with nothing started.
    if (MyWin().MessageDialog(question) != TModalResult::mrYes || (initialized_ && !CanClose()))
        return;
    CommandLine arguments{"restore"};
    // An elevated run passes this on, so the arguments become "restore restartelevated" instead of
    // "restore" alone.
    if (IsElevated())
        arguments.emplace_back("restartelevated");
    // A registered update host supplies the command for the restarter. Without one, the companion
    // program is called with the same arguments.
    IProgramUpdateHost* host = FindService<IProgramUpdateHost>();
    const CommandLine command = host ? host->RestarterCommand(arguments) : CompanionCommand("qxrestarter", arguments);
    try {
        // Started before anything is closed: if this throws, the operator sees the error and the
        // window stays open.
        const Process started(command, {.workingFolder = DirMan().Decode("$ODET$")});
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Error starting !QX5 Tools."), Format("%s\n\"%s\"", error.what(), command.front()));
        return;
    }
    // Reached only after a successful start, so a failed one leaves no override behind.
    if (host)
        host->SetServiceStartOverride();
    // Must be set before close(), which delivers the close event before it returns.
    closeAgreed_ = true;
    close();
}

/// The importer refuses to work while this program runs on the data: the window closes once the operator agrees, and
/// the service is not started in its place.
void MainWindow::StartDataImport() {
    const DialogMessage question{Tr("Close !QX5 and start import?"),
                                 Tr("Importing data will overwrite your existing data and configuration! !QX5 has to "
                                    "be closed to start the import. Do you want to start the importer?"),
                                 {},
                                 {TModalResult::mrYes, TModalResult::mrNo},
                                 TMsgDlgType::mtWarning};
    // As in StartToolsProgram, CanClose is consulted only after a Yes and only when initialized_
    // is set.
    if (MyWin().MessageDialog(question) != TModalResult::mrYes || (initialized_ && !CanClose()))
        return;
    // The importer takes no arguments and, unlike the restarter, does not get its command from the
    // update host.
    const CommandLine command = CompanionCommand("updateqx", {});
    try {
        // A failed start returns from the handler below, before the override is set or the window
        // closes, so the program goes on as before.
        const Process started(command, {.workingFolder = DirMan().Decode("$ODET$")});
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Error starting importer."), Format("%s\n\"%s\"", error.what(), command.front()));
        return;
    }
    // The host is optional; without one the window just closes.
    if (IProgramUpdateHost* host = FindService<IProgramUpdateHost>())
        host->SetServiceStartOverride();
    closeAgreed_ = true;
    close();
}

// Sets the text in the current language and records the untranslated one, from which it can be
// looked up again after a change of language. `tip` chooses the tooltip instead of the caption.
// The action is returned so that calls can wrap its creation.
QAction* MainWindow::Translated(QAction* action, const char* text, bool tip) {
    captions_.push_back({action, text, tip});
    tip ? action->setToolTip(Q(Tr(text))) : action->setText(Q(Tr(text)));
    return action;
}

// A menu's title is the text of its menuAction, so recording that action covers menus in the same
// list.
QMenu* MainWindow::Translated(QMenu* menu, const char* text) {
    Translated(menu->menuAction(), text);
    return menu;
}

// Prepares the tray icon and its menu but does not show the icon; changeEvent and ShowBalloon do
// that when they need it, and both first test whether tray_ is there.
void MainWindow::BuildTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return; // and so the window is never minimised to it
    tray_ = new QSystemTrayIcon(windowIcon(), this);
    tray_->setToolTip(Q("Velmora Software " + std::string(kProductName)));
    auto* menu = new QMenu(this);
    QAction* restore = Translated(menu->addAction(QString()), TrNoop("Restore main window"));
    connect(restore, &QAction::triggered, this, [this] { BringToFront(); });
    menu->setDefaultAction(restore);
    menu->addSeparator();
    // The entry is left out when there is no newJob_ action, so that action has to be created
    // before this runs if the tray is to offer it.
    if (newJob_)
        menu->addAction(newJob_);
    menu->addAction(exit_);
    tray_->setContextMenu(menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A single click arrives as Trigger and a double click as DoubleClick, and both bring the
        // window back. Other reasons, such as Context for the menu, are ignored.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            BringToFront();
    });
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The same event type also reports maximizing and restoring, hence the test for the minimized
    // state. Without a tray or with the setting off, the window is minimized in the usual way.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && tray_ &&
        Settings().Get(kMinimizeToTray)) {
        // The icon appears before the window goes, so the operator has a way back to it.
        tray_->show();
        // The zero timer puts off hiding until control is back in the event loop, instead of
        // hiding the window while its state change is still being handled.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

// The list is filled with the stored language as the current one, and a choice comes back to
// ChooseLanguage as a language code.
void MainWindow::BuildLanguageMenu() {
    FillLanguageMenu(*languageMenu_, "qx5", Settings().Get(kLanguage),
                     [this](const std::string& code) { ChooseLanguage(code); });
}

void MainWindow::ChooseLanguage(const std::string& code) {
    UseLanguage(code);
    Settings().Set(kLanguage, code);
    // Comes last, so that the texts it sets are looked up after the switch to the new language.
    Retranslate();
}

// Where the desktop has no tray the message is dropped without notice, so callers must not rely on
// it being seen.
void MainWindow::ShowBalloon(const std::string& title, const std::string& text) {
    if (!tray_)
        return;
    // Qt shows a message only for a visible icon, and until now nothing may have shown this one.
    tray_->show();
    // The time is in milliseconds, so one minute; Qt passes it on as a hint that the desktop may
    // ignore.
    tray_->showMessage(Q(title), Q(text), QSystemTrayIcon::Information, 60'000);
}

} // namespace qx5
