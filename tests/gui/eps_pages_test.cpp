/*
 * The tests cover the EPS script editor, the script list and time-limit option pages, the partner
 * pages and the new-partner wizard. The fixture starts each test with fresh script and partner
 * databases, so key codes and counts are predictable. The usual path is to fill widgets, save into
 * a record and read it back through another object; the timer script is also checked against the
 * scheduler under a set clock. Modal dialogs are driven by callbacks that have to be in place
 * before the dialog opens.
 */
#include "common/partners/partners.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "eps/batch_executor.h"
#include "eps/batch_timer.h"
#include "eps/eps_partner.h"
#include "eps/eps_settings.h"
#include "gui/eps/eps_option_pages.h"
#include "gui/eps/eps_partner_pages.h"
#include "gui/eps/script_editor.h"
#include "gui/partner_wizard/partner_method_page.h"
#include "gui/partner_wizard/partner_name_page.h"
#include "gui/partner_wizard/partner_wizard.h"
#include "gui/partner_wizard/partner_wizard_rules.h"
#include "gui/register_gui.h"
#include "gui/support/dialog_driver.h"
#include "gui/support/gui_fixture.h"
#include "platform/clock.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

// Counts days from that Monday as day 1. At(6, 10) is Saturday, 2 January 2027 at 10:00, and At(8,
// 8) is the following Monday at 8:00.
DateTime At(int day, int hour) {
    // 2026-12-28 is a Monday.
    return DateTime::From({.year = 2026, .month = 12, .day = 28, .hour = hour}) + std::chrono::days(day - 1);
}

class EpsPages : public GuiTest {
protected:
    // Both databases are created anew before the partner type is registered, so no script or
    // partner of an earlier test shows up in lists and counts.
    EpsPages() {
        TestApplication();
        RegisterPartnerEditPages(GetServices(), true);
        TBatchManager::NewDatabase();
        TEPSPartnerRead::NewDatabase();
        Partners().RegisterPartnerDB<TEPSPartnerRead, TEPSPartnerEdit>();
    }

    // Stores a script and returns its key code, which is what partner records refer to. The key is
    // read after saving, when the record exists.
    std::string AddScript(TBatchType type, const std::string& name, bool active = true) {
        TEditBatches scripts;
        scripts.NewBatch();
        scripts.SetType(type);
        scripts.SetName(name);
        scripts.SetActive(active);
        // The text mixes placeholders, quotes, a shell variable and a CR LF line end.
        scripts.SetScript("cp \"%VAR:FOLDER%\"/*.edi \"%VAR:P1%\" # hand over\r\necho 'done' $HOME");
        scripts.SaveBatch();
        return scripts.GetKeyCode();
    }

    /// The preview lines of the editor, Monday first.
    static std::vector<std::string> Preview(TfmEditEPScript& editor) {
        std::vector<std::string> lines;
        // Index 0 is Monday, so the expected lists below read as a week from Monday to Sunday.
        for (int day = 0; day < 7; ++day)
            lines.push_back(editor.DayTimes(day).text().toStdString());
        return lines;
    }
};

