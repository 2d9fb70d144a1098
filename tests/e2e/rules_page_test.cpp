/*
 * Drives the automation rules page through its widgets and actions and checks both what it shows
 * and what the automation then does. Rules go into manager_, the page loads them with LoadOptions,
 * and SaveOptions takes edits back so that the file poller acts on them. Scripted dialogs answer
 * the page's questions, and callbacks stand in for the wizard, the rule editor and the lists of
 * troubled files. Layout and sort order are checked through the global settings.
 */
#include "automation/automation_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/settings/settings.h"
#include "common/support/scripted_dialogs.h"
#include "filterengine/poller/global_file_poller.h"
#include "gui/edi_settings/auto_rules_page.h"
#include "gui/edi_settings/conv_rule_editor.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/support/gui_fixture.h"
#include "jobs/support/jobs_fixture.h"
#include "platform/files.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

/// The rules page as an operator uses it, on a real automation manager and file poller.
class RulesPage : public JobsTest {
protected:
    // The dialogs are replaced before a test can open one, because a real message box would wait
    // for an operator.
    RulesPage() {
        TestApplication();
        MyWin().SetBack(dialogs_);
        GlobalFilePoller().Start();
    }
    // The body of the destructor runs before the members are destroyed, so the poller is stopped
    // while manager_ still exists.
    ~RulesPage() override {
        GlobalFilePoller().Stop();
        MyWin().SetBack(nullptr);
    }

    /// Fills the autosend wizard with the partner and folder.
    AutosendRuleWizard::Runner Wizard(const TestPartner& partner, const Path& folder) {
        // The partner is captured by reference and must outlive the runner, while the folder is
        // copied. The partner is chosen on the first step, folder and mask on the next, and the
        // second NextClick finishes the wizard, whose result is handed back as that of the dialog.
        return [&partner, folder](AutosendRuleWizard& wizard) {
            wizard.PartnerSelect().SetSelected(partner.keyCode);
            wizard.NextClick();
            wizard.Directory().setText(QString::fromStdString(folder.native()));
            wizard.Mask().setText("*");
            wizard.NextClick();
            return wizard.result();
        };
    }

    // The name has to be new in each call, since a file left in the outbox by an earlier one would
    // end the wait at once.
    bool DropAndAwait(const TestPartner& partner, const Path& folder, const std::string& name) {
        Spit(folder / name, "data");
        return RunUntil([&] { return FileExists(partner.outDir / name); });
    }

    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    TAutomationManager manager_;
};

// Follows one rule through its life: made by the wizard, switched on, spared by a No, and switched
// off. The rule on "kept" is the control, as it shows at the end that polling still goes on.
TEST_F(RulesPage, ARuleMadeOnThePageRunsAndStopsWhenSwitchedOff) {
    const TestPartner partner = AddOFTPPartner("Acme");
    const Path folder = Root() / "send";
    const Path kept = Root() / "kept";
    ForceDirectories(folder);
    ForceDirectories(kept);
    manager_.Lock()->AddRule(TAutoRule({.active = true,
                                        .sourceDir = kept,
                                        .sourceMask = "*",
                                        .targetType = TRuleTargetType::ttOutbound,
                                        .targetKeyCode = partner.keyCode}));
    manager_.UpdateAndSave();

    TfrAutoRules page(&manager_, Wizard(partner, folder));
    page.LoadOptions();
    ASSERT_TRUE(page.NewDirectSendRule()) << "the autosend wizard is reached from the page";
    EXPECT_TRUE(page.Modified());
    QTreeWidgetItem* row = page.List().currentItem();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->checkState(0), Qt::Unchecked) << "a new rule starts switched off";
    EXPECT_EQ(row->text(3).toStdString(), "Outgoing: Acme");
    row->setCheckState(0, Qt::Checked);
    // The check mark is saved before the file is dropped; the drop then shows that the saved rule
    // is running.
    page.SaveOptions();
    page.resize(760, 320);
    SaveScreenshot(page, "automation_rules_page");
    ASSERT_TRUE(DropAndAwait(partner, folder, "first"));

    // Only a Yes deletes.
    page.SelectRule(*page.Rules().begin());
    // An answer has to be laid ready before the action that asks for it. With No, both the new
    // rule and the one on "kept" remain.
    dialogs_->Answer(TModalResult::mrNo);
    page.DeleteSelected();
    EXPECT_EQ(page.Rules().GetCount(), 2u);

    // The iterator visits rows at all depths, and the test for a parent leaves out the top-level
    // rows. The rule is looked up again by its folder rather than through the earlier row pointer.
    for (QTreeWidgetItemIterator it(&page.List()); *it; ++it)
        if ((*it)->text(0).toStdString().find("send") != std::string::npos && (*it)->parent())
            (*it)->setCheckState(0, Qt::Unchecked);
    page.SaveOptions();
    RunFilter("TFilter_Capture", {}, DataItem("")); // the engine takes its requests in order
    // The file is written after the switch-off has been taken in, so no scan under the old rules
    // can pick it up.
    const Path left = Spit(folder / "second", "data");
    ASSERT_TRUE(DropAndAwait(partner, kept, "third"));
    ASSERT_TRUE(DropAndAwait(partner, kept, "fourth"));
    EXPECT_TRUE(FileExists(left)) << "the switched-off rule sends nothing";
}

