/*
 * Builds the tool bar buttons, the menus and, later, the tray icon, and turns clicks on them into
 * calls to the window behind MainWindowHost or into dialogs and companion programs. The
 * constructor fills the tool bar and the menus; hosted pages then add their own File entries, and
 * EngineStarted makes the tray icon and fills the language menu. That order matters, because the
 * tray menu takes "New job..." along only if a page has brought it by then. Captions set through
 * Translated are kept untranslated in captions_, so that Retranslate can set them again after a
 * language change. Companion programs that need this one closed are started first, and the window
 * is told to close afterwards.
 */
#include "gui/main/main_window_commands.h"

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
#include "gui/widgets/desktop_open.h"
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

namespace qx5 {
namespace {

/// The address of the remote-support vendor's download page; none is shipped.
constexpr Setting<std::string> kRemoteSupportAddress{"Odette|General|RemoteSupportURL"};

/// The manual in the operator's language where there is one, else in English. It is installed where a Linux
/// program's documentation goes, share/doc/qx5 beside the program's bin/.
void ShowManual(QWidget& parent) {
    // The manual's folder is a sibling of the program folder: with $ODET$ at /opt/qx5/bin,
    // parent_path gives /opt/qx5 and the folder is /opt/qx5/share/doc/qx5.
    const Path folder = DirMan().Decode("$ODET$").parent_path() / "share/doc/qx5";
    const Path german = folder / "QX5_d.pdf";
    // The prefix test takes regional codes too: "de_AT" picks QX5_d.pdf just as "de" does. If that
    // file is not installed, the choice falls back to QX5_e.pdf, so the error below is about the
    // English manual.
    const bool inGerman = Settings().Get(kLanguage).starts_with("de") && std::filesystem::exists(german);
    const Path manual = inGerman ? german : folder / "QX5_e.pdf";
    if (!std::filesystem::exists(manual)) {
        MyWin().ShowError(Format(Tr("File \"%s\" does not exist."), manual.filename().string()));
        return;
    }
    OpenOnDesktop(parent, manual,
                  Tr("It seems you have no PDF viewer software installed. Help is only available as PDF file."));
}

} // namespace

// The host is stored here but not called until a command is triggered, so a window still being
// constructed can pass itself. The actions come before the menus, because BuildMenus puts exit_
// and showLogDir_ into them.
MainWindowCommands::MainWindowCommands(QMainWindow& window, QToolBar& toolBar, MainWindowHost& host)
    : window_(window), toolBar_(toolBar), host_(host) {
    BuildActions();
    BuildMenus();
}

// Defined here and not in the header, where TMainEngpart is merely declared: destroying the
// unique_ptr needs the complete type.
MainWindowCommands::~MainWindowCommands() = default;

void MainWindowCommands::BuildActions() {
    adminView_ = Translated(toolBar_.addAction(Icon(Ico::adminView), {}), TrNoop("Admin view"));
    adminView_->setObjectName("tbtnAdminView");
    adminView_->setCheckable(true);
    Translated(adminView_, TrNoop("Enable/disable admin view"), true);
    // The triggered signal comes from the operator's click and not from setChecked, so code can
    // set the button back without calling AdminViewClicked again.
    QObject::connect(adminView_, &QAction::triggered, &window_, [this](bool down) { host_.AdminViewClicked(down); });
    toolBar_.addSeparator();
    saveSettings_ = Translated(toolBar_.addAction(Icon(Ico::save), {}), TrNoop("Save"));
    saveSettings_->setObjectName("tbtnSaveSettings");
    Translated(saveSettings_, TrNoop("Save changes"), true);
    saveSettings_->setShortcut(QKeySequence::Save);
    // Hidden until someone shows it through SaveSettings(). A QAction that is not visible does not
    // react to its shortcut either.
    saveSettings_->setVisible(false);
    QObject::connect(saveSettings_, &QAction::triggered, &window_, [this] { host_.SaveSettingsClicked(); });

    // Belongs to the window and not to one menu, since the File menu and the tray menu share this
    // same action. It goes through QWidget::close, so closeEvent still decides whether the window
    // closes.
    exit_ = Translated(new QAction(Icon(Ico::quit), {}, &window_), TrNoop("Close"));
    exit_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    QObject::connect(exit_, &QAction::triggered, &window_, &QWidget::close);
    showLogDir_ = Translated(new QAction(Icon(Ico::folderOpen), {}, &window_), TrNoop("Show log files"));
    QObject::connect(showLogDir_, &QAction::triggered, &window_, [this] {
        OpenOnDesktop(window_, DirMan().Decode("$LOG$"),
                      Tr("No file manager is set up on this desktop to show the folder."));
    });
}

void MainWindowCommands::BuildMenus() {
    fileMenu_ = Translated(window_.menuBar()->addMenu(QString()), TrNoop("&File"));
    Translated(fileMenu_->addAction(Icon(Ico::tools), {}, &window_, [this] { StartToolsProgram(); }),
               TrNoop("Open !QX5 Tools (Version rollback / Restore backup)"));
    Translated(fileMenu_->addAction({}, &window_, [this] { StartDataImport(); }), TrNoop("Import data from Halden/QX"));
    fileMenu_->addSeparator();
    fileMenu_->addAction(exit_);
    editMenu_ = Translated(window_.menuBar()->addMenu(QString()), TrNoop("&Edit"));
    // A menu is hidden from the menu bar through its menuAction. This one starts empty and is
    // filled from outside through EditMenu().
    editMenu_->menuAction()->setVisible(false);
    QMenu* tools = Translated(window_.menuBar()->addMenu(QString()), TrNoop("&Tools"));
    QMenu* fileTools = Translated(tools->addMenu(Icon(Ico::tools), QString()), TrNoop("File tools"));
    // Each entry captures its own tool by value, so the handlers stay valid after the loop's
    // temporary list is gone. The captions are string literals, which captions_ can point to for
    // good.
    for (const auto& [caption, tool] : {std::pair{TrNoop("1. Decrypt file"), FileTool::decrypt},
                                        {TrNoop("2. Decompress file"), FileTool::decompress},
                                        {TrNoop("3. Verify file signature"), FileTool::verify}})
        Translated(fileTools->addAction({}, &window_, [this, tool] { RunFileToolDialogs(tool, &window_); }), caption);
    Translated(
        tools->addAction(
            Icon(Ico::certificate), {}, &window_,
            [this] { host_.RunBehindShownPage([this] { ImportCertReqAnswer(WindowCertAnswerChoices(&window_)); }); }),
        TrNoop("Import of certification request answer"));
    Translated(
        tools->addAction(Icon(Ico::replace), {}, &window_,
                         [this] { host_.RunBehindShownPage([this] { RevokeAndReplaceCertificates(&window_); }); }),
        TrNoop("Revoke and replace certifiacte"));
    Translated(tools->addAction(Icon(Ico::partners), {}, &window_, [this] { ExportContactData(&window_); }),
               TrNoop("Export contact data"));
    tools->addSeparator();
    Translated(
        tools->addAction(Icon(Ico::updateAvailable), {}, &window_, [this] { ShowPackageManager(&window_, true); }),
        TrNoop("Package manager"));
    QMenu* view = Translated(window_.menuBar()->addMenu(QString()), TrNoop("&View"));
    languageMenu_ = Translated(view->addMenu(QString()), TrNoop("Language"));
    view->addSeparator();
    Translated(view->addAction(Icon(Ico::search), {}, &window_, [this] { StartProtocolAnalyser(); }),
               TrNoop("!QX5 Protocol Analyser"));
    view->addAction(showLogDir_);
    view->addSeparator();
    Translated(view->addAction(Icon(Ico::partners), {}, &window_, [this] { ShowEngpartManager(); }),
               TrNoop("ENGPART manager"));
    QMenu* help = Translated(window_.menuBar()->addMenu(QString()), TrNoop("&Help"));
    QAction* manual = Translated(help->addAction(Icon(Ico::help), {}, &window_, [this] { ShowManual(window_); }),
                                 TrNoop("Open software manual"));
    manual->setShortcut(QKeySequence::HelpContents);
    help->addSeparator();
    QAction* support = help->addAction({}, &window_, [] {
        // Read at the click and not when the menu is built, so a changed address takes effect
        // without a restart.
        const std::string address = Settings().Get(kRemoteSupportAddress);
        if (!QDesktopServices::openUrl(QUrl(Q(address))))
            MyWin().ShowError(Tr("The download page of the remote support could not be opened."), address);
    });
    Translated(support, TrNoop("Remote support download"));
    help->addSeparator();
    Translated(help->addAction(Icon(Ico::updateAvailable), {}, &window_, [this] { TfmAboutQX::ShowUpdate(&window_); }),
               TrNoop("Check for updates"));
    Translated(help->addAction(Icon(Ico::about), {}, &window_, [this] { TfmAboutQX::ShowAbout(&window_); }),
               TrNoop("About"));
    // Offered only where an address for it is set; the setting may change while the window is open.
    const auto offerSupport = [support] { support->setVisible(!Settings().Get(kRemoteSupportAddress).empty()); };
    offerSupport();
    // Checked again at each opening of the Help menu; the direct call above covers the state
    // before the first opening.
    QObject::connect(help, &QMenu::aboutToShow, &window_, offerSupport);
}

void MainWindowCommands::ShowEngpartManager() {
    // Makes the manager on demand if EngineStarted has not done so yet. Later calls bring the same
    // window back, and ListenToPickUp runs once for each instance made.
    if (!engpart_) {
        engpart_ = std::make_unique<TMainEngpart>();
        ListenToPickUp(*engpart_);
    }
    engpart_->show();
    engpart_->raise();
    engpart_->activateWindow();
}

// Runs beside this program, so unlike the tools and the importer it asks nothing and closes
// nothing. If the start throws, the message shows the reason and the program that was to run, the
// first element of the command.
void MainWindowCommands::StartProtocolAnalyser() {
    const CommandLine command = CompanionCommand("varnwick", {"loaddefault"});
    try {
        const Process started(command, {.workingFolder = DirMan().Decode("$ODET$")});
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Error starting the protocol analyser."),
                          Format("%s\n\"%s\"", error.what(), command.front()));
    }
}