TEST_F(EpsPages, ATimerScriptMadeInTheEditorRunsWhenItsPreviewSays) {
    TEditBatches scripts;
    scripts.NewBatch();
    scripts.SetType(TBatchType::btTimerBatch);
    scripts.SetTimerInterval(60);
    TfmEditEPScript editor(TBatchType::btTimerBatch);
    editor.Load(scripts);
    // The blanks around the name are there on purpose: the name is expected back without them
    // after Save.
    editor.Description().setText("  Fetch call-offs  ");
    editor.Script().setPlainText("curl -s \"%VAR:P1%\" > \"$HOME/x\"\n# fetched");
    // The day boxes count from 0 for Monday, so 0 and 4 choose Monday to Friday.
    editor.FromDay().setCurrentIndex(0);
    editor.ToDay().setCurrentIndex(4);
    editor.HoursFrom().setCurrentIndex(8);
    // The two hour boxes count differently. Index 8 of HoursFrom means 8.00, while index 16 of
    // HoursTo means 17.00, as the end of an hour. The record then holds 8 and 17.
    editor.HoursTo().setCurrentIndex(16); // 17.00 hours
    editor.Settings().setCurrentIndex(1);
    EXPECT_THAT(Preview(editor),
                ElementsAre("from 8.00 to 17.00 hours", "from 8.00 to 17.00 hours", "from 8.00 to 17.00 hours",
                            "from 8.00 to 17.00 hours", "from 8.00 to 17.00 hours", "-", "-"));
    editor.show();
    Screenshot(editor, "eps_script_editor_timer");
    // Save only moves the entries from the widgets into the record object; SaveBatch stores them.
    // The script is made active in between, so that the scheduler below finds it switched on.
    editor.Save(scripts);
    scripts.SetActive(true);
    scripts.SaveBatch();
    EXPECT_EQ(scripts.GetName(), "Fetch call-offs");
    EXPECT_EQ(scripts.GetFromTime(), 8);
    EXPECT_EQ(scripts.GetToTime(), 17);

    // Reopened, it shows the same entries.
    TfmEditEPScript again(TBatchType::btTimerBatch);
    again.Load(scripts);
    EXPECT_EQ(again.HoursFrom().currentIndex(), 8);
    EXPECT_EQ(again.HoursTo().currentIndex(), 16);
    EXPECT_TRUE(again.Interval().isChecked());

    // Set up on a Saturday, the scheduler first runs it on Monday at 8, and on Monday at 16:30 next at Tuesday 8.
    TestClock clock(At(6, 10));
    TBatchExecutor executor;
    TBatchTimer timer(executor);
    // Saturday at 10 lies outside Monday to Friday, so the next run falls on the start of the
    // window on Monday, 4 January at 8:00.
    EXPECT_EQ(timer.GetExecTimes(scripts.GetKeyCode()).next, At(8, 8));
}

TEST_F(EpsPages, ThePreviewFollowsWeekdaysThatWrapAndWindowsOverMidnight) {
    TfmEditEPScript editor(TBatchType::btTimerBatch);
    editor.Interval().setChecked(true);
    editor.HoursTo().setCurrentIndex(23);
    // Friday (4) to Tuesday (1) runs over the end of the week. Friday, Saturday, Sunday, Monday
    // and Tuesday are covered, and Wednesday and Thursday show a dash.
    editor.FromDay().setCurrentIndex(4);
    editor.ToDay().setCurrentIndex(1);
    EXPECT_THAT(Preview(editor),
                ElementsAre("from 0.00 to 24.00 hours", "from 0.00 to 24.00 hours", "-", "-",
                            "from 0.00 to 24.00 hours", "from 0.00 to 24.00 hours", "from 0.00 to 24.00 hours"));
    editor.FromDay().setCurrentIndex(0);
    editor.ToDay().setCurrentIndex(4);
    // The window runs from 22.00 to 6.00, as index 5 of HoursTo means 6.00. The span begins on
    // Monday evening and ends on Friday morning, so Monday has no early part, Friday has no late
    // part, and Saturday gets nothing.
    editor.HoursFrom().setCurrentIndex(22);
    editor.HoursTo().setCurrentIndex(5);
    EXPECT_THAT(Preview(editor),
                ElementsAre("22.00 to 24 hours", "from 0.00 to 6.00 and 22.00 to 24.00 hours",
                            "from 0.00 to 6.00 and 22.00 to 24.00 hours", "from 0.00 to 6.00 and 22.00 to 24.00 hours",
                            "from 0.00 to 6.00 hours", "-", "-"));
    // One run per day replaces the window: the preview names the time instead, and the hour boxes
    // are locked.
    editor.OncePerDay().setChecked(true);
    editor.ExecuteAt().setTime(QTime(10, 5));
    EXPECT_EQ(Preview(editor)[2], "once at 10:05");
    EXPECT_FALSE(editor.HoursFrom().isEnabled());
}

