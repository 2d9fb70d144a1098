/*
 * Tests the conversion rule editor for import and export rules without showing real message boxes.
 * The editor works on a rule owned by the test: Load fills the controls for a message type, and
 * Accept checks them and copies them into the rule if it succeeds. The fixture installs scripted
 * dialogs as the message box back end, so answers are queued before Accept and the questions are
 * read back afterwards.
 */
#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "common/support/scripted_dialogs.h"
#include "gui/edi_settings/conv_rule_editor.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/qt_text.h"
#include "platform/files.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

class ConvRuleEditorTest : public GuiTest {
protected:
    ConvRuleEditorTest() { MyWin().SetBack(dialogs_); }
    // The back end is reset so that the message boxes do not keep using this test's dialogs once
    // it has ended.
    ~ConvRuleEditorTest() override { MyWin().SetBack(nullptr); }

    static TAutoRule Rule(TAutoRuleType type) {
        TAutoRule rule;
        rule.SetRuleType(type);
        return rule;
    }

    // Members are initialised before the constructor body runs, so the dialogs exist when SetBack
    // receives them.
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
};

TEST_F(ConvRuleEditorTest, OkChecksNamePartnerAndFolderInTurn) {
    TAutoRules rules;
    TAutoRule existing = Rule(TAutoRuleType::arEDIImport);
    existing.alias = "Orders";
    rules.AddRule(std::move(existing));
    TAutoRule rule = Rule(TAutoRuleType::arEDIImport);
    TFm_EditConvRule editor;
    editor.rule = &rule;
    editor.Rules = &rules;
    editor.Load("ORDERS|96A|");
    const auto& c = editor.Import();
    const std::string partner = Partners().KeyCodeToName(partner_.keyCode);

    EXPECT_FALSE(editor.Accept());
    EXPECT_EQ(dialogs_->Texts().back(), "You must enter a rule name.");
    // The existing rule is called "Orders", so the clash shows that the comparison ignores case,
    // while the message quotes the name as typed.
    c.name->setText("orders");
    EXPECT_FALSE(editor.Accept());
    EXPECT_EQ(dialogs_->Texts().back(), "Rule names have to be unique. A rule named \"orders\" already exists.");
    c.name->clear();
    editor.TakePartner(partner);
    EXPECT_EQ(c.name->text().toStdString(), partner) << "an empty name takes the partner's";
    // A name that is already filled in survives the choice of a partner; only an empty one is
    // replaced.
    c.name->setText("By hand");
    editor.TakePartner(partner);
    EXPECT_EQ(c.name->text(), "By hand");

    const Path missing = Root() / "missing";
    c.search->setText(Q(missing.native()));
    c.mask->setText("*.edi");
    // The folder does not exist, so Accept asks. "No" aborts, and the rule must be untouched even
    // though name and partner had already passed their checks.
    dialogs_->Answer(TModalResult::mrNo);
    EXPECT_FALSE(editor.Accept());
    EXPECT_EQ(dialogs_->Texts().back(),
              "The search path \"" + missing.native() + "/\" does not exists. Save rule anyway?");
    EXPECT_TRUE(rule.alias.empty()) << "the rule changes only on success";
    for (int i = 0; i < 3; ++i)
        dialogs_->Answer(TModalResult::mrYes);
    ASSERT_TRUE(editor.Accept());
    EXPECT_EQ(rule.alias, "By hand");
    EXPECT_EQ(rule.targetKeyCode, partner_.keyCode);
    // The path was typed without a trailing slash, and the rule stores it with one.
    EXPECT_EQ(rule.sourceDir, missing.native() + "/");
    c.search->clear();
    dialogs_->Answer(TModalResult::mrYes);
    editor.Accept();
    EXPECT_EQ(rule.sourceDir, missing.native() + "/") << "an empty folder is refused, never taken as the root";
}

TEST_F(ConvRuleEditorTest, AnExportRuleNeedsAFileNameAndDefaultXmlTurnsOffEbcdic) {
    TAutoRule rule = Rule(TAutoRuleType::arEDIExport);
    rule.targetCharset = TCharacterSet::csEBCDIC;
    TFm_EditConvRule editor;
    editor.rule = &rule;
    editor.Load("DELFOR|96A|");
    const auto& c = editor.Export();
    EXPECT_TRUE(c.ebcdic->isChecked());
    // XML output switches EBCDIC off and locks its box. Unchecking it brings back the earlier
    // choice, so the editor has to remember that choice while the box is locked.
    c.saveAsXML->setChecked(true);
    EXPECT_FALSE(c.ebcdic->isChecked() || c.ebcdic->isEnabled());
    c.saveAsXML->setChecked(false);
    EXPECT_TRUE(c.ebcdic->isChecked() && c.ebcdic->isEnabled());

    c.name->setText("Export");
    editor.TakePartner(Partners().KeyCodeToName(partner_.keyCode));
    ForceDirectories(Root() / "out");
    // The folder exists but the path ends in a slash, so there is no file name part. Appending the
    // $SCRIPTNAME$ placeholder is enough to satisfy the check.
    c.fileName->setText(Q((Root() / "out").native() + "/"));
    EXPECT_FALSE(editor.Accept());
    EXPECT_THAT(dialogs_->Texts().back(), ::testing::StartsWith("The export file name must contain a file name part"));
    c.fileName->setText(Q((Root() / "out").native() + "/$SCRIPTNAME$"));
    ASSERT_TRUE(editor.Accept());
    EXPECT_EQ(rule.sourceMsgType, "DELFOR|96A|");
    // For an export rule the partner is stored as the source, whereas the import rule above stores
    // it as the target.
    EXPECT_EQ(rule.sourceKeyCode, partner_.keyCode);
    editor.resize(584, 502);
    Screenshot(editor, "conv_rule_editor_export");
}

} // namespace
} // namespace qx5::test
