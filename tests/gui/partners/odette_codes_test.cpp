/*
 * Exercises the frame that edits a partner's SSID and SFID, shown either as one simple box or
 * split into ICD, code and CSA boxes. The tests load both identifiers through the setters, switch
 * views or send key events, and compare what GetSSID and GetSFID put together. Both views have to
 * give the same layout: a leading character, then 4 characters of ICD, 14 of code and 6 of CSA,
 * padded with blanks to 25. Much turns on whether the SFID follows the SSID or differs from it.
 */
#include "gui/partner_widgets/odette_codes.h"
#include "gui/support/gui_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTest>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

struct Codes {
    const char* icd;
    const char* code;
    const char* csa;
};

class OdetteCodesTest : public GuiTest {
protected:
    // odetChar goes to the SFID alone: the SSID keeps its leading 'O' even when 'X' is loaded.
    void Load(Codes ssid, char odetChar, Codes sfid, bool ssidOnly = false) {
        frame_.Init(ssidOnly);
        frame_.SetSSID_ICD(ssid.icd);
        frame_.SetSSID_Code(ssid.code);
        frame_.SetSSID_CSA(ssid.csa);
        frame_.SetOdetChar(odetChar);
        frame_.SetSFID_ICD(sfid.icd);
        frame_.SetSFID_Code(sfid.code);
        frame_.SetSFID_CSA(sfid.csa);
    }

    TfrOdetteCodes frame_;
};

TEST_F(OdetteCodesTest, LoadingDecidesWhetherTheSFIDDiffers) {
    const struct {
        Codes sfid;
        char odetChar;
        bool different;
        const char* sfidText;
    } cases[] = {
        {{"0013", "WERK", "IN"}, 'O', false, "O0013WERK          IN    "},
        {{"0013", "WERK", "IN"}, 'X', true, "X0013WERK          IN    "},
        {{"", "", ""}, 'O', true, "O                        "},
        {{"0177", "ZULIEFERER", ""}, 'O', true, "O0177ZULIEFERER          "},
    };
    // A new frame for each case keeps the "different" state of one case out of the next. The
    // leading character counts too: the second case has equal parts but 'X' instead of 'O'.
    for (const auto& c : cases) {
        TfrOdetteCodes frame;
        frame.Init(false);
        frame.SetSSID_ICD("0013");
        frame.SetSSID_Code("WERK");
        frame.SetSSID_CSA("IN");
        frame.SetOdetChar(c.odetChar);
        frame.SetSFID_ICD(c.sfid.icd);
        frame.SetSFID_Code(c.sfid.code);
        frame.SetSFID_CSA(c.sfid.csa);
        SCOPED_TRACE(c.sfidText);
        EXPECT_EQ(frame.GetSSID(), "O0013WERK          IN    ");
        EXPECT_EQ(frame.GetSFID(), c.sfidText);
        EXPECT_EQ(frame.DifferentSFID(), c.different);
        EXPECT_EQ(frame.EnableSFIDSplit().isChecked(), c.different);
        EXPECT_EQ(frame.SFIDSimple().isEnabled(), c.different);
        EXPECT_EQ(frame.SFIDParts().ICD(), c.sfid.icd) << "empty parts are saved empty again";
        EXPECT_EQ(frame.SFIDParts().Code(), c.sfid.code);
        EXPECT_EQ(frame.SFIDParts().CSA(), c.sfid.csa);
        frame.SwitchToSplitView();
        EXPECT_EQ(frame.GetSFID(), c.sfidText);
    }
}

TEST_F(OdetteCodesTest, PartsAreFittedAndViewsKeepBlanksInside) {
    // The code has 20 characters and is cut to 14, "AB CD 12345678". The empty ICD still takes up
    // four blanks, so the code keeps its place.
    Load({"", "AB CD 12345678901234", "1"}, 'O', {"", "AB CD 12345678901234", "1"});
    EXPECT_EQ(frame_.GetSSID(), "O    AB CD 123456781     ");
    EXPECT_EQ(frame_.SSIDParts().ICD(), "");
    EXPECT_EQ(frame_.SSIDParts().Code(), "AB CD 12345678");
    frame_.SwitchToSplitView();
    EXPECT_EQ(frame_.GetSSID(), "O    AB CD 123456781     ");
    frame_.SwitchToSimpleView();
    frame_.SwitchToSplitView();
    EXPECT_EQ(frame_.GetSSID(), "O    AB CD 123456781     ");
    EXPECT_FALSE(frame_.DifferentSFID());
}