TEST_F(EpsPages, TheEditorRefusesABlankDescriptionAndDropsAClearedParameterFile) {
    TEditBatches scripts;
    scripts.NewBatch();
    scripts.SetType(TBatchType::btSendingBatch);
    // Parameters are set before Load, because the editor ticks the parameter file box when the
    // record already has some.
    scripts.SetParams("user=%VAR:P1%");
    TfmEditEPScript editor(TBatchType::btSendingBatch);
    editor.Load(scripts);
    EXPECT_TRUE(editor.UseParamFile().isChecked());
    EXPECT_EQ(editor.Settings().count(), 1); // no timer settings for an outbound script
    editor.Description().setText("   ");
    editor.accept();
    // Rejected is also the result a dialog has before it is closed, so it is the message below
    // that proves accept() was refused.
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_THAT(Dialogs().Texts(), ElementsAre("The script description can not be empty!"));
    editor.Description().setText("Upload");
    editor.Script().setPlainText("curl -T \"%VAR:FILENAME%\" \"$(cat %VAR:PARAMTEXT%)\"");
    editor.Editors().setCurrentIndex(1);
    editor.show();
    Screenshot(editor, "eps_script_editor_outbound");
    // Clearing the box while the parameter text is in front has to bring back the script, as the
    // page being shown no longer applies. Save then empties the parameters in the record.
    editor.UseParamFile().setChecked(false);
    EXPECT_EQ(editor.Editors().currentIndex(), 0);
    editor.Save(scripts);
    EXPECT_EQ(scripts.GetParams(), "");
}

// The groups come in a fixed order: inbound, outbound, timer. The checks below rely on those
// positions.
TEST_F(EpsPages, TheScriptListGroupsByKindAndOnlySavingSwitchesAScriptOn) {
    AddScript(TBatchType::btReceivingBatch, "Fetch from mailbox");
    AddScript(TBatchType::btSendingBatch, "Upload to portal", false);
    AddScript(TBatchType::btTimerBatch, "Nightly clean-up");
    {
        TEditBatches odd;
        odd.NewBatch();
        odd.SetName("Odd letter");
        // Writes the field directly instead of going through SetType. The script is not lost from
        // the list but appears in the third group, beside the timer script.
        odd.SetStrField(3, "X");
        odd.SaveBatch();
    }
    TfrOptEPS page;
    page.LoadOptions();
    QTreeWidget& list = page.List();
    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(list.topLevelItem(0)->child(0)->text(0), "Fetch from mailbox");
    EXPECT_EQ(list.topLevelItem(1)->child(0)->checkState(0), Qt::Unchecked);
    ASSERT_EQ(list.topLevelItem(2)->childCount(), 2);
    EXPECT_EQ(list.topLevelItem(2)->child(0)->text(1), "-"); // no scheduler runs here

    // Three selections show the rule for the buttons: an inbound script can be edited but not
    // tested here, a timer script can be tested, and a group heading cannot be edited.
    list.setCurrentItem(list.topLevelItem(0)->child(0));
    EXPECT_TRUE(page.EditScript().isEnabled());
    EXPECT_FALSE(page.TestScript().isEnabled());
    list.setCurrentItem(list.topLevelItem(2)->child(0));
    EXPECT_TRUE(page.TestScript().isEnabled());
    list.setCurrentItem(list.topLevelItem(2));
    EXPECT_FALSE(page.EditScript().isEnabled());

    // Ticking the box only marks the page as modified; the stored script changes in SaveOptions.
    // It is read back through a separate TBatchManager, where it is the only outbound script.
    list.topLevelItem(1)->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(page.Modified());
    page.resize(700, 400);
    page.show();
    Screenshot(page, "eps_script_list");
    page.SaveOptions();
    TBatchManager scripts;
    ASSERT_TRUE(scripts.ReadSetByType(TBatchType::btSendingBatch, 0));
    EXPECT_TRUE(scripts.GetActive());

    // Cancelling the editor for a new script leaves no record behind.
    QTimer::singleShot(0, [] {
        if (auto* editor = dynamic_cast<TfmEditEPScript*>(QApplication::activeModalWidget()))
            editor->reject();
    });
    EXPECT_FALSE(page.EditBatch(TBatchType::btTimerBatch, 0));
    // The two names are the nightly script and the one with the odd letter, so the cancelled
    // script added no third.
    EXPECT_EQ(scripts.NamesAsStrings(TBatchType::btTimerBatch).size(), 2u);
}