/// The tools program restores backups and rolls back versions while this program is closed.
void MainWindowCommands::StartToolsProgram() {
    const DialogMessage question{Tr("Close !QX5 and start !QX5 Tools?"),
                                 Tr("Using !QX5 Tools you can restore !QX5 data backups or rollback your !QX5 "
                                    "installation to a previously installed version. !QX5 will be closed in order to "
                                    "start !QX5 Tools. Do you to start the !QX5 Tools?"),
                                 {},
                                 {TModalResult::mrYes, TModalResult::mrNo},
                                 TMsgDlgType::mtWarning};
    // MayClose is asked only after a Yes, so a No leaves the shown page and any transfers alone.
    if (MyWin().MessageDialog(question) != TModalResult::mrYes || !host_.MayClose())
        return;
    CommandLine arguments{"restore"};
    if (IsElevated())
        arguments.emplace_back("restartelevated");
    IProgramUpdateHost* host = FindService<IProgramUpdateHost>();
    // The update service supplies the command when it is registered; otherwise the companion is
    // started directly with the same arguments. For an elevated process these are "restore" and
    // "restartelevated", else just "restore".
    const CommandLine command = host ? host->RestarterCommand(arguments) : CompanionCommand("qxrestarter", arguments);
    try {
        const Process started(command, {.workingFolder = DirMan().Decode("$ODET$")});
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Error starting !QX5 Tools."), Format("%s\n\"%s\"", error.what(), command.front()));
        // Leaves before the service override and CloseAgreed: when the tools program cannot be
        // started, this program stays open and unchanged.
        return;
    }
    if (host)
        host->SetServiceStartOverride();
    host_.CloseAgreed();
}