TEST_F(OdetteCodesTest, SplitViewSetterLeavesAnEqualPartAlone) {
    Load({"0013", "WERK", ""}, 'O', {"0013", "WERK", ""});
    frame_.SwitchToSplitView();
    frame_.SFID_ICD().SetText("O9999"); // as if typed while the SFID follows
    // Trimmed, this equals the ICD already there, so the typed O9999 survives; 0014 below is a
    // real change and overwrites it.
    frame_.SetSSID_ICD(" 0013 ");
    EXPECT_EQ(frame_.SFID_ICD().Text(), "O9999") << "an unchanged part is not copied";
    frame_.SetSSID_ICD("0014");
    EXPECT_EQ(frame_.SFID_ICD().Text(), "O0014");
    EXPECT_EQ(frame_.GetSSID(), "O0014WERK                ");
}

TEST_F(OdetteCodesTest, UncheckingDifferentSFIDCopiesTheSSID) {
    Load({"0013", "WERK", ""}, 'O', {"0177", "OTHER", ""});
    ASSERT_TRUE(frame_.DifferentSFID());
    frame_.SetDifferentSFID(false);
    EXPECT_EQ(frame_.SFIDSimple().Text(), frame_.GetSSID());
    EXPECT_FALSE(frame_.EnableSFIDSplit().isChecked());
}

TEST_F(OdetteCodesTest, SSIDOnlyModeReadsTheSFIDAsTheSSID) {
    Load({"0013", "WERK", ""}, 'X', {"0177", "OTHER", ""}, true);
    EXPECT_EQ(frame_.GetSFID(), frame_.GetSSID());
    EXPECT_EQ(frame_.SFIDParts().Code(), "WERK");
    EXPECT_EQ(frame_.GetSFID_OdetChar(), 'O');
    EXPECT_TRUE(frame_.EnableSFIDSimple().isHidden());
}

TEST_F(OdetteCodesTest, TypingIsUpperCasedAndPastingRunsOnIntoTheNextPart) {
    frame_.Init(false);
    frame_.SwitchToSplitView();
    frame_.show();
    QApplication::clipboard()->setText("0013werkhaus12345678in");
    // 0013 fills the ICD, the next 14 characters, WERKHAUS123456, fill the code, and the remaining
    // 78IN goes to the CSA, padded to 6.
    QTest::keySequence(&frame_.SSID_ICD().Edit(), QKeySequence::Paste);
    EXPECT_EQ(frame_.GetSSID(), "O0013WERKHAUS12345678IN  ");
    QTest::keyClicks(&frame_.SSID_ICD().Edit(), "!?");
    EXPECT_EQ(frame_.SSIDParts().ICD(), "0013") << "characters outside Odette codes are refused";
    QTest::keyClick(&frame_.SSID_ICD().Edit(), Qt::Key_Return);
    EXPECT_EQ(frame_.SFID_ICD().Text(), "O0013") << "accepting a box copies it into the SFID";
    EXPECT_EQ(frame_.GetSFID(), frame_.GetSSID());
    Screenshot(frame_, "odette_codes_split");
}

TEST_F(OdetteCodesTest, DestroyingTheFrameWhileABoxHasTheFocusConfirmsNothing) {
    auto* window = new QWidget;
    auto* frame = new TfrOdetteCodes(window);
    frame->Init(false);
    window->show();
    QApplication::setActiveWindow(window);
    frame->SSIDSimple().Edit().setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(frame->SSIDSimple().Edit().hasFocus());
    // The box holds unconfirmed text when the window deletes its child frame. No expectation
    // follows: the test succeeds if the destruction runs through without a crash.
    frame->SSIDSimple().Edit().setText("0013CHANGED");
    delete window;
}

} // namespace
} // namespace qx5::test
