/*
 * Checks the ISDN options page against a simulated CAPI whose number of controllers decides which
 * layout the page takes. With one controller there is a plain number field and no list; with two,
 * each controller is a row edited through shared fields below the list. Tests load the page, work
 * its controls by object name, and then read back the settings, the rows or the dialogs. Edits to
 * a controller reach its row when another row is selected, so the tests change rows before they
 * look.
 */
#include "common/settings/oftp_settings.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "gui/options/isdn_page.h"
#include "gui/support/gui_fixture.h"
#include "oftp/capi/capi_info.h"
#include "oftp/capi/isdn_controller.h"
#include "oftp/capi/isdn_settings.h"
#include "oftp/support/test_capi.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

namespace qx5::test {
namespace {

using oftp::TCapiInfo;

class IsdnPageTest : public CoreTest {
protected:
    // The simulated CAPI goes into the services before a test calls Page, so the page finds its
    // controllers when it is created and loaded.
    explicit IsdnPageTest(unsigned controllers) : capi_({.controllers = controllers, .channels = 2}) {
        TestApplication();
        GetServices().Adopt<TCapiInfo>(capi_.MakeCapiInfo());
    }

    // Creates the page the way the options window is told to, through the sheet's factory, and
    // loads the settings at once, so tests start from filled controls.
    std::unique_ptr<OptionPage> Page() {
        const OptionSheet sheet = IsdnOptionSheet();
        EXPECT_EQ(sheet.parentId, "OFTP");
        EXPECT_EQ(sheet.caption(), "ISDN settings");
        EXPECT_EQ(sheet.TreeCaption(), "ISDN");
        auto page = sheet.createFrame();
        page->LoadOptions();
        return page;
    }
    // Throws with the name of the control, so a renamed one fails its test with a readable message
    // instead of a null access.
    template <typename T>
    static T& Find(const OptionPage& page, const char* name) {
        T* control = page.findChild<T*>(name);
        if (!control)
            throw std::runtime_error(std::string("no control ") + name);
        return *control;
    }
    // Joins the five columns with "|", so an empty column still shows: "2|2||2/0/0|" has neither a
    // state nor an MSN.
    std::vector<std::string> Rows(const OptionPage& page) {
        const auto& list = Find<QTreeWidget>(page, "lvController");
        std::vector<std::string> rows;
        for (int i = 0; i < list.topLevelItemCount(); ++i) {
            std::string row;
            for (int column = 0; column < 5; ++column)
                row += (column ? "|" : "") + list.topLevelItem(i)->text(column).toStdString();
            rows.push_back(row);
        }
        return rows;
    }
    // Changing the row also makes the page take over, and check, the fields of the row being left.
    void Select(OptionPage& page, int row) {
        auto& list = Find<QTreeWidget>(page, "lvController");
        list.setCurrentItem(list.topLevelItem(row));
    }