/// The importer refuses to work while this program runs on the data: the window closes once the operator agrees, and
/// the service is not started in its place.
void MainWindowCommands::StartDataImport() {
    const DialogMessage question{Tr("Close !QX5 and start import?"),
                                 Tr("Importing data will overwrite your existing data and configuration! !QX5 has to "
                                    "be closed to start the import. Do you want to start the importer?"),
                                 {},
                                 {TModalResult::mrYes, TModalResult::mrNo},
                                 TMsgDlgType::mtWarning};
    if (MyWin().MessageDialog(question) != TModalResult::mrYes || !host_.MayClose())
        return;
    // Started while the window is still open, so that a failed start can be reported and the
    // operator keeps a running program. The steps below are reached only when the start has not
    // thrown.
    const CommandLine command = CompanionCommand("updateqx", {});
    try {
        const Process started(command, {.workingFolder = DirMan().Decode("$ODET$")});
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Error starting importer."), Format("%s\n\"%s\"", error.what(), command.front()));
        return;
    }
    if (IProgramUpdateHost* host = FindService<IProgramUpdateHost>())
        host->SetServiceStartOverride();
    host_.CloseAgreed();
}

void MainWindowCommands::AddFileCommands(const HostedPage& page, QWidget& widget) {
    // The first page that offers new jobs gets the entry; a later page's newJob is ignored. The
    // handler keeps a copy of the function but just a pointer to the widget, so the widget must
    // live as long as the action can be triggered.
    if (page.newJob && !newJob_) {
        newJob_ = Translated(new QAction(Icon(Ico::newJob), {}, &window_), TrNoop("New job..."));
        newJob_->setObjectName("actNewJob");
        QObject::connect(newJob_, &QAction::triggered, &window_,
                         [newJob = page.newJob, widget = &widget] { newJob(*widget); });
        fileMenu_->insertAction(exit_, newJob_);
        // Inserted after the action, which puts it between the two: "New job...", separator,
        // "Close".
        fileMenu_->insertSeparator(exit_);
    }
    if (page.fileActions) {
        // Beside "New job...", above the separator that keeps them from "Close".
        const QList<QAction*> entries = fileMenu_->actions();
        const qsizetype exitAt = entries.indexOf(exit_);
        // With entries tools, import, separator, "New job...", separator, "Close", exitAt is 5 and
        // entry 4 is a separator, so the page's actions go in before entry 4, right after "New
        // job...". Without a separator there, they go directly before "Close".
        QAction* before = exitAt > 0 && entries.at(exitAt - 1)->isSeparator() ? entries.at(exitAt - 1) : exit_;
        // The insertion point stays the same through the loop, so the actions keep the order in
        // which the page returned them.
        for (QAction* action : page.fileActions(widget))
            fileMenu_->insertAction(before, action);
    }
}

