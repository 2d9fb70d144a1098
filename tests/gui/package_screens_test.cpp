/*
 * Drives the package screens through their widgets and checks what they show and what they leave
 * behind in packages, files and recorded host calls. The screens are modal, so a test first queues
 * its widget work with WhenModal and then makes the call that opens the dialog, which blocks until
 * that work has closed it. Checks on the outcome follow once the call has returned. Packages come
 * either from Store, which imports them into the package manager, or are built in place and handed
 * to the editor or saved as the waiting update file. The update tests put a recording host among
 * the services, so the order of the hand-over can be read from one list.
 */
#include "common/backup/backup_manager.h"
#include "common/product/version.h"
#include "gui/packages/about_box.h"
#include "gui/packages/package_editor.h"
#include "gui/packages/package_install_dialog.h"
#include "gui/packages/packages_screen.h"
#include "gui/support/gui_fixture.h"
#include "packages/file_elements.h"
#include "packages/package_download.h"
#include "packages/package_manager.h"
#include "packages/register.h"
#include "packages/updater_thread.h"
#include "platform/files.h"
#include "platform/main_loop.h"
#include "support/files.h"
#include "support/full_disk.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace qx5::test {
namespace {

/// Acts on the modal dialog once its loop runs; it is closed afterwards if `act` left it open.
void WhenModal(std::function<void(QDialog&)> act) {
    // A zero timer fires when an event loop next runs, which here is the loop of the dialog opened
    // afterwards. So WhenModal has to come before the opening call; after it, nothing would be
    // there to close the dialog. The lambdas may capture the test's locals by reference, because
    // the opening call blocks while they run.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda, not the test, and the same holds for the
        // ASSERTs inside `act`.
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
        // Without this the opening call would not return when `act` ends early or only looks at
        // the dialog. A dialog that `act` closed through a button is hidden by now and keeps its
        // result.
        if (dialog->isVisible())
            dialog->reject();
    });
}

QPushButton* Button(QWidget& parent, const QString& text) {
    // Compares the whole label and takes the first match. With no match the result is null, so a
    // caller that clicks at once relies on the label being there.
    for (QPushButton* button : parent.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

class PackageScreensTest : public GuiTest {
protected:
    PackageScreensTest() { RegisterPackages(GetServices()); }

    // Imports a package with one file element and, if asked, a dependency on kFirst. It does not
    // call InstallPackage; a test that needs the package installed does that as a step of its own.
    void Store(const std::string& guid, const std::string& name, const std::string& group, TPackageVersion version,
               const std::string& content, bool withDependency = false) {
        TPackage package;
        package.GUID = *Guid::Parse(guid);
        package.Name = name;
        package.Desc = name + " for the EDI definitions";
        package.GroupPath = group;
        package.Version = version;
        auto file = std::make_unique<TPEFile>();
        // The target path comes from the package name: "Invoices" goes to
        // $DATA$\content\Invoices.txt. The manager test writes to that same path by hand, so the
        // two must stay in step.
        file->GetFieldByName("Destfile")->SetString("$DATA$\\content\\" + name + ".txt");
        file->GetFieldByName("Data")->SetStream(std::make_unique<MemoryStream>(content));
        // Has to run while `file` still owns the element, as the next step moves it into the
        // package.
        EXPECT_TRUE(file->PrepareSave());
        package.AddElement(std::move(file));
        if (withDependency) {
            auto dependency = std::make_unique<TPEDependency>();
            // The dependency asks for major version 1 of kFirst, which matches the {1, 2, 3} that
            // the tests store under that GUID.
            dependency->GetFieldByName("GUID")->SetString(kFirst);
            dependency->GetFieldByName("Major version")->SetInt(1);
            package.AddElement(std::move(dependency));
        }
        PackageManager().ImportPackage(package, false);
    }

    // Shared by the tests and by the dependency in Store, so a package has to be stored under it
    // before a dependency can show a name.
    static constexpr const char* kFirst = "{0A1B2C3D-0000-4000-8000-000000000001}";
};

// Checks grouping, order and the hash check in one tree. Orders and Invoices are installed while
// Forecasts is only imported, and the group names differ in case on purpose for the comparison.
TEST_F(PackageScreensTest, TheManagerGroupsPackagesAndShowsTheirState) {
    Store(kFirst, "Orders", "EDI\\Messages", {1, 2, 3}, "orders");
    Store("{0A1B2C3D-0000-4000-8000-000000000002}", "Invoices", "edi\\Filters", {2, 0, 1}, "invoices");
    Store("{0A1B2C3D-0000-4000-8000-000000000003}", "Forecasts", "", {1, 0, 0}, "forecasts");
    ASSERT_TRUE(PackageManager().InstallPackage(*Guid::Parse(kFirst), true, false));
    ASSERT_TRUE(PackageManager().InstallPackage(*Guid::Parse("{0A1B2C3D-0000-4000-8000-000000000002}"), true, false));
    // Must follow the installation: the file then differs from what the package holds, which gives
    // the "has wrong hash" row below.
    PutFile("$DATA$\\content\\Invoices.txt", "changed by hand");

    WhenModal([&](QDialog& screen) {
        auto* tree = screen.findChild<QTreeWidget*>("ExtListView1");
        ASSERT_NE(tree, nullptr);
        // One group row for "EDI" and "edi", before the package without a group.
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), "EDI");
        // The two children are the subgroups. Filters comes before Messages although Orders, in
        // Messages, was stored first.
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
        EXPECT_EQ(tree->topLevelItem(1)->text(0), "Forecasts");
        // The path is EDI, then Filters, then Invoices, so the package row stands on the third
        // level.
        const QTreeWidgetItem* invoices = tree->topLevelItem(0)->child(0)->child(0);
        EXPECT_EQ(invoices->text(0), "Invoices");
        ASSERT_EQ(invoices->childCount(), 4);
        EXPECT_THAT(invoices->child(3)->text(0).toStdString(), testing::HasSubstr("has wrong hash"));
        // Selects Orders, the first row under Messages, so that the screenshot shows an intact
        // package as the current one.
        tree->setCurrentItem(tree->topLevelItem(0)->child(1)->child(0));
        screen.resize(900, 560);
        Screenshot(screen, "package_manager");
    });
    ShowPackageManager(nullptr, true);
}

