/*
 * Shows one dialog for two jobs: importing or installing a package on the user's clicks, and
 * running a program update by itself. A state decides what Start, the timer and the Continue
 * button do. An update goes from the backup to the updater thread, and the timer polls both until
 * they end, while messages arrive through a hook on the INSTUPDATE operation. RunUpdate wraps the
 * dialog for updates and, on success, hands the stored update to the tools program before it stops
 * the service.
 */
#include "gui/packages/package_install_dialog.h"

#include "common/backup/backup_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "gui/widgets/qt_text.h"
#include "packages/package_manager.h"
#include "packages/updater_thread.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <optional>

namespace qx5 {
namespace {

// The steps of the dialog. Import moves on to isInstall and then isFinished; isBackup moves on to
// isUpdate, while isBackupOnly ends the dialog. Both chains can also be entered at their second
// step: InstallPackage starts with isInstall, InstallUpdate with isUpdate.
enum class TInstallState { isBackup, isBackupOnly, isUpdate, isImport, isInstall, isFinished };

constexpr int kOk = static_cast<int>(TModalResult::mrOk);
constexpr int kCancel = static_cast<int>(TModalResult::mrCancel);
constexpr int kAbort = static_cast<int>(TModalResult::mrAbort);

/// The dialog itself: one package to import or install, or the steps of a program update.
class InstallDialog final : public QDialog {
public:
    // The package is null for the update states, which must not reach ShowDetails or AskInstall,
    // as both read it.
    InstallDialog(TInstallState state, std::unique_ptr<TPackage> package, Path file = {})
        : state_(state), package_(std::move(package)), file_(std::move(file)) {
        setWindowTitle(Q(Tr("Package manager")));
        resize(560, 420);
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(this);
        label_->setWordWrap(true);
        label_->setTextFormat(Qt::PlainText);
        layout->addWidget(label_);
        memo_ = new QPlainTextEdit(this);
        memo_->setReadOnly(true);
        layout->addWidget(memo_, 1);
        progress_ = new QProgressBar(this);
        layout->addWidget(progress_);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        continue_ = new QPushButton(Q(Tr("Install")), this);
        cancel_ = new QPushButton(Q(Tr("Cancel")), this);
        buttons->addWidget(continue_);
        buttons->addWidget(cancel_);
        layout->addLayout(buttons);
        connect(continue_, &QPushButton::clicked, this, [this] { ContinueClicked(); });
        // PrepareForUpdate disables this button and Failed enables it again, so in an update it
        // closes a failed run: with kAbort from the update step, with kCancel from the backup
        // step.
        connect(cancel_, &QPushButton::clicked, this,
                [this] { done(state_ == TInstallState::isUpdate ? kAbort : kCancel); });
        connect(&timer_, &QTimer::timeout, this, [this] { TimerTick(); });
        timer_.setInterval(100);
    }

    ~InstallDialog() override {
        // The updater thread is waited for, so it does not outlive the dialog even when the dialog
        // is closed early.
        if (thread_)
            thread_->Wait();
    }

    void SetUpdateTo(std::string updateTo) { updateTo_ = std::move(updateTo); }
    void PrepareForUpdate(const std::string& text) {
        continue_->hide();
        cancel_->setEnabled(false);
        cancel_->setText(Q(Tr("OK")));
        label_->setText(Q(text));
    }

