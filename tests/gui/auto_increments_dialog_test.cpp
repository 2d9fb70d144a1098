/*
 * Checks that the dialog for a mapping's counters writes back just what the operator changed. The
 * fixture defines a converter with one counter field, and Number runs real conversions to see the
 * counter's effect. Load, SetValue and Store work on the same dialog object, so the order of the
 * conversions between them matters.
 */
#include "common/dialogs/my_windows.h"
#include "common/settings/settings.h"
#include "common/support/scripted_dialogs.h"
#include "edi/support/convert_fixture.h"
#include "gui/edi_settings/auto_increments_dialog.h"
#include "gui/support/gui_fixture.h"

#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

class AutoIncrementsDialogTest : public ConvertTest {
protected:
    AutoIncrementsDialogTest() {
        TestApplication();
        MyWin().SetBack(dialogs_);
        DefineConverter("@BGM|1004 nsAutoFillIncr \"\"", "begin end.");
    }
    ~AutoIncrementsDialogTest() override { MyWin().SetBack(nullptr); }

    static TAutoRule Rule(TAutoRuleType type, std::string partner) {
        // The rule refers to the converter by this name, which also appears in the message about
        // missing counters.
        TAutoRule rule({.convRule = "test.cnv"});
        rule.SetRuleType(type);
        (type == TAutoRuleType::arEDIImport ? rule.targetKeyCode : rule.sourceKeyCode) = std::move(partner);
        return rule;
    }

    static std::string Number(std::string_view partner) {
        // Every call is a conversion and so moves the partner's counter on by one.
        const std::string bgm = Convert("", {.partnerID = std::string(partner)}); // "BGM+241+7'CNT'…"
        // Takes the text between the last plus sign of the first segment and its closing
        // apostrophe: "BGM+241+7'" gives "7".
        const std::size_t start = bgm.rfind('+', bgm.find('\'')) + 1;
        return bgm.substr(start, bgm.find('\'') - start);
    }

    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
};

TEST_F(AutoIncrementsDialogTest, OnlyTheCountersTheOperatorChangedAreWritten) {
    EXPECT_EQ(Number("P1"), "1");
    TDlg_SetAutoIncr dialog;
    ASSERT_TRUE(dialog.Load(Rule(TAutoRuleType::arEDIImport, "P1")));
    ASSERT_EQ(dialog.List().topLevelItemCount(), 1);
    EXPECT_EQ(dialog.List().topLevelItem(0)->text(1), "1");
    dialog.resize(420, 200);
    SaveScreenshot(dialog, "auto_increments_dialog");

    EXPECT_EQ(Number("P1"), "2") << "a conversion while the dialog is open";
    dialog.Store();
    // The dialog loaded 1 and the counter has since reached 2. Writing the loaded value back would
    // make this conversion give 2 again.
    EXPECT_EQ(Number("P1"), "3") << "the counter was not rolled back";

    // Input that is not a whole number is ignored and the shown value stays.
    for (const char* ignored : {"", "abc", "1.5"})
        dialog.SetValue(0, ignored);
    EXPECT_EQ(dialog.List().topLevelItem(0)->text(1), "1");
    dialog.SetValue(0, " 100 ");
    dialog.Store();
    // The dialog holds the last number used, so 100 makes the next conversion give 101. The blanks
    // around the input are dropped.
    EXPECT_EQ(Number("P1"), "101");

    // An export rule counts for the partner the messages come from.
    ASSERT_TRUE(dialog.Load(Rule(TAutoRuleType::arEDIExport, "7A")));
    // Nothing has been converted for this partner yet, hence 0.
    EXPECT_EQ(dialog.List().topLevelItem(0)->text(1), "0");
    dialog.SetValue(0, "41");
    dialog.Store();
    EXPECT_EQ(Number("7A"), "42") << "a part that begins with a digit has the engine's \"_\"";
}

TEST_F(AutoIncrementsDialogTest, AMappingWithoutCountersIsReported) {
    DefineConverter("", "begin end.");
    TDlg_SetAutoIncr dialog;
    EXPECT_FALSE(dialog.Load(Rule(TAutoRuleType::arEDIImport, "P1")));
    EXPECT_EQ(dialogs_->Texts().back(), "Nothing to edit. Conversion \"test.cnv\" contains no auto increments.");
}

} // namespace
} // namespace qx5::test