// Runs the same clicks on a read-only and on an editable screen. The group starts open both times,
// so one expectation covers both.
TEST_F(PackageScreensTest, ADoubleClickOnAGroupOpensOrClosesItOnlyWhereTheScreenMayEdit) {
    Store(kFirst, "Orders", "EDI", {1, 2, 3}, "orders");
    for (const bool readOnly : {true, false}) {
        WhenModal([&](QDialog& screen) {
            auto* tree = screen.findChild<QTreeWidget*>("ExtListView1");
            ASSERT_NE(tree, nullptr);
            QTreeWidgetItem* group = tree->topLevelItem(0);
            ASSERT_TRUE(group->isExpanded());
            // The item's rectangle is in viewport coordinates, so the mouse events go to the
            // viewport and not to the tree itself.
            const QPoint at = tree->visualItemRect(group).center();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
            // Read-only true expects the group still open; read-only false expects it closed by
            // the double click.
            EXPECT_EQ(group->isExpanded(), readOnly) << "read-only " << readOnly;
        });
        ShowPackageManager(nullptr, readOnly);
    }
}

TEST_F(PackageScreensTest, TheEditorShowsTheNamesOfTheFieldsOfAnAddedElement) {
    TPackage package;
    package.GUID = *Guid::Parse(kFirst);
    package.Name = "New package";
    WhenModal([&](QDialog& editor) {
        auto* kinds = editor.findChild<QListWidget*>("ListBox1");
        auto* tree = editor.findChild<QTreeWidget*>("ExtListView1");
        ASSERT_NE(kinds, nullptr);
        ASSERT_NE(tree, nullptr);
        const QList<QListWidgetItem*> conversion = kinds->findItems("Conversion", Qt::MatchExactly);
        ASSERT_EQ(conversion.size(), 1);
        // Emitting the signal runs the editor's handler directly, without needing the row's
        // position on screen. The new element is therefore in the tree when the next line counts
        // it.
        Q_EMIT kinds->itemDoubleClicked(conversion.front());
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        // The field "Conversion" stands two levels down.
        EXPECT_GE(tree->columnWidth(0), 2 * tree->indentation() + tree->fontMetrics().horizontalAdvance("Conversion"));
    });
    // The result is not checked, because WhenModal rejects the editor once the width has been
    // read.
    TfmPackageEdit::Execute(package, nullptr);
}

