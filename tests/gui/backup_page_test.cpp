#include "common/backup/backup_manager.h"
#include "gui/options/more_pages.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/qt_text.h"
#include "platform/files.h"
#include "platform/folder_listing.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <future>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

class BackupPageTest : public CoreTest {
protected:
    BackupPageTest() { TestApplication(); }
    ~BackupPageTest() override { EndHeldBackup(); }

    /// A backup that runs until the test ends it.
    void StartHeldBackup() {
        release_.emplace();
        Backup().OnStarted = [held = release_->get_future().share()] { held.wait(); };
        ASSERT_TRUE(Backup().Execute(Root() / "held"));
        ASSERT_TRUE(Backup().Busy());
    }
    void EndHeldBackup() {
        if (release_)
            release_->set_value();
        release_.reset();
        Backup().Finalize();
        Backup().OnStarted = {};
    }

    /// "Create backup" on the page's tool bar.
    static QAction& CreateAction(QToolBar& bar) {
        for (QAction* action : bar.actions())
            if (action->text() == "Create backup")
                return *action;
        throw std::runtime_error("no \"Create backup\" on the tool bar");
    }

private:
    std::optional<std::promise<void>> release_;
};

// The daily backup may start while the operator picks the target: the page's start is then refused, and says so.
TEST_F(BackupPageTest, AStartRefusedWhileTheTargetWasChosenIsTold) {
    std::unique_ptr<OptionPage> page = BackupOptionSheet().createFrame();
    page->LoadOptions();
    QToolBar bar;
    page->BeforeShow(bar);
    const Path target = Root() / "copy";
    ForceDirectories(target);

    for (const int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "single file" : "copy to folder");
        Dialogs().Answer(kind);
        QTimer::singleShot(0, [&] {
            auto* chooser = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr);
            StartHeldBackup();
            chooser->selectFile(Q((kind == 0 ? target / "station.qx5bkp" : target).native()));
            static_cast<QDialog*>(chooser)->accept(); // as the chooser's own button does
        });
        CreateAction(bar).trigger();
        EXPECT_EQ(std::ranges::count(Dialogs().Texts(), "Another backup is already in progress."), kind + 1);
        EndHeldBackup();
    }
    EXPECT_TRUE(ListFolder(target).empty()) << "nothing was written there";
}

// The folder and its "Browse..." belong to the daily backup: while it is off, neither can be used.
TEST_F(BackupPageTest, TheDailyBackupsControlsFollowItsSwitch) {
    std::unique_ptr<OptionPage> page = BackupOptionSheet().createFrame();
    page->LoadOptions();
    auto* active = page->findChild<QCheckBox*>();
    auto* browse = page->findChild<QPushButton*>();
    auto* path = page->findChild<QLineEdit*>();
    ASSERT_TRUE(active && browse && path);
    ASSERT_EQ(browse->text(), "Browse...");
    for (const bool on : {false, true, false}) {
        active->setChecked(on);
        EXPECT_EQ(path->isEnabled(), on);
        EXPECT_EQ(browse->isEnabled(), on) << (on ? "on" : "off");
    }
}

} // namespace
} // namespace qx5::test