    TestCapi capi_;
};

// TEST_F needs a fixture without constructor arguments, so each controller count has a class of
// its own.
class SingleController : public IsdnPageTest {
protected:
    SingleController() : IsdnPageTest(1) {}
};

class MultiController : public IsdnPageTest {
protected:
    MultiController() : IsdnPageTest(2) {}
};

TEST_F(SingleController, TheControllerNumberAndTheOwnNumbersAreStored) {
    // Stored empty on purpose: the page shows this as "*" and must turn it back when saving.
    Settings().Set(kOwnMSN, std::string());
    auto page = Page();
    EXPECT_EQ(page->findChild<QTreeWidget*>("lvController"), nullptr);
    auto& msn = Find<QLineEdit>(*page, "aedtPhoneSysMSN");
    EXPECT_EQ(msn.text(), "*") << "an empty MSN shows as \"*\"";
    EXPECT_TRUE(msn.isEnabled());
    EXPECT_EQ(Find<QLineEdit>(*page, "aedtPhoneSysPrefix").text(), "n/a");
    EXPECT_EQ(Find<QSpinBox>(*page, "spinedtControllerNum").maximum(), 1);
    // Filling the controls while loading must not count as a change by the operator.
    EXPECT_FALSE(page->Modified());

    // Only digits (and "*" in an MSN) go in; what does not fit is refused.
    QTest::keyClicks(&msn, "*");
    msn.clear();
    // Typed key by key because setText bypasses a validator. The "a" is dropped and the digits
    // around it stay.
    QTest::keyClicks(&msn, "47a11");
    EXPECT_EQ(msn.text(), "4711");
    auto& prefix = Find<QLineEdit>(*page, "aedtPhoneSysPrefix");
    prefix.clear();
    QTest::keyClicks(&prefix, "000099");
    EXPECT_EQ(prefix.text(), "0000");
    Find<QCheckBox>(*page, "CkBox_CheckAllNumbers").setChecked(true);
    EXPECT_TRUE(page->Modified());
    page->SaveOptions();
    EXPECT_EQ(Settings().Get(kOwnMSN), "4711");
    EXPECT_EQ(Settings().Get(kPBXPrefix), "0000");
    EXPECT_TRUE(Settings().Get(kCheckAllNumbers));
    EXPECT_THAT(Dialogs().Texts(), ::testing::Contains("Restart !QX5 for changes to take effect."));

    // The second save checks the way back: the "*" must not reach the settings as a literal.
    msn.setText("*");
    Find<QSpinBox>(*page, "spinedtControllerNum").setValue(1);
    page->SaveOptions();
    EXPECT_EQ(Settings().Get(kOwnMSN), "") << "\"*\" stores an empty MSN";
}

TEST_F(SingleController, TheControllerNumberIsWritten) {
    // A controller that is no longer there gives way to one that is.
    Settings().SetGlobalSetting("System|Prefs|ISDNController", 3);
    auto page = Page();
    EXPECT_EQ(Find<QSpinBox>(*page, "spinedtControllerNum").value(), 1);
    // Saving without touching anything replaces the stored 3 with the 1 on display.
    page->SaveOptions();
    EXPECT_EQ(Settings().Get(oftp::kISDNController), 1);
}

TEST_F(MultiController, ControllersAreEditedInTheList) {
    Settings().Set(kOwnMSN, std::string("4711"));
    auto page = Page();
    // With several controllers each row has its own MSN, so the field for the whole page is
    // locked.
    EXPECT_FALSE(Find<QLineEdit>(*page, "aedtPhoneSysMSN").isEnabled());
    // Controller 1 starts as the default and controller 2 inactive. The stored own MSN is not
    // copied into a row.
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"1|1|default|2/0/0|", "2|2||2/0/0|"}));

    // Activating controller 2 without an MSN is refused with a warning.
    Find<QLineEdit>(*page, "aedtMSN").setText("4711");
    Select(*page, 1);
    EXPECT_TRUE(Dialogs().Texts().empty());
    EXPECT_EQ(Rows(*page)[0], "1|1|default|2/0/0|4711");
    // click() is used because it emits clicked as a user would; setChecked emits only toggled.
    Find<QCheckBox>(*page, "cbActive").click();
    Select(*page, 0);
    EXPECT_THAT(Dialogs().Texts(), ::testing::Contains("A MSN must be specified in order to activate the controller."));
    // After the warning the row is back at its inactive state, so the refused activation leaves no
    // trace.
    EXPECT_EQ(Rows(*page)[1], "2|2||2/0/0|");

    // With an MSN it becomes active; reservations stay within the usable channels.
    Select(*page, 1);
    auto& active = Find<QCheckBox>(*page, "cbActive");
    active.click();
    Find<QLineEdit>(*page, "aedtMSN").setText("4712");
    Find<QSpinBox>(*page, "spinedtReservedOutgoing").setValue(1);
    Find<QSpinBox>(*page, "spinedtReservedIncoming").setValue(2);
    // Two channels with one reserved for outgoing calls leave one, so the 2 just entered is cut to
    // 1.
    EXPECT_EQ(Find<QSpinBox>(*page, "spinedtReservedIncoming").value(), 1);
    Select(*page, 0);
    EXPECT_EQ(Rows(*page)[1], "2|2|active|2/1/1|4712");

    // Controller 2 becomes the default: controller 1 loses its mark.
    Select(*page, 1);
    Find<QCheckBox>(*page, "cbDefault").click();
    Select(*page, 0);
    EXPECT_EQ(Rows(*page), (std::vector<std::string>{"1|1|active|2/0/0|4711", "2|2|default|2/1/1|4712"}));
    page->resize(560, 640);
    SaveScreenshot(*page, "isdn-multi-controller");

    page->SaveOptions();
    // The default controller's MSN becomes the own MSN, so 4712 replaces the 4711 set at the
    // start.
    EXPECT_EQ(Find<QLineEdit>(*page, "aedtPhoneSysMSN").text(), "4712");
    EXPECT_EQ(Settings().Get(kOwnMSN), "4712");
    // A newly built object reads what was saved; bLoadedFromReg confirms that its values come from
    // the settings and not from defaults.
    const oftp::TISDNController stored(*FindService<TCapiInfo>());
    EXPECT_TRUE(stored.bLoadedFromReg());
    EXPECT_EQ(stored.DefaultController(), 2);
    EXPECT_EQ(stored.GetReservedOut(2), 1);

    // No usable channels leave a controller inactive.
    Select(*page, 0);
    Find<QSpinBox>(*page, "spinedtChannels").setValue(0);
    Select(*page, 1);
    // Controller 1 was active with "2/0/0". Without channels it loses its state but keeps its MSN,
    // and its first column changes from 1 to 2 while the row stays in place.
    EXPECT_EQ(Rows(*page)[0], "2|1||0/0/0|4711");
}

} // namespace
} // namespace qx5::test