    /// Messages of a program update, which arrive on the main thread.
    void Message(const TSWMessageData& message) {
        using enum TSWMessageType;
        switch (message.messageType) {
        case smtError: error_ = true; [[fallthrough]];
        case smtStatus:
        case smtHint:
        case smtWarning: AddLine(message); break;
        case smtProgressInit:
            // A nested task keeps the outer one's maximum and value on the stack. With the outer
            // task at 3 of 10, an inner start for 5 steps saves (10, 3) and shows 0 of 5; its
            // smtProgressMax brings back 3 of 10.
            stack_.emplace_back(progress_->maximum(), progress_->value());
            // A count of 0, also the result for a message without a number, gives the range 0 to
            // 0, which Qt shows as a busy bar.
            progress_->setRange(0, static_cast<int>(Number(message)));
            progress_->setValue(0);
            break;
        case smtProgress: progress_->setValue(progress_->value() + 1); break;
        case smtProgressMax:
            // The last entry holds the bar's state from before the outermost task. It is dropped,
            // and the bar stays full instead of returning to it.
            if (stack_.size() <= 1) {
                progress_->setValue(progress_->maximum());
                stack_.clear();
            } else {
                progress_->setRange(0, stack_.back().first);
                progress_->setValue(stack_.back().second);
                stack_.pop_back();
            }
            break;
        case smtProgressTo: progress_->setValue(static_cast<int>(Number(message))); break;
        default: break;
        }
    }

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // Start runs once, even if the dialog is shown again, and through the event loop, so
        // showEvent has returned before a backup or update begins.
        if (!shown_) {
            shown_ = true;
            QTimer::singleShot(0, this, [this] { Start(); });
        }
    }

private:
    static std::int64_t Number(const TSWMessageData& message) {
        const auto* value = std::get_if<std::int64_t>(&message.extraData);
        return value ? *value : 0;
    }

    void AddLine(const TSWMessageData& message) {
        memo_->appendPlainText(Q(Format("[%s] %s", smtToString(message.messageType), message.msgText)));
    }

    void ShowDetails() {
        memo_->clear();
        memo_->appendPlainText(Q(Tr("Package details:")));
        memo_->appendPlainText(Q(Format(Tr("Name: %s"), package_->Name)));
        memo_->appendPlainText(Q(Format(Tr("Version: %d.%d.%d"), package_->Version.major, package_->Version.minor,
                                        package_->Version.build)));
        memo_->appendPlainText(Q(Format(Tr("GUID: %s"), package_->GUID.ToString())));
        memo_->appendPlainText(Q(Format(Tr("Description: %s"), package_->Desc)));
        memo_->appendPlainText({});
    }

    void AskInstall() {
        continue_->setText(Q(Tr("Install")));
        label_->setText(Q(Format(Tr("Install package \"%s\", version %d.%d.%d?"), package_->Name,
                                 package_->Version.major, package_->Version.minor, package_->Version.build)));
    }

    void Start() {
        switch (state_) {
        case TInstallState::isBackup:
        case TInstallState::isBackupOnly:
            if (!StartBackup()) {
                Failed(Tr("The pre-update data backup could not be started."));
                return;
            }
            timer_.start();
            break;
        case TInstallState::isUpdate: StartUpdate(); break;
        case TInstallState::isImport:
            continue_->setText(Q(Tr("Import")));
            label_->setText(Q(Format(Tr("Import file \"%s\"?"), file_.string()) + "\n\n" +
                              Format(Tr("Package \"%s\", version %d.%d.%d"), package_->Name, package_->Version.major,
                                     package_->Version.minor, package_->Version.build)));
            ShowDetails();
            break;
        case TInstallState::isInstall:
            AskInstall();
            ShowDetails();
            break;
        case TInstallState::isFinished: break;
        }
    }

    /// False, with the reason in the memo where there is one, when no backup runs.
    bool StartBackup() {
        try {
            // A file that the backup could not take is an error of its own; the archive is made all the same.
            backupErrors_ = false;
            // The hook has to be in place before the backup starts, or an early error would be
            // missed.
            backupHook_.emplace(SysWatch().RegisterHookProc("*|INSTUPDATE|*", {TSWMessageType::smtError},
                                                            [this](const TSWMessageData&) { backupErrors_ = true; }));
            backupFile_ = TBackupManager::GetAutobackupFileName(TAutoBackupFileNameMode::fnmUpdate);
            // A file left from an earlier run would pass the FileExists test in TimerTick, so it
            // goes first.
            DeleteFile(backupFile_);
            return Backup().ExecuteZip({.file = backupFile_,
                                        .comment = "!QX5 update to version " + updateTo_,
                                        .type = TBackupType::btAutomatic,
                                        .lowPriority = false},
                                       SysWatch().CurrentOperation());
        } catch (const std::exception& error) {
            memo_->appendPlainText(Q(Format("[%s] %s", smtToString(TSWMessageType::smtError), error.what())));
            return false;
        }
    }