TEST_F(PackageScreensTest, TheEditorRaisesTheBuildNumberOnSave) {
    Store(kFirst, "Orders", "EDI", {1, 2, 3}, "orders");
    // Stored after kFirst and with the dependency, so the editor can look up the name "Orders" for
    // it. Its tree has two rows: the file element at index 0 and the dependency at index 1.
    Store("{0A1B2C3D-0000-4000-8000-000000000004}", "Delivery schedules", "EDI", {5, 1, 7}, "schedules", true);
    const auto package = PackageManager().GetPackage(*Guid::Parse("{0A1B2C3D-0000-4000-8000-000000000004}"));
    WhenModal([&](QDialog& editor) {
        auto* tree = editor.findChild<QTreeWidget*>("ExtListView1");
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        // The dependency shows the name of the package it needs, though no document stores it.
        EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(1), "Orders");
        editor.resize(960, 640);
        Screenshot(editor, "package_editor");
        // Has to be set before the click that saves. Despite the box's name, the number expected
        // to rise is the third one: {5, 1, 7} becomes {5, 1, 8}.
        editor.findChild<QCheckBox*>("chbAutoIncMinorVer")->setChecked(true);
        Button(editor, QString::fromUtf8("Übernehmen"))->click();
    });
    ASSERT_TRUE(TfmPackageEdit::Execute(*package, nullptr));
    // The editor works on the package passed to it, so the new version is read from the same
    // object.
    EXPECT_EQ(package->Version, (TPackageVersion{5, 1, 8}));
}

TEST_F(PackageScreensTest, DeletingASubElementTakesItFromItsElement) {
    TPackage package;
    package.GUID = *Guid::Parse(kFirst);
    package.Name = "Conversions";
    auto conversion = std::make_unique<TPEConversion>();
    conversion->GetFieldByName("Conversion")->SetString("orders.cnv");
    conversion->GetFieldByName("Data")->SetStream(std::make_unique<MemoryStream>("converter"));
    auto message = std::make_unique<TPEMessage>();
    message->GetFieldByName("Message")->SetString("orders.msg");
    message->GetFieldByName("Data")->SetStream(std::make_unique<MemoryStream>("definition"));
    // The message must be added before the conversion moves into the package, since `conversion`
    // is empty after that move.
    conversion->AddSubElement(std::move(message));
    package.AddElement(std::move(conversion));

    WhenModal([&](QDialog& editor) {
        auto* tree = editor.findChild<QTreeWidget*>("ExtListView1");
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem* element = tree->topLevelItem(0);
        QTreeWidgetItem* sub = nullptr;
        for (int i = 0; i < element->childCount(); ++i) {
            // The row is searched by its text, because the element's children are not all
            // sub-elements and its index is not fixed here.
            if (element->child(i)->text(0) == "Message file")
                sub = element->child(i);
        }
        ASSERT_NE(sub, nullptr);
        // The sub-element is chosen by making it the current row; the menu request below carries
        // just a fixed position.
        tree->setCurrentItem(sub);
        // The menu blocks in a loop of its own, so its handling is queued before the request that
        // opens it, as WhenModal does for dialogs. A menu is a popup and is found through
        // activePopupWidget.
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions()) {
                if (action->text() == "Delete element")
                    menu->setActiveAction(action);
            }
            // Return triggers the active action and closes the menu, which lets the request below
            // return.
            QTest::keyClick(menu, Qt::Key_Return);
        });
        Q_EMIT tree->customContextMenuRequested({5, 5});
        // `element` was fetched before the deletion, so this relies on the editor keeping that row
        // and removing just its child.
        for (int i = 0; i < element->childCount(); ++i)
            EXPECT_NE(element->child(i)->text(0), "Message file");
        Button(editor, QString::fromUtf8("Übernehmen"))->click();
    });
    ASSERT_TRUE(TfmPackageEdit::Execute(package, nullptr));
    // The conversion itself stays; only the message under it is gone, and the change has reached
    // the caller's package.
    ASSERT_EQ(package.GetElementCount(), 1);
    EXPECT_EQ(package.GetElements(0).GetSubElementCount(), 0);
}

