/*
 * Declares a dialog around a machine that it owns through machine_: the exit code is read from the
 * machine's screen on request and not kept a second time here. The accessors hand out the window's
 * own widgets, which lets a test work the restore page directly. The widget pointers have no
 * initial value, so the constructor must set each of them before anything reads it.
 */
#pragma once

#include "restarter/restarter_machine.h"

#include <QDialog>
#include <QTimer>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace qx5 {

/// The tools program's window: a status line, the pages of the machine's steps and two buttons. It draws what the
/// machine shows and hands the buttons to it.
class RestarterWindow final : public QDialog {
public:
    RestarterWindow(StartOptions options, IRestarterSystem& system, Path programFolder);
    ~RestarterWindow() override;

    RestarterMachine& Machine() { return *machine_; }
    /// The exit code of the program once the window has closed.
    int ExitCode() const { return machine_->Screen().exitCode; }

    // The restore page, reachable for tests.
    QLineEdit* BackupFileEdit() const { return backupFile_; }
    QRadioButton* AutomaticBackupButton() const { return automatic_; }
    QTreeWidget* AutomaticBackups() const { return backups_; }
    QTreeWidget* Versions() const { return versions_; }
    QPushButton* RestoreButton() const { return restore_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPlainTextEdit* Log() const { return memo_; }
    QLabel* StatusLabel() const { return status_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Escape reaches a QDialog through reject() without a close event, while the title bar's close
    // button sends a close event. A rule about when the window may close has to hold in both
    // overrides.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QWidget* LogPage();
    QWidget* VersionsPage();
    QWidget* RestorePage();
    QWidget* ChoicePage();
    void Render();
    void ShowVersions();
    void ListAutomaticBackups();
    void FillAutomaticBackups();
    void SortBy(int column);
    void UpdateRestoreButton();
    void RestoreClicked();
    void ChooseBackupFile();
    void ChooseUpdatePackage();
    void AddLine(const std::string& text);
    void Progress(std::uint64_t total, std::uint64_t processed);
    void Message(const TSWMessageData& message);

    Path programFolder_;
    std::unique_ptr<RestarterMachine> machine_;
    bool shown_ = false;
    // Members are destroyed in reverse order, so the timer goes before machine_ and cannot fire
    // into a machine that is gone.
    QTimer timer_;
    QLabel* status_;
    QStackedWidget* pages_;
    QPlainTextEdit* memo_;
    QProgressBar* progress_;
    QTreeWidget* versions_;
    QRadioButton* individual_;
    QRadioButton* automatic_;
    QLineEdit* backupFile_;
    QPushButton* browse_;
    QTreeWidget* backups_;
    QPushButton* restore_;
    QPushButton* cancel_;
    std::vector<TUpdateItem> backupItems_;
    BackupOrder order_ = BackupOrder::DateAscending;
    std::vector<std::pair<int, int>> progressStack_;
    // The largest size_t: it differs from every real count, 0 included.
    std::size_t versionsShown_ = static_cast<std::size_t>(-1);
};

} // namespace qx5