TEST_F(RulesPage, ACopiedEdiRuleIsARuleOfItsOwn) {
    TAutoRule original({.alias = "Orders", .sourceMsgType = "ORDERS|96A|"});
    original.SetRuleType(TAutoRuleType::arEDIExport);
    manager_.Lock()->AddRule(std::move(original));
    TfrAutoRules page(&manager_);
    // Stands in for an operator who presses OK without changing anything, so the copy keeps what
    // the page gave it.
    page.runEditor = [](TFm_EditConvRule&) { return int(QDialog::Accepted); };
    page.LoadOptions();
    page.SelectRule(*page.Rules().begin());
    page.CopySelected();
    ASSERT_EQ(page.Rules().GetCount(), 2u);
    // The copy stands right behind its original. Its own UID, checked next, is what tells the two
    // apart when the rest is equal.
    EXPECT_EQ(std::next(page.Rules().begin())->alias, "Orders (Copy)");
    EXPECT_NE(std::next(page.Rules().begin())->InternalUID(), page.Rules().begin()->InternalUID());
    EXPECT_TRUE(page.Modified());
}

// Takes the first column of the direct children; deeper rows need a call on the child itself.
std::vector<std::string> Texts(const QTreeWidgetItem& row) {
    std::vector<std::string> texts;
    for (int i = 0; i < row.childCount(); ++i)
        texts.push_back(row.child(i)->text(0).toStdString());
    return texts;
}

std::vector<std::string> TopLevel(const QTreeWidget& list, int column = 0) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        texts.push_back(list.topLevelItem(i)->text(column).toStdString());
    return texts;
}