/// Records what a program update asks of the running program, in order.
class RecordingUpdateHost : public IProgramUpdateHost {
public:
    // The list belongs to the test and is held by reference, so the host must not be called after
    // the test body has ended.
    RecordingUpdateHost(std::vector<std::string>& calls, CommandLine restarter)
        : calls_(calls), restarter_(std::move(restarter)) {}

    int RunElevatedUpdate() override { return 0; }
    void SetServiceStartOverride() override { calls_.emplace_back("override"); }
    // Reports a running service, so that the update has one to stop. This call and
    // RunElevatedUpdate are not recorded and would not show in `calls`.
    bool ServiceRunning() override { return true; }
    void StopService() override { calls_.emplace_back("stop"); }
    // Records just the first argument, so `arguments` must not be empty. The command returned is
    // the one the update then tries to run.
    CommandLine RestarterCommand(const CommandLine& arguments) override {
        calls_.push_back("restarter " + arguments.front());
        return restarter_;
    }
    void SetRestarter(CommandLine restarter) { restarter_ = std::move(restarter); }

private:
    std::vector<std::string>& calls_;
    CommandLine restarter_;
};

TEST_F(PackageScreensTest, TheServiceStopsOnlyOnceTheToolsProgramHasTheUpdate) {
    // An update that needs no new restarter: the restarter run ends at once, and the hand-over follows.
    TPackage update;
    update.GUID = *Guid::Parse(kProductPackageGuid);
    update.Version = {9, 0, 0};
    update.SaveToFile(UpdatePackageFile(), PackageFlavour::Portable);

    std::vector<std::string> calls;
    // A path that does not exist makes the start of the restarter fail, which is the first case
    // below.
    auto host = std::make_unique<RecordingUpdateHost>(calls, CommandLine{(Root() / "no such program").string()});
    // Taken before the move into the services. The object keeps its address, so the reference
    // stays usable for changing the restarter later.
    RecordingUpdateHost& recording = *host;
    GetServices().Adopt<IProgramUpdateHost>(std::move(host));
    EXPECT_EQ(TfmPackageInstallDialog::BackupAndInstallUpdate(false, "9.00.0000", false),
              static_cast<int>(TModalResult::mrAbort));
    // The list ends at the restarter: after the failed start there was neither an override nor a
    // stop.
    EXPECT_THAT(calls, testing::ElementsAre("restarter pack=" + UpdatePackageFile().string()));

    // ElementsAre compares the whole list, so entries of the first run would spoil the second
    // check.
    calls.clear();
    // The `true` command ends at once with success, so this run gets past the restarter to
    // "override" and then "stop".
    recording.SetRestarter({"true"});
    EXPECT_EQ(TfmPackageInstallDialog::BackupAndInstallUpdate(false, "9.00.0000", false),
              static_cast<int>(TModalResult::mrOk));
    EXPECT_THAT(calls, testing::ElementsAre("restarter pack=" + UpdatePackageFile().string(), "override", "stop"));
    EXPECT_TRUE(FileExists(Root() / "Backup" / "QX5UpdateBackup1.qx5abkp"));
}

