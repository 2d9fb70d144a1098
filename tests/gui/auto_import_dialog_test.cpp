/*
 * Checks how the dialog for an automatic import rule refuses bad input and how it turns good input
 * into a rule. Messages go to scripted dialogs, where the test reads the last text after each
 * refused validation. Store is called after ValidateInput has accepted the fields.
 */
#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "common/support/scripted_dialogs.h"
#include "gui/edi_settings/auto_import_dialog.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/qt_text.h"
#include "platform/files.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

class AutoImportDialogTest : public GuiTest {
protected:
    AutoImportDialogTest() { MyWin().SetBack(dialogs_); }
    // Takes the scripted dialogs out again, so that messages after this test do not go to them.
    ~AutoImportDialogTest() override { MyWin().SetBack(nullptr); }

    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
};

TEST_F(AutoImportDialogTest, OkNeedsAPatternAPartnerAndAWritableFolder) {
    TfmEditAutoImport dialog;
    dialog.Load(TAutoRule());
    EXPECT_FALSE(dialog.Print().isEnabled()) << "until the default processing is overridden";
    // The checks run in the order pattern, partner, folder, and the first failure is the one
    // reported: the first row lacks both pattern and partner but is told about the pattern. A
    // single space counts as empty.
    const struct {
        std::string pattern, partner, error;
    } kRefused[] = {
        {" ", "", "You must enter a fully qualified path and a file mask."},
        {"/in/*.edi", " ", "You must select a partner"},
        {(Root() / "missing/*.edi").native(), "x",
         "Write access for source directory required:\n" + (Root() / "missing/").native()},
        {"*.edi", "x", "Write access for source directory required:\n"}, // never the root
    };
    for (const auto& c : kRefused) {
        dialog.FilePattern().setText(Q(c.pattern));
        dialog.Partner().setText(Q(c.partner));
        EXPECT_FALSE(dialog.ValidateInput()) << c.pattern;
        EXPECT_EQ(dialogs_->Texts().back(), c.error);
    }

    // The operator enters the partner's name, while the rule keeps its key code.
    const std::string name = Partners().KeyCodeToName(partner_.keyCode);
    ForceDirectories(Root() / "in");
    dialog.FilePattern().setText(Q((Root() / "in/*.edi").native()));
    dialog.Partner().setText(Q(name));
    dialog.Ebcdic().setChecked(true);
    // This box overrides the default processing and is stored as poOverrideDefaultEDI. It is set
    // before Send because clearing it also clears Send.
    dialog.Deactivate().setChecked(true);
    dialog.Send().setChecked(true);
    ASSERT_TRUE(dialog.ValidateInput());
    TAutoRule rule;
    dialog.Store(rule);
    // The pattern is split after its last separator: the folder keeps the slash and the mask is
    // what follows.
    EXPECT_EQ(rule.sourceDir, (Root() / "in").native() + "/");
    EXPECT_EQ(rule.sourceMask, "*.edi");
    EXPECT_EQ(rule.targetKeyCode, partner_.keyCode);
    EXPECT_EQ(rule.sourceCharset, TCharacterSet::csEBCDIC);
    EXPECT_EQ(rule.procOptions,
              (TProcessingOptions{TProcessingOption::poOverrideDefaultEDI, TProcessingOption::poSendEDI}));
    Screenshot(dialog, "auto_import_dialog");
    dialog.Deactivate().setChecked(false);
    EXPECT_FALSE(dialog.Send().isChecked()) << "clearing the override clears both";
}

} // namespace
} // namespace qx5::test
