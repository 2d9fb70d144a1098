/*
 * Runs the restarter's window in its tools, updater and monitor modes against a fake system, so
 * that no real program is looked for, ended or started. The command line given to Open selects the
 * mode, and the window's state machine then moves on, either stepped by the test or driven by the
 * events that the test processes. The tests read the outcome from the labels, buttons and log,
 * from the restored files below Root(), and from the number of starts the fake system has counted.
 * The update tests need the event loop to keep turning while they wait, or the window would stand
 * still.
 */
#include "gui/restarter/restarter_window.h"

#include "gui/support/gui_fixture.h"
#include "packages/register.h"
#include "platform/archive/zip_writer.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "support/shell.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace qx5 {
namespace {

using ::testing::HasSubstr;

/// No other program runs, unless a test says so.
class QuietSystem final : public IRestarterSystem {
public:
    // Answers from a field, so a test can let the main program appear or end while a window is
    // open.
    MainProgramState MainProgram() override { return mainProgram; }
    std::optional<int> MainProgramId() override { return std::nullopt; }
    std::optional<std::string> BlockingPrograms() override { return std::nullopt; }
    bool IsRunning(int) override { return false; }
    bool Terminate(int) override { return false; }
    bool MainProgramPresent(const Path&) override { return true; }
    bool DataUpdaterPresent() override { return false; }
    int RunDataUpdater() override { return EXIT_FAILURE; }
    // Counts the request instead of starting anything, so a test can tell no start from one or
    // several.
    void StartMainProgram(const Path&) override { ++starts; }
    // The real clock, so waiting times in the window pass at their normal speed.
    std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

    MainProgramState mainProgram = MainProgramState::None;
    int starts = 0;
};

class RestarterWindowTest : public test::CoreTest {
protected:
    RestarterWindowTest() {
        test::TestApplication();
        RegisterPackages(GetServices());
    }