    // Called from Start or, after the backup, from TimerTick, so it sets the state itself. The
    // timer may already be running then, and starting it again merely restarts its interval.
    void StartUpdate() {
        state_ = TInstallState::isUpdate;
        thread_ = std::make_unique<TUpdaterThread>(UpdatePackageFile(), TUpdaterMode::umOnlyRestarter,
                                                   SysWatch().CurrentOperation());
        thread_->Start();
        timer_.start();
    }

    // Leaves the dialog open with the reason in the memo until the user closes it with the button
    // enabled here. Stopping the timer keeps TimerTick from reporting the same failure again.
    void Failed(const std::string& text) {
        error_ = true;
        memo_->appendPlainText(Q(text));
        memo_->appendPlainText(Q(Tr("Update failed!")));
        cancel_->setEnabled(true);
        timer_.stop();
    }

    void TimerTick() {
        switch (state_) {
        case TInstallState::isBackup:
        case TInstallState::isBackupOnly:
            if (Backup().Busy())
                return;
            // An update without the whole backup it promised would leave nothing, or not all, to go back to.
            backupHook_.reset();
            if (!FileExists(backupFile_)) {
                Failed(Tr("The pre-update data backup was not made."));
                return;
            }
            if (backupErrors_) {
                Failed(Tr("The backup was not finished."));
                return;
            }
            if (state_ == TInstallState::isBackupOnly) {
                timer_.stop();
                done(kOk);
                return;
            }
            StartUpdate();
            break;
        case TInstallState::isUpdate:
            if (thread_->State() != TUpdaterThreadState::utsFinished)
                return;
            if (error_ || thread_->Failed())
                Failed({});
            else
                done(kOk);
            break;
        default: break;
        }
    }

    // Shows the messages of this one job in the memo; the hook ends with the function. Exceptions
    // become an error line, since they must not escape from a Qt slot into the event loop.
    void RunHooked(std::string_view pattern, const std::function<void()>& work) {
        const Subscription hook = SysWatch().RegisterHookProc(
            pattern,
            {TSWMessageType::smtStatus, TSWMessageType::smtHint, TSWMessageType::smtWarning, TSWMessageType::smtError},
            [this](const TSWMessageData& message) { AddLine(message); });
        try {
            work();
        } catch (const std::exception& error) {
            memo_->appendPlainText(Q(Format("[%s] %s", smtToString(TSWMessageType::smtError), error.what())));
        }
    }

    void ContinueClicked() {
        switch (state_) {
        case TInstallState::isImport:
            RunHooked("*|PACKMAN|IMPORT|*", [this] { PackageManager().ImportPackage(*package_, true); });
            state_ = TInstallState::isInstall;
            AskInstall();
            break;
        case TInstallState::isInstall:
            // Works by GUID on the manager's stored package, which is why an import comes before
            // this step.
            RunHooked("*|PACKMAN|INSTALL|*", [this] { PackageManager().InstallPackage(package_->GUID, false, true); });
            continue_->setText(Q(Tr("Finish")));
            cancel_->setEnabled(false);
            state_ = TInstallState::isFinished;
            break;
        case TInstallState::isFinished: done(kOk); break;
        default: break;
        }
    }