TEST_F(EpsPages, TheTimeLimitPageKeepsItsValueWhenSavedUnchanged) {
    Settings().Set(kEPSTimeout, 900);
    const OptionSheet sheet = EPSGeneralOptionSheet();
    EXPECT_TRUE(sheet.offered());
    // The sheet builds its page without the options dialog around it, which lets load and save be
    // tried alone.
    const std::unique_ptr<OptionPage> page = sheet.createFrame();
    page->LoadOptions();
    page->resize(500, 200);
    page->show();
    Screenshot(*page, "eps_general_page");
    page->SaveOptions();
    EXPECT_EQ(Settings().Get(kEPSTimeout), 900);
    // The scripts page names the general sheet as its parent, so the two ids have to stay in step.
    EXPECT_EQ(EPSScriptsOptionSheet().parentId, sheet.id);
}

TEST_F(EpsPages, PartnerPagesKeepTheNotesAndTheOtherFlagsAndPickScriptsByPosition) {
    // Two scripts share a name, so a page that looked its choice up by name could store the wrong
    // one. Only the position tells them apart.
    AddScript(TBatchType::btReceivingBatch, "Same name");
    const std::string second = AddScript(TBatchType::btReceivingBatch, "Same name");
    const std::string outbound = AddScript(TBatchType::btSendingBatch, "Upload");
    auto record = Partners().GetNewPartner(TPartnerType::ptEPS);
    ASSERT_NE(record, nullptr);
    auto& eps = static_cast<TEPSPartnerRead&>(*record);
    eps.SetName("Supplier portal");
    eps.SetEnabled(true);
    // Sets both flags in one call. The dialog later clears only the incoming one, which shows that
    // saving one page leaves the other's flag alone.
    eps.SetFlag(TEPSPartnerRead::flagEbcDicIn | TEPSPartnerRead::flagEbcDicOut, true);
    // No script has this key code, so the page has to cope with a reference to a script that no
    // longer exists.
    eps.SetInBatch("BT999");
    eps.SetOutBatch(outbound);
    eps.SetNotes({"Call Mr. Berg first", "Portal, second try"});
    eps.SetNotesShowFirstLine(true);
    eps.SetDirIncoming("/srv/in");
    record->SaveCurrentSet();
    const std::string keyCode = record->GetKeyCode();
    EXPECT_EQ(keyCode, "BP1");

    // Registered before ExecuteEdit, which blocks until the dialog closes. The click on OK at the
    // end is what lets it return 1.
    WhenDialogOpens([&](TfmPartnerEditDlg& dialog) {
        auto& main = PageOf<TfrEPSPartner_Main>(dialog);
        EXPECT_EQ(main.FirstNotesLine().text(), "Call Mr. Berg first");
        // Parameter(0) is P1 and Parameter(2) is P3. The one between is left empty, and P2 is then
        // expected to be absent instead of stored as an empty value.
        main.Parameter(0).setText(" /srv/out ");
        main.Parameter(2).setText("user");
        auto& in = PageOf<TfrEPSPartnerIncoming>(dialog);
        EXPECT_EQ(in.Script().currentIndex(), 0); // the script is gone: "<No script>"
        // Position 0 means no script, so the two scripts of the same name stand at 1 and 2, and 2
        // is the second one saved.
        in.Script().setCurrentIndex(2);
        in.Ebcdic().setChecked(false);
        in.Folder().setText("  /srv/in  ");
        in.FileMask().setText("*.edi");
        auto& out = PageOf<TfrEPSPartner_Outgoing>(dialog);
        EXPECT_EQ(out.Script().currentText(), "Upload");
        out.Folder().setText(" /srv/out ");
        ScreenshotPages(dialog, "eps_partner");
        dialog.OkButton().click();
    });
    auto edit = Partners().CreatePartnerInstance(keyCode, DBMode::Write);
    ASSERT_EQ(TfmPartnerEditDlg::ExecuteEdit(*edit), 1);
    // ExecuteEdit leaves the changes in the record object; the caller stores them, and only then
    // can another reader see them.
    edit->SaveCurrentSet();

    TEPSPartnerRead saved;
    ASSERT_TRUE(saved.SetPartner(keyCode));
    EXPECT_EQ(saved.GetInBatch(), second);
    EXPECT_EQ(saved.GetDirIncoming(), "/srv/in");
    EXPECT_EQ(saved.GetDirOutgoing(), " /srv/out"); // a table field keeps no trailing blanks
    EXPECT_TRUE(saved.GetEnabled());
    EXPECT_FALSE(saved.HasFlag(TEPSPartnerRead::flagEbcDicIn));
    EXPECT_TRUE(saved.HasFlag(TEPSPartnerRead::flagEbcDicOut));
    const ParamLines params = saved.GetParams();
    EXPECT_EQ(params.Value("P1"), "/srv/out");
    EXPECT_EQ(params.Value("P3"), "user");
    EXPECT_FALSE(params.Find("P2").has_value());
    // The page was asked only for the first line of the notes, yet saving must not cut off the
    // second.
    EXPECT_THAT(saved.GetNotes(), ElementsAre("Call Mr. Berg first", "Portal, second try"));
    EXPECT_TRUE(saved.GetNotesShowFirstLine());
    const auto details = saved.GetPartnerDisplayDetails();
    ASSERT_EQ(details.size(), 5u);
    EXPECT_EQ(details[1].value, "Same name");
    EXPECT_EQ(details[2].value, "-");
}