TEST_F(PackageScreensTest, WithoutItsBackupAnUpdateStopsWithAnError) {
    TPackage update;
    update.GUID = *Guid::Parse(kProductPackageGuid);
    update.Version = {9, 0, 0};
    update.SaveToFile(UpdatePackageFile(), PackageFlavour::Portable);
    std::vector<std::string> calls;
    // This restarter would succeed, so an empty list at the end shows that the failed backup came
    // before any hand-over.
    GetServices().Adopt<IProgramUpdateHost>(std::make_unique<RecordingUpdateHost>(calls, CommandLine{"true"}));
    const auto failsWith = [&](const char* reason, bool backupOnly) {
        WhenModal([&](QDialog& dialog) {
            auto* memo = dialog.findChild<QPlainTextEdit*>();
            ASSERT_NE(memo, nullptr);
            // The update goes on while the dialog is open, so the text is polled. Each round
            // delivers the pending log messages first, as the memo would otherwise not fill.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                MainThread().ProcessPending(); // the log's messages for the dialog
                return memo->toPlainText().contains("Update failed!");
            })) << memo->toPlainText().toStdString();
            EXPECT_TRUE(memo->toPlainText().contains(reason)) << memo->toPlainText().toStdString();
            SaveScreenshot(dialog, backupOnly ? "update_backup_only_failed" : "update_backup_failed");
            QPushButton* close = Button(dialog, "OK");
            ASSERT_NE(close, nullptr);
            // The dialog must let the user leave after a failure, and the click ends the blocking
            // call below.
            EXPECT_TRUE(close->isEnabled());
            close->click();
        });
        EXPECT_NE(TfmPackageInstallDialog::BackupAndInstallUpdate(backupOnly, "9.00.0000", true),
                  static_cast<int>(TModalResult::mrOk))
            << reason;
    };

    // A full disk stops a file from going into the archive: the backup ends with an archive, but not a whole one.
    PutFile("$DATA$\\big.bin", Noise(300000));
    // The file has 300000 bytes and the limit below is 100000, so its content must not pack to a
    // third or the backup would succeed.
    Backup().RegisterFile("$DATA$\\big.bin", TBackupType::btAutomatic);
    {
        // The limit lives in this block alone, so that the cases after it can write files again.
        const FileSizeLimit full(100000);
        failsWith("The backup was not finished.", false);
    }
    // Nor can it be started where a file takes the backup folder's name.
    std::filesystem::remove_all(Root() / "Backup");
    // This is the path of the folder just removed; a file can take the name only once the folder
    // is gone.
    PutFile("$DATA$\\Backup", "not a folder");
    for (const bool backupOnly : {false, true})
        failsWith("The pre-update data backup could not be started.", backupOnly);
    // Neither the tools program nor the service was touched.
    EXPECT_THAT(calls, testing::IsEmpty());
}

TEST_F(PackageScreensTest, TheUpdatePageOffersOnlyAWaitingUpdate) {
    // First case: no update file has been saved yet. ShowUpdate opens the box on the tab with
    // index 1, and the install button is grey.
    WhenModal([&](QDialog& box) {
        EXPECT_EQ(box.findChild<QTabWidget*>()->currentIndex(), 1);
        EXPECT_FALSE(box.findChild<QPushButton*>("btnInstallUpdate")->isEnabled());
        EXPECT_TRUE(Button(box, "Reinstall latest version"));
        box.resize(640, 460);
        Screenshot(box, "about_update_none");
        box.findChild<QTabWidget*>()->setCurrentIndex(0);
        Screenshot(box, "about");
    });
    TfmAboutQX::ShowUpdate(nullptr);

    TPackage update;
    update.GUID = *Guid::Parse(kProductPackageGuid);
    update.Name = "!QX5";
    // One minor version above the running program, so the package counts as newer whatever version
    // is built. The cast is needed because adding 1 gives an int, which braces do not narrow.
    update.Version = {ProductVersion().major, static_cast<std::uint16_t>(ProductVersion().minor + 1), 0};
    update.Date = DateTime::From({2027, 1, 15, 9});
    update.SaveToFile(UpdatePackageFile(), PackageFlavour::Portable);
    WhenModal([&](QDialog& box) {
        EXPECT_TRUE(box.findChild<QPushButton*>("btnInstallUpdate")->isEnabled());
        EXPECT_TRUE(Button(box, "Install update"));
        Screenshot(box, "about_update_available");
    });
    TfmAboutQX::ShowUpdate(nullptr);

    // A damaged file is reported, deleted, and the button goes grey.
    PutFile("$DATA$\\update.qx5pack", "damaged");
    WhenModal([&](QDialog& box) {
        QPushButton* install = box.findChild<QPushButton*>("btnInstallUpdate");
        // click() does nothing on a disabled button, so the damaged file must still enable it when
        // the box opens.
        install->click();
        EXPECT_FALSE(install->isEnabled());
    });
    TfmAboutQX::ShowUpdate(nullptr);
    EXPECT_FALSE(FileExists(UpdatePackageFile()));
    EXPECT_THAT(Dialogs().Texts(), testing::Contains(testing::HasSubstr("Invalid update file.")));
}

} // namespace
} // namespace qx5::test