    TInstallState state_;
    std::unique_ptr<TPackage> package_;
    Path file_;
    std::string updateTo_;
    Path backupFile_;
    std::optional<Subscription> backupHook_;
    // Atomic because the hook may report from a thread other than the one that runs TimerTick.
    std::atomic<bool> backupErrors_ = false;
    bool shown_ = false;
    // Set by Message or Failed and not cleared again, so a single error message makes the update
    // step fail even if the thread itself reports none.
    bool error_ = false;
    std::vector<std::pair<int, int>> stack_;
    std::unique_ptr<TUpdaterThread> thread_;
    QTimer timer_;
    QLabel* label_;
    QPlainTextEdit* memo_;
    QProgressBar* progress_;
    QPushButton* continue_;
    QPushButton* cancel_;
};

// Runs the dialog for an update and starts what follows it. The dialog is created before the hook,
// whose callback refers to it; locals are destroyed in reverse, so the hook goes first.
int RunUpdate(TInstallState state, const std::string& text, const std::string& updateTo, bool backupOnly,
              bool restartElevated) {
    InstallDialog dialog(state, nullptr);
    dialog.SetUpdateTo(updateTo);
    dialog.PrepareForUpdate(text);
    // Opened before exec, because StartBackup and StartUpdate pass CurrentOperation() on to their
    // work, and the hook below filters on this name.
    const auto operation = SysWatch().BeginOperation("INSTUPDATE");
    const Subscription hook = SysWatch().RegisterHookHandle(
        "*|INSTUPDATE|*",
        {TSWMessageType::smtStatus, TSWMessageType::smtHint, TSWMessageType::smtWarning, TSWMessageType::smtError,
         TSWMessageType::smtProgressInit, TSWMessageType::smtProgress, TSWMessageType::smtProgressMax,
         TSWMessageType::smtProgressTo},
        [&dialog](const TSWMessageData& message) { dialog.Message(message); });
    int result = dialog.exec();
    // May be null. That matters just for a full update: the block below then throws and the result
    // becomes kAbort.
    IProgramUpdateHost* host = FindService<IProgramUpdateHost>();
    if (result == kOk && !backupOnly) {
        // Stored only after its signature, signer and content were checked: see the downloader.
        CommandLine arguments{Format("pack=%s", UpdatePackageFile().string())};
        if (restartElevated)
            arguments.emplace_back("restartelevated");
        try {
            if (!host)
                throw Exception(Tr("The tools program cannot be started from here."));
            const Process restarter(host->RestarterCommand(arguments));
            host->SetServiceStartOverride();
        } catch (const std::exception& error) {
            MyWin().ShowError(Tr("The update could not be handed over to the tools program."), error.what());
            // Turning kOk into kAbort also keeps the service running, as the test below asks for
            // kOk.
            result = kAbort;
        }
    }
    // The service stops only once the tools program has taken the update over.
    if (result == kOk && !backupOnly && host && host->ServiceRunning())
        host->StopService();
    return result;
}

} // namespace

// Loads the file before the dialog opens, so an unreadable package ends with an error box and 0
// and does not show the dialog.
int TfmPackageInstallDialog::ImportPackage(const Path& file) {
    std::unique_ptr<TPackage> package;
    try {
        package = PackageManager().LoadFile(file);
    } catch (const std::exception& error) {
        MyWin().ShowError(Format(Tr("Error loading package \"%s\": %s"), file.string(), error.what()));
        return 0;
    }
    InstallDialog dialog(TInstallState::isImport, std::move(package), file);
    return dialog.exec();
}

int TfmPackageInstallDialog::InstallPackage(const Guid& guid) {
    auto package = PackageManager().GetPackage(guid);
    if (!package)
        return 0;
    InstallDialog dialog(TInstallState::isInstall, std::move(package));
    return dialog.exec();
}

// The flag picks the first state: with isBackupOnly TimerTick ends the dialog after the backup,
// with isBackup it goes on to the update.
int TfmPackageInstallDialog::BackupAndInstallUpdate(bool backupOnly, const std::string& updateTo,
                                                    bool restartElevated) {
    return RunUpdate(backupOnly ? TInstallState::isBackupOnly : TInstallState::isBackup,
                     backupOnly ? Tr("Creating pre update data backup.")
                                : Tr("Creating data backup and updating !QX5 updater."),
                     updateTo, backupOnly, restartElevated);
}

// Starts at the update step, so no backup is made, and passes false for restartElevated; the
// parameters are not read.
int TfmPackageInstallDialog::InstallUpdate(const CommandLine& /*parameters*/) {
    return RunUpdate(TInstallState::isUpdate, Tr("Updating !QX5 updater."), {}, false, false);
}

} // namespace qx5