TEST_F(EpsPages, TheNewPartnerWizardOffersEpsAndMakesADisabledPartner) {
    Settings().Set(kBaseIn, (Root() / "BaseIn").native());
    Settings().Set(kBaseOut, (Root() / "BaseOut").native());
    TfmNewAddressWizard wizard;
    wizard.resize(640, 520);
    // Replaces the modal loop: the callback walks through the pages itself and returns the result
    // that Execute() then judges.
    wizard.runModal = [&](TfmNewAddressWizard& w) {
        // isVisibleTo asks whether the button would be visible if the wizard were shown, so it
        // also works while the window is still hidden.
        EXPECT_TRUE(w.PageOf<PartnerMethodPage>(TfmNewAddressWizard::Page::method).MethodButton(4).isVisibleTo(&w));
        w.ChooseMethod(4);
        EXPECT_EQ(w.windowTitle().toStdString(), "Create new EPS partner");
        w.PageOf<PartnerNamePage>(TfmNewAddressWizard::Page::name).NameBox().setText(" Supplier portal ");
        w.NextClick();
        EXPECT_EQ(w.CurrentPage(), TfmNewAddressWizard::Page::directories);
        Screenshot(w, "eps_partner_wizard_folders");
        // The folders page is the last step for this method, so this click finishes the wizard.
        w.NextClick();
        return w.result();
    };
    ASSERT_TRUE(wizard.Execute());
    // Execute() only collects the entries. The partner record is made here, and the key codes of
    // the new partners come back.
    const std::vector<std::string> created = CreateWizardPartners(wizard.Result());
    ASSERT_EQ(created.size(), 1u);
    TEPSPartnerRead partner;
    ASSERT_TRUE(partner.SetPartner(created.front()));
    EXPECT_EQ(partner.GetName(), "Supplier portal");
    // The new partner starts switched off, and its incoming folder is taken from the base folder
    // set at the start of the test.
    EXPECT_FALSE(partner.GetEnabled());
    EXPECT_THAT(partner.GetDirIncoming(), testing::HasSubstr("BaseIn"));
}

} // namespace
} // namespace qx5::test