// Tr looks texts up in the language in use, so UseLanguage must have run before. An entry whose
// action has been deleted has a null QPointer and is skipped.
void MainWindowCommands::Retranslate() {
    for (const TranslatedText& caption : captions_)
        if (caption.action)
            caption.tip ? caption.action->setToolTip(Q(Tr(caption.text)))
                        : caption.action->setText(Q(Tr(caption.text)));
    if (languageMenu_)
        RetranslateLanguageMenu(*languageMenu_);
}

// The text pointer is stored, not a copy, so pass a string literal marked with TrNoop and not an
// already translated text. An action with both caption and tool tip is registered twice, as
// adminView_ is.
QAction* MainWindowCommands::Translated(QAction* action, const char* text, bool tip) {
    captions_.push_back({action, text, tip});
    tip ? action->setToolTip(Q(Tr(text))) : action->setText(Q(Tr(text)));
    return action;
}

// A menu's title is the text of its menuAction, so registering that action lets Retranslate treat
// menus and commands alike.
QMenu* MainWindowCommands::Translated(QMenu* menu, const char* text) {
    Translated(menu->menuAction(), text);
    return menu;
}

void MainWindowCommands::BuildTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return; // and so the window is never minimised to it
    // Created hidden; Minimized and ShowBalloon show it when they need it.
    tray_ = new QSystemTrayIcon(window_.windowIcon(), &window_);
    tray_->setToolTip(Q("Velmora Software " + std::string(kProductName)));
    // The window is the parent because setContextMenu does not take ownership of the menu.
    auto* menu = new QMenu(&window_);
    QAction* restore = Translated(menu->addAction(QString()), TrNoop("Restore main window"));
    QObject::connect(restore, &QAction::triggered, &window_, [this] { host_.BringToFront(); });
    menu->setDefaultAction(restore);
    menu->addSeparator();
    // Looked at once, so pages must have gone through AddFileCommands before the engine is
    // reported as started.
    if (newJob_)
        menu->addAction(newJob_);
    menu->addAction(exit_);
    tray_->setContextMenu(menu);
    QObject::connect(tray_, &QSystemTrayIcon::activated, &window_, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            host_.BringToFront();
    });
}

void MainWindowCommands::Minimized() {
    // Without a tray icon the window must stay in the task bar, as hiding it would leave the
    // operator no icon to restore it from.
    if (tray_ && Settings().Get(kMinimizeToTray)) {
        tray_->show();
        // Hiding is put off to the next turn of the event loop, so that it does not happen inside
        // the handling of the minimising itself.
        QTimer::singleShot(0, &window_, &QWidget::hide);
    }
}

// Meant to be called once: another call would build a second tray icon and replace the ENGPART
// manager.
void MainWindowCommands::EngineStarted() {
    BuildTray();
    engpart_ = std::make_unique<TMainEngpart>();
    ListenToPickUp(*engpart_);
    FillLanguageMenu(*languageMenu_, "qx5", Settings().Get(kLanguage),
                     [this](const std::string& code) { ChooseLanguage(code); });
}

void MainWindowCommands::ChooseLanguage(const std::string& code) {
    // The language is switched and stored before the host is told, so that whatever it translates
    // or reads from kLanguage already sees the new choice.
    UseLanguage(code);
    Settings().Set(kLanguage, code);
    host_.Retranslate();
}

void MainWindowCommands::ShowBalloon(const std::string& title, const std::string& text) {
    // Before EngineStarted, or on a desktop without a system tray, the message is dropped.
    if (!tray_)
        return;
    // A balloon needs a visible icon. Nothing here hides it again, so it stays after the message
    // has gone. The 60'000 milliseconds are one minute, which the desktop may treat as a mere
    // hint.
    tray_->show();
    tray_->showMessage(Q(title), Q(text), QSystemTrayIcon::Information, 60'000);
}

} // namespace qx5