// One import rule with troubled files and one autosend rule are enough to see rows, menus, columns
// and grouping change. The steps build on each other: sorting, grouping and column state carry
// over from one block to the next.
TEST_F(RulesPage, TheListShowsTroubledFilesAndFollowsItsMenus) {
    const TestPartner partner = AddOFTPPartner("Acme");
    const Path folder = Root() / "orders";
    ForceDirectories(folder);
    TAutoRule import({.alias = "Orders in",
                      .sourceDir = folder.string() + "/",
                      .sourceMask = "*.edi",
                      .targetKeyCode = partner.keyCode});
    import.SetRuleType(TAutoRuleType::arEDIImport);
    manager_.Lock()->AddRule(std::move(import));
    manager_.Lock()->AddRule(TAutoRule({.sourceDir = (Root() / "send").string() + "/",
                                        .sourceMask = "*",
                                        .targetType = TRuleTargetType::ttOutbound,
                                        .targetKeyCode = partner.keyCode}));
    manager_.UpdateAndSave();
    bool cleared = false;
    // The callbacks hold references to cleared and folder, which therefore are declared before the
    // page and outlive it. Once clearRejected has run, rejected returns an empty list.
    AutoRuleFiles files{
        .polled = {},
        .imported =
            [&] {
                return std::vector<TInaccessibleFile>{{folder / "a.edi", "locked"}, {folder / "b.txt", "x"}};
            },
        .rejected = [&] { return cleared ? std::vector<Path>{} : std::vector<Path>{folder / "c.edi"}; },
        .clearRejected = [&] { cleared = true; }};
    // Without grouping the rules themselves are the top-level rows, so two rules give two rows.
    Settings().Set(kAutoRulesGroupBy, 0);
    TfrAutoRules page(&manager_, {}, files);
    page.LoadOptions();
    QTreeWidget& list = page.List();
    ASSERT_EQ(list.topLevelItemCount(), 2);
    page.SortByColumn(3);
    EXPECT_EQ(TopLevel(list, 3), (std::vector<std::string>{"EDI outbox: Acme", "Outgoing: Acme"}));
    // Sorting by the same column again reverses the order, which puts the import rule at index 1
    // for the checks below.
    page.SortByColumn(3);
    EXPECT_EQ(TopLevel(list, 3), (std::vector<std::string>{"Outgoing: Acme", "EDI outbox: Acme"})) << "descending";
    EXPECT_EQ(list.header()->sortIndicatorSection(), 3);
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Rejected files stand on top, then the files that could not be opened, then the rule's own warnings and details.
    QTreeWidgetItem* import_row = list.topLevelItem(1);
    const std::vector<std::string> rows = Texts(*import_row);
    // Needed before the indexing: two headings for troubled files and at least the alias line.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "Source directory contains files rejected by the filters of all matching import rules.\n!QX5 "
                       "won't try to import those files again until the next restart or the list of rejected files "
                       "is cleared.");
    EXPECT_EQ(Texts(*import_row->child(0)), std::vector<std::string>{(folder / "c.edi").string()});
    EXPECT_EQ(rows[1], "Source directory contains inaccessible files matching the search pattern.");
    // The mask *.edi decides: a.edi is listed with its reason, and b.txt is dropped although the
    // callback reports it.
    EXPECT_EQ(Texts(*import_row->child(1)), std::vector<std::string>{(folder / "a.edi").string() + " (\"locked\")"})
        << "b.txt does not match";
    EXPECT_EQ(rows.back(), "Alias: Orders in");
    EXPECT_TRUE(import_row->isExpanded());

    // The actions follow the current row, so it is set before they are looked at.
    list.setCurrentItem(import_row);
    EXPECT_TRUE(page.ClearRejectedAction().isVisible());
    EXPECT_TRUE(page.OpenDirectoryAction().isEnabled()) << "the source folder exists";
    EXPECT_EQ(page.OpenDirectoryAction().text(), "Open source directory in Windows Explorer");
    page.ClearRejectedFiles();
    EXPECT_TRUE(cleared);
    EXPECT_EQ(dialogs_->Texts().back(),
              "List of rejected files cleared. All files will be tested again during the next import cycle.");
    // This rule's folder "send" was never created, unlike "orders".
    list.setCurrentItem(list.topLevelItem(0));
    EXPECT_FALSE(page.ClearRejectedAction().isVisible()) << "only for EDI import rules";
    EXPECT_FALSE(page.OpenDirectoryAction().isEnabled()) << "the autosend folder is missing";

    // The Alias column takes the alias from the details, and gives back its width.
    page.ShowAliasColumn(true);
    // The alias column is inserted in front, so four columns become five and Source moves from 0
    // to 1, taking its width of 250 along.
    ASSERT_EQ(list.columnCount(), 5);
    EXPECT_EQ(list.headerItem()->text(0), "Alias");
    EXPECT_EQ(list.headerItem()->text(1), "Source");
    EXPECT_EQ(list.header()->sectionSize(0), 200);
    EXPECT_EQ(list.header()->sectionSize(1), 250) << "the other columns keep their widths";
    // The autosend rule has no alias of its own and shows a text that begins with "Automation"
    // instead.
    EXPECT_THAT(TopLevel(list), testing::UnorderedElementsAre("Orders in", testing::StartsWith("Automation")));
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        EXPECT_THAT(Texts(*list.topLevelItem(i)), testing::Not(testing::Contains("Alias: Orders in")));
    // A width set by hand must survive hiding: 123 is stored when the column goes and used again
    // when it returns.
    list.header()->resizeSection(0, 123);
    page.ShowAliasColumn(false);
    EXPECT_EQ(list.columnCount(), 4);
    EXPECT_EQ(list.headerItem()->text(0), "Source");
    EXPECT_EQ(Settings().Get(kAutoRulesColAliasWidth), 123);
    page.ShowAliasColumn(true);
    EXPECT_EQ(list.header()->sectionSize(0), 123);
    page.ShowAliasColumn(false);

    // Grouping by type, in either order; each grouping keeps its own column widths.
    list.header()->resizeSection(3, 180);
    // Changing the grouping stores the widths of the layout being left, here 180 for column 3
    // under AutoRules_NoGroup. The grouped layout has 250 for that column, and going back to no
    // grouping brings back 180.
    page.SetGroupBy(2);
    EXPECT_EQ(TopLevel(list), (std::vector<std::string>{"Autosend (1)", "Import outbound EDI data (1)"}));
    EXPECT_EQ(Settings().GetUserDef("GUI|Main|Window|AutoRules_NoGroup|Sect3Width", 0), 180);
    page.SetGroupDescending(true);
    EXPECT_EQ(TopLevel(list), (std::vector<std::string>{"Import outbound EDI data (1)", "Autosend (1)"}));
    EXPECT_EQ(list.header()->sectionSize(3), 250);
    page.SetGroupBy(0);
    EXPECT_EQ(list.header()->sectionSize(3), 180);
    page.SetAutoExpandWarnings(false);
    EXPECT_FALSE(Settings().Get(kAutoRulesAutoExpand));
    // The list was sorted above, so leaving the page stores a sort order;
    // LookingAtThePageStoresNoLayout covers the page on which nothing was changed.
    page.BeforeExit();
    EXPECT_EQ(Settings().Get(kAutoRulesSortBy), 7);
    // Deleting a group's last rule removes the group and selects the next group.
    page.SetGroupBy(2);
    // The groups are still in descending order, so the first one holds the import rule as its
    // single child.
    list.setCurrentItem(list.topLevelItem(0)->child(0));
    dialogs_->Answer(TModalResult::mrYes);
    page.DeleteSelected();
    EXPECT_EQ(TopLevel(list), std::vector<std::string>{"Autosend (1)"});
    EXPECT_EQ(list.currentItem(), list.topLevelItem(0));
    page.resize(900, 360);
    page.SetGroupBy(1);
    page.ShowAliasColumn(true);
    SaveScreenshot(page, "automation_rules_files");
}

// Loading sets up columns and sorting by itself, and that must not be mistaken for a change made
// by the operator.
TEST_F(RulesPage, LookingAtThePageStoresNoLayout) {
    TfrAutoRules page(&manager_, {}, {});
    page.LoadOptions();
    page.BeforeExit();
    // The user's own settings are asked for the value, so a default that Get would return does not
    // count as stored.
    for (const char* path : {"GUI|Main|Window|AutoRules_ByType|Sect0Width", "GUI|Main|Window|AutoRules|SortBy"})
        EXPECT_FALSE(Settings().ValueExists(path, TSettingMode::smUser)) << path;
}

} // namespace
} // namespace qx5::test
