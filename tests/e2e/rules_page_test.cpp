#include "automation/automation_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/support/scripted_dialogs.h"
#include "filterengine/poller/global_file_poller.h"
#include "gui/edi_settings/auto_rules_page.h"
#include "gui/edi_settings/conv_rule_editor.h"
#include "gui/partners/partner_select.h"
#include "gui/support/gui_fixture.h"
#include "jobs/support/jobs_fixture.h"
#include "platform/files.h"

#include <QLineEdit>
#include <QTreeWidget>

namespace qx5::test {
namespace {

/// The rules page as an operator uses it, on a real automation manager and file poller.
class RulesPage : public JobsTest {
protected:
    RulesPage() {
        TestApplication();
        MyWin().SetBack(dialogs_);
        GlobalFilePoller().Start();
    }
    ~RulesPage() override {
        GlobalFilePoller().Stop();
        MyWin().SetBack(nullptr);
    }

    /// Fills the autosend wizard with the partner and folder.
    AutosendRuleWizard::Runner Wizard(const TestPartner& partner, const Path& folder) {
        return [&partner, folder](AutosendRuleWizard& wizard) {
            wizard.PartnerSelect().SetSelected(partner.keyCode);
            wizard.NextClick();
            wizard.Directory().setText(QString::fromStdString(folder.native()));
            wizard.Mask().setText("*");
            wizard.NextClick();
            return wizard.result();
        };
    }

    bool DropAndAwait(const TestPartner& partner, const Path& folder, const std::string& name) {
        Spit(folder / name, "data");
        return RunUntil([&] { return FileExists(partner.outDir / name); });
    }

    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    TAutomationManager manager_;
};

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
    page.SaveOptions();
    page.resize(760, 320);
    SaveScreenshot(page, "automation_rules_page");
    ASSERT_TRUE(DropAndAwait(partner, folder, "first"));

    // Only a Yes deletes.
    page.SelectRule(*page.Rules().begin());
    dialogs_->Answer(TModalResult::mrNo);
    page.DeleteSelected();
    EXPECT_EQ(page.Rules().GetCount(), 2u);

    for (QTreeWidgetItemIterator it(&page.List()); *it; ++it)
        if ((*it)->text(0).toStdString().find("send") != std::string::npos && (*it)->parent())
            (*it)->setCheckState(0, Qt::Unchecked);
    page.SaveOptions();
    RunFilter("TFilter_Capture", {}, DataItem("")); // the engine takes its requests in order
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
    page.runEditor = [](TFm_EditConvRule&) { return int(QDialog::Accepted); };
    page.LoadOptions();
    page.SelectRule(*page.Rules().begin());
    page.CopySelected();
    ASSERT_EQ(page.Rules().GetCount(), 2u);
    EXPECT_EQ(std::next(page.Rules().begin())->alias, "Orders (Copy)");
    EXPECT_NE(std::next(page.Rules().begin())->InternalUID(), page.Rules().begin()->InternalUID());
    EXPECT_TRUE(page.Modified());
}

} // namespace
} // namespace qx5::test
