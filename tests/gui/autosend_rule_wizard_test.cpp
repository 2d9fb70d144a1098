/*
 * Checks how a folder and a mask are joined to a search pattern and split again, and how the
 * wizard builds an autosend rule from them. The wizard tests pass a callback that stands in for
 * the operator: it works on the pages and returns the dialog's result, which decides whether
 * AddEntry or EditEntry reports success.
 */
#include "gui/jobs/autosend_rule_wizard.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/support/gui_fixture.h"
#include "platform/format.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

TEST(SearchPattern, AnEmptyFolderNeverBecomesTheRoot) {
    // The folder keeps its trailing separator, so joining the two parts again gives the same text.
    EXPECT_EQ(SplitSearchPattern("C:\\out\\*.xml").directory, "C:\\out\\");
    EXPECT_EQ(SplitSearchPattern("C:\\out\\*.xml").mask, "*.xml");
    EXPECT_EQ(SplitSearchPattern("*.xml").directory, "");
    EXPECT_EQ(JoinSearchPattern({"C:\\out\\", "*.xml"}), "C:\\out\\*.xml");
    EXPECT_EQ(JoinSearchPattern({"/data/out", "*.xml"}), "/data/out/*.xml");
    EXPECT_EQ(JoinSearchPattern({"", "*.xml"}), "");
    EXPECT_EQ(JoinSearchPattern({"  ", "*.xml"}), "");
    EXPECT_EQ(JoinSearchPattern({"/data/out", ""}), "");
    EXPECT_EQ(SearchPreview({"", "*"}), "No matching files") << "nothing is listed, least of all the root";
}

class AutosendRuleWizardTest : public GuiTest {
protected:
    // Seven matching files are more than the preview lists; the text file does not match the mask
    // used below.
    AutosendRuleWizardTest() {
        for (int i = 1; i <= 7; ++i)
            Spit(folder_.Get() / Format("order%d.xml", i), "x");
        Spit(folder_.Get() / "note.txt", "x");
    }
    TempDir folder_;
};

TEST_F(AutosendRuleWizardTest, AddingAsksForThePartnerThenFolderMaskAndDelay) {
    AutosendRule rule;
    ASSERT_TRUE(AutosendRuleWizard::AddEntry(nullptr, rule, [&](AutosendRuleWizard& w) {
        EXPECT_FALSE(w.NextButton().isEnabled());
        w.PartnerSelect().SetSelected(partner_.keyCode);
        w.NextClick();
        EXPECT_TRUE(w.OnSearchPage());
        EXPECT_EQ(w.NextButton().text().toStdString(), "Finish");
        EXPECT_EQ(w.Delay().value(), 0);
        w.Delay().setValue(900);
        // The delay is limited to 600, so the 900 set above is cut to that and is also what the
        // rule gets.
        EXPECT_EQ(w.Delay().value(), 600);
        w.Mask().setText("*.xml");
        EXPECT_FALSE(w.NextButton().isEnabled()) << "no folder yet";
        w.Directory().setText(Q(folder_.Get().native()));
        EXPECT_TRUE(w.NextButton().isEnabled());
        // Four line breaks make five lines for seven matches: the list is cut short and ends with
        // the marker.
        EXPECT_EQ(std::ranges::count(w.Preview().text().toStdString(), '\n'), 4);
        EXPECT_THAT(w.Preview().text().toStdString(), ::testing::EndsWith("[...]"));
        Screenshot(w, "autosend-rule-search");
        w.NextClick();
        return w.result();
    }));
    EXPECT_EQ(rule.partner, partner_.keyCode);
    EXPECT_EQ(rule.pattern, folder_.Get().native() + "/*.xml");
    EXPECT_EQ(rule.delay, 600);
}

TEST_F(AutosendRuleWizardTest, EditingWithoutChangesGivesTheSameRule) {
    AutosendRule rule{partner_.keyCode, "C:\\out\\*.xml", 30};
    ASSERT_TRUE(AutosendRuleWizard::EditEntry(nullptr, rule, [](AutosendRuleWizard& w) {
        EXPECT_TRUE(w.OnSearchPage());
        // isVisibleTo asks whether the button would be seen if the wizard were shown, so the
        // answer does not depend on the wizard being on screen.
        EXPECT_FALSE(w.BackButton().isVisibleTo(&w));
        EXPECT_EQ(w.NextButton().text().toStdString(), "OK");
        EXPECT_EQ(w.Directory().text().toStdString(), "C:\\out\\");
        w.NextClick();
        return w.result();
    }));
    // The pattern was split into two fields and joined again, and its backslashes are unchanged.
    EXPECT_EQ(rule.pattern, "C:\\out\\*.xml");
    EXPECT_EQ(rule.delay, 30);

    // No partner has this key code, so nothing is selected and the wizard refuses to finish.
    // EditEntry then returns false.
    AutosendRule orphan{"GONE", "/x/*", 0};
    EXPECT_FALSE(AutosendRuleWizard::EditEntry(nullptr, orphan, [](AutosendRuleWizard& w) {
        w.NextClick();
        return w.result();
    }));
    EXPECT_THAT(Dialogs().Texts(), ::testing::ElementsAre("You must select a partner"));
}

} // namespace
} // namespace qx5::test