    // No parameters open the tools window, "pack=" the updater and "kill=" the monitor. Root()
    // takes the place of the program folder, so restored files land below it. Events are processed
    // once so that the window is really shown before a test looks at it.
    std::unique_ptr<RestarterWindow> Open(const CommandLine& parameters) {
        auto window = std::make_unique<RestarterWindow>(GetStartMode(parameters), system, Root());
        window->show();
        QApplication::processEvents();
        return window;
    }
    // Finds hidden buttons too, and gives null when none has exactly this text.
    static QPushButton* Button(QWidget& window, const char* text) {
        for (QPushButton* button : window.findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }
    // Packs two files under the relative names they are restored to: "Config/Odette.ini" ends up
    // as Config/Odette.ini below Root(). The tests count on there being two, as the log reports "2
    // files restored".
    void MakeBackup(const Path& file, const std::string& comment) {
        ZipWriter zip(file, comment);
        zip.Add(test::Spit(Root() / "source/Odette.ini", "[General]\r\nrestored=1\r\n"), "Config/Odette.ini");
        zip.Add(test::Spit(Root() / "source/Partner.dbf", "table"), "Partners/Partner.dbf");
        zip.Commit();
    }

    QuietSystem system;
};

TEST_F(RestarterWindowTest, TheChoicePageLeadsToTheRestorePageWhichRestoresTheChosenBackup) {
    const Path backups = Root() / "Backup";
    ForceDirectories(backups);
    MakeBackup(backups / "QX5StartBackup1.qx5abkp", "successful start. 0 init errors.");
    MakeBackup(backups / "QX5UpdateBackup1.qx5abkp", "!QX5 update to version 5.01.0007");
    // Has the name of an automatic backup but is no archive, so the list below shows two entries
    // for three files.
    test::Spit(backups / "QX5StartBackup2.qx5abkp", "damaged");
    const auto window = Open({});
    EXPECT_EQ(window->windowTitle(), "!QX5 Tools");
    // Steps the machine directly instead of waiting until the window does so.
    window->Machine().Step();
    QApplication::processEvents();
    EXPECT_THAT(window->StatusLabel()->text().toStdString(), HasSubstr("Select if you want to restore"));
    test::SaveScreenshot(*window, "restarter_choice");

    QTest::mouseClick(Button(*window, "Restore a !QX5 data backup"), Qt::LeftButton);
    EXPECT_EQ(window->AutomaticBackups()->topLevelItemCount(), 2);
    EXPECT_FALSE(window->RestoreButton()->isEnabled());
    const Path full = Root() / "QX5_Backup.QX5BKP";
    MakeBackup(full, {});
    // This file exists but is no backup, so an existing path alone must not enable the button.
    window->BackupFileEdit()->setText(QString::fromStdString(test::Spit(Root() / "other.zip", "").string()));
    EXPECT_FALSE(window->RestoreButton()->isEnabled());
    window->BackupFileEdit()->setText(QString::fromStdString(full.string()));
    EXPECT_TRUE(window->RestoreButton()->isEnabled());
    // The valid path is still in the edit, but the choice now lies with the list, where nothing is
    // selected yet. The button must follow the source in use.
    window->AutomaticBackupButton()->setChecked(true);
    EXPECT_FALSE(window->RestoreButton()->isEnabled());
    window->AutomaticBackups()->setCurrentItem(window->AutomaticBackups()->topLevelItem(0));
    EXPECT_TRUE(window->RestoreButton()->isEnabled());
    test::SaveScreenshot(*window, "restarter_restore");

    // The answer has to be ready before the click, because the question is asked while the click
    // is being handled.
    Dialogs().Answer(TModalResult::mrYes);
    QTest::mouseClick(window->RestoreButton(), Qt::LeftButton);
    EXPECT_EQ(test::Slurp(Root() / "Config/Odette.ini"), "[General]\r\nrestored=1\r\n");
    EXPECT_THAT(window->Log()->toPlainText().toStdString(),
                HasSubstr("Restoring data backup finished. 2 files restored"));
    EXPECT_EQ(window->RestoreButton()->text(), "Start !QX5");
    EXPECT_EQ(window->CancelButton()->text(), "Close");
    test::SaveScreenshot(*window, "restarter_restored");
    // After a restore the same button starts the main program, hence the changed caption checked
    // above.
    QTest::mouseClick(window->RestoreButton(), Qt::LeftButton);
    EXPECT_EQ(system.starts, 1);
}

TEST_F(RestarterWindowTest, AnUpdateThatFailsIsShownAndDoesNotStartTheMainProgram) {
    const auto window = Open({"pack=" + (Root() / "missing.qx5pack").string()});
    EXPECT_EQ(window->windowTitle(), "!QX5 Updater");
    // The condition processes events itself, as the window can only get on with the update while
    // they are delivered.
    ASSERT_TRUE(RunUntil([&] {
        QApplication::processEvents();
        return window->Machine().State() == 5;
    }));
    EXPECT_EQ(window->StatusLabel()->text(), "Errors occured during update!");
    EXPECT_EQ(system.starts, 0);
    EXPECT_TRUE(window->isVisible());
    test::SaveScreenshot(*window, "restarter_update_failed");
}

TEST_F(RestarterWindowTest, TheWindowStaysOpenUntilTheInstallationHasEnded) {
    // A package that the updater waits for: it reads a pipe that nobody writes yet.
    const Path pipe = Root() / "slow.qx5pack";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto window = Open({"pack=" + pipe.string()});
    ASSERT_TRUE(RunUntil([&] {
        QApplication::processEvents();
        return window->Machine().State() == 3;
    }));
    // Closing is refused while the installation runs, and Cancel is disabled for as long.
    window->close();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->CancelButton()->isEnabled());
    // A writer that opens and closes the pipe ends the updater's read; it can open only while the updater reads.
    ASSERT_TRUE(RunUntil([&] {
        QApplication::processEvents();
        // With O_NONBLOCK the open fails at once when nobody reads the pipe, and the next pass
        // tries again. A blocking open would halt this thread and with it the window's events. The
        // descriptor closes at the end of the pass, so the reader gets an end of file with no
        // data, and the update fails.
        const FileDescriptor writer(open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        return window->Machine().State() == 5;
    }));
    EXPECT_EQ(window->StatusLabel()->text(), "Errors occured during update!");
    // The installation has ended, so the same call that was refused before now closes the window.
    window->close();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(RestarterWindowTest, TheMonitorAndTheRollbackPageShowTheirStates) {
    // The monitor has something to wait for only while the main program is reported as running.
    system.mainProgram = MainProgramState::Desktop;
    const auto monitor = Open({"kill=4711"});
    monitor->Machine().Step();
    QApplication::processEvents();
    EXPECT_EQ(monitor->windowTitle(), "!QX5 Monitor (Process ID: 4711)");
    EXPECT_EQ(monitor->StatusLabel()->text(), "Waiting for !QX5 to close... 60");
    EXPECT_FALSE(monitor->CancelButton()->isEnabled());
    test::SaveScreenshot(*monitor, "restarter_monitor");

    // Both windows share this system, so the state is changed only after the monitor has been
    // checked.
    system.mainProgram = MainProgramState::None;
    const auto window = Open({});
    window->Machine().Step();
    QTest::mouseClick(Button(*window, "Roll back !QX5 to a previously installed version"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(window->Versions()->isVisible());
    EXPECT_TRUE(window->RestoreButton()->isVisible());
    // The button is there but stays disabled, as no version has been chosen.
    EXPECT_FALSE(window->RestoreButton()->isEnabled());
    test::SaveScreenshot(*window, "restarter_rollback");
}

} // namespace
} // namespace qx5
