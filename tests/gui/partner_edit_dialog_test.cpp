/*
 * Tests the partner edit dialog and its page registry: page order, problem messages and markers,
 * change notices between pages, and the remembered window size. Most tests fill the dialog with
 * ProbePage objects, each tied to a Script that the test owns. The test writes problems into the
 * script, the dialog asks the page for them, and the page writes the dialog's calls back into the
 * same script. Pages are added first, then a record is loaded if the case needs one, and then the
 * dialog is shown without blocking, so the test can click and check in turn.
 */
#include "as2/partners/as2_partner_db.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_edit/partner_edit_dialog.h"
#include "gui/partner_edit/partner_notes.h"
#include "gui/register_gui.h"
#include "gui/support/gui_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct SharedA : TPartnerSharedData {
    int seen = 0;
};
struct SharedB : TPartnerSharedData {};

/// A page whose problems the test sets, with one edit to focus and a log of what the dialog called.
class ProbePage final : public TfrPartnerEditPage {
public:
    // The two halves run in opposite directions: title, errors, warnings and errorHasControl are
    // set by the test, while calls and changesSeen are filled by the page.
    struct Script {
        std::string title;
        std::vector<std::string> errors, warnings;
        bool errorHasControl = true;
        std::vector<std::string> calls;
        std::vector<std::string> changesSeen;
    };

    // The script is kept by reference and must outlive the page. That is also why a test can
    // change the errors between two clicks. The edit is a child of the page, which deletes it.
    ProbePage(QWidget* owner, Script& script) : TfrPartnerEditPage(owner), script_(script), edit(new QLineEdit(this)) {}

    void BeforeShow() override { script_.calls.push_back("BeforeShow"); }
    void InitPage(bool isNew) override { script_.calls.push_back(isNew ? "InitPage(new)" : "InitPage"); }
    void LoadFromDB(TPartnerDB& partner) override {
        script_.calls.push_back("LoadFromDB");
        edit->setText(Q(partner.GetName()));
    }
    void SaveToDB(TPartnerDB& partner) override { partner.SetName(edit->text().toStdString()); }
    std::string TreeTitle() const override { return script_.title; }
    // Keeps first-line changes and ignores other kinds. The sender is not looked at, so an echo of
    // the page's own notice would show up here too.
    void OnChangeNotification(TfrPartnerEditPage&, const TPartnerChange& change) override {
        if (const auto* line = dynamic_cast<const TFirstLineChanged*>(&change))
            script_.changesSeen.push_back(line->firstLine);
    }
    // Reads the script anew on each call. Errors carry the edit as the control to focus unless
    // errorHasControl is off; warnings have no control.
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override {
        for (const std::string& error : script_.errors)
            errors.push_back({error, script_.errorHasControl ? edit : nullptr});
        for (const std::string& warning : script_.warnings)
            warnings.push_back({warning, nullptr});
    }
    // Lets a test send the notice as if the user had changed something on this page.
    void Announce(const std::string& line) { NotifyChanges(std::make_unique<TFirstLineChanged>(line)); }

    Script& script_;
    QLineEdit* edit;
};

class PartnerEditDialogTest : public GuiTest {
protected:
    // Gives each test an empty AS2 partner table, since a new fixture is built for each one.
    PartnerEditDialogTest() {
        RegisterPartnerEditPages(GetServices(), false);
        AS2PartnerDB::NewDatabase();
    }

    TPartnerEditPageClass Probe(ProbePage::Script& script) {
        // The lambda captures the caller's script, not a copy, so it stays valid after Probe
        // returns as long as that script lives. The page is created with its owner as parent,
        // which then deletes it.
        return {"ProbePage", [&script](QWidget* owner) -> TfrPartnerEditPage* { return new ProbePage(owner, script); }};
    }

    // Returns the record still open for writing after its first save, so a test can set more
    // fields and save again.
    std::unique_ptr<AS2PartnerDB> NewAS2(const std::string& name) {
        auto record = std::make_unique<AS2PartnerDB>(DBMode::Write);
        record->GetNewSet();
        record->SetName(name);
        record->SetAS2Identifier("PEER");
        record->SaveCurrentSet();
        return record;
    }

    static std::vector<std::string> Titles(const TfmPartnerEditDlg& dialog) {
        std::vector<std::string> titles;
        for (int i = 0; i < dialog.PageList().count(); ++i)
            titles.push_back(dialog.PageList().item(i)->text().toStdString());
        return titles;
    }

    // The cast is unchecked, so the index must belong to a page made by Probe and not, for
    // example, to the notes page.
    ProbePage& Page(TfmPartnerEditDlg& dialog, int index) { return static_cast<ProbePage&>(*dialog.Pages()[index]); }
};

TEST_F(PartnerEditDialogTest, PagesStandBySortOrderAndTheLaterOfEqualOnesFirst) {
    TPartnerEditPages registry;
    // The factory stays empty, because this test registers pages without creating them.
    const auto page = [](const char* name) { return TPartnerEditPageClass{name, {}}; };
    registry.RegisterEditPage(TPartnerType::ptSFTP, page("Main"), 0, TSharedDataClass::Of<SharedA>("SharedA"));
    registry.RegisterEditPage(TPartnerType::ptSFTP, page("Server"), 3);
    registry.RegisterEditPage(TPartnerType::ptSFTP, page("Notes"), 1);
    registry.RegisterEditPage(TPartnerType::ptSFTP, page("EDI"), 3, TSharedDataClass::Of<SharedA>("SharedA"));
    std::vector<std::string> names;
    for (const auto& registered : registry.GetRegisteredPages(TPartnerType::ptSFTP)->pages)
        names.push_back(registered.pageClass.className);
    // Sort order gives 0, 1, 3, 3. EDI and Server share 3, and EDI stands first because it was
    // registered later.
    EXPECT_THAT(names, ElementsAre("Main", "Notes", "EDI", "Server"));

    EXPECT_THROW(
        {
            try {
                // Main has already set SharedA for this type, so SharedB clashes. Server and Notes
                // named no class and were accepted, as was EDI with the same one.
                registry.RegisterEditPage(TPartnerType::ptSFTP, page("Other"), 5,
                                          TSharedDataClass::Of<SharedB>("SharedB"));
            } catch (const Exception& error) {
                EXPECT_STREQ(error.what(),
                             "SharedDataClass mismatch on page Other! New class: SharedB / Existing class: SharedA");
                // The inner catch checks the text and throws again, so that EXPECT_THROW still
                // sees the exception and its type.
                throw;
            }
        },
        Exception);
    // The refused page was not added: the four from before are still there.
    EXPECT_EQ(registry.GetRegisteredPages(TPartnerType::ptSFTP)->pages.size(), 4u);
    EXPECT_EQ(registry.GetRegisteredPages(TPartnerType::ptEPS), nullptr);
    EXPECT_EQ(registry.GetRegisteredSharedDataClass(TPartnerType::ptEPS), nullptr);
}

TEST_F(PartnerEditDialogTest, ATypeWithoutPagesShowsNothing) {
    // OFTP partners have their own form, so the dialog has no pages for them.
    const auto record = Partners().CreatePartnerInstance(partner_.keyCode, DBMode::Write);
    ASSERT_NE(record, nullptr);
    // No handler is queued for a modal dialog here, so both calls have to return on their own
    // without opening one.
    EXPECT_EQ(TfmPartnerEditDlg::ExecuteEdit(*record), 0);
    EXPECT_EQ(TfmPartnerEditDlg::ExecuteNew(TPartnerType::ptOFTP2), nullptr);
}

TEST_F(PartnerEditDialogTest, OkSelectsTheFirstPageWithErrorsAndFocusesItsControl) {
    ProbePage::Script first{.title = "First", .warnings = {"just a warning"}};
    ProbePage::Script second{.title = "Second", .errors = {"second is wrong"}};
    ProbePage::Script third{.title = "Third", .errors = {"third is wrong"}};
    const auto record = NewAS2("Werk AS2");
    TfmPartnerEditDlg dialog(TPartnerType::ptAS2, false);
    dialog.AddPages({Probe(first), Probe(second), Probe(third)});
    dialog.LoadFromDB(*record);
    dialog.show();
    EXPECT_THAT(Titles(dialog), ElementsAre("First", "Second", "Third"));
    // Loading an existing partner already checks the page shown, so its warning is there before
    // any click.
    EXPECT_THAT(dialog.ShownMessages(), ElementsAre("just a warning"));
    EXPECT_THAT(first.calls, ElementsAre("InitPage", "LoadFromDB")); // the first page shown gets no BeforeShow

    // OK checks all pages. First has just a warning, so the selection goes past it to Second at
    // index 1, although Third has an error as well.
    QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.SelectedPage(), dialog.Pages()[1]);
    EXPECT_THAT(dialog.ShownMessages(), ElementsAre("second is wrong"));
    // Warnings and errors both set a marker, which is why First has one too.
    EXPECT_TRUE(dialog.HasMarker(0) && dialog.HasMarker(1) && dialog.HasMarker(2));
    EXPECT_EQ(dialog.focusWidget(), Page(dialog, 1).edit);
    Screenshot(dialog, "partner_edit_errors");

    // An error without a control only selects its page; warnings alone let OK close the dialog.
    second.errors.clear();
    third.errorHasControl = false;
    QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.SelectedPage(), dialog.Pages()[2]);
    third.errors.clear();
    QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.HasMarker(0));
    // The last check cleared the marker of the repaired page, while First keeps its own for the
    // remaining warning.
    EXPECT_FALSE(dialog.HasMarker(1));
}

TEST_F(PartnerEditDialogTest, ANewPartnersPageShowsNoMessagesOnItsFirstVisit) {
    ProbePage::Script first{.title = "First", .errors = {"first"}};
    ProbePage::Script second{.title = "Second", .errors = {"second"}};
    TfmPartnerEditDlg dialog(TPartnerType::ptAS2, true);
    dialog.AddPages({Probe(first), Probe(second)});
    dialog.show();
    // The page has an error from the start, but a new partner's page does not show it before the
    // user has had a chance to fill it in.
    EXPECT_THAT(dialog.ShownMessages(), IsEmpty());
    EXPECT_THAT(first.calls, ElementsAre("InitPage(new)"));

    dialog.SelectPage(1);
    EXPECT_TRUE(dialog.HasMarker(0)); // leaving marks the page that has problems
    EXPECT_THAT(dialog.ShownMessages(), IsEmpty());
    EXPECT_THAT(second.calls, ElementsAre("InitPage(new)", "BeforeShow"));
    dialog.SelectPage(0);
    // The second visit to the same page shows what the first one held back.
    EXPECT_THAT(dialog.ShownMessages(), ElementsAre("first"));
}

TEST_F(PartnerEditDialogTest, NotesAnnounceTheirFirstLineOnlyInALoadedDialog) {
    const auto record = NewAS2("Notes AS2");
    record->SetNotes({"first line", "second line"});
    record->SetNotesShowFirstLine(true);
    record->SaveCurrentSet();

    ProbePage::Script probe{.title = "Main"};
    TfmPartnerEditDlg dialog(TPartnerType::ptAS2, false);
    dialog.AddPages({Probe(probe), TPartnerEditPageClass::Of<TfrPartnerNotes>("TfrPartnerNotes")});
    dialog.LoadFromDB(*record);
    auto& notes = static_cast<TfrPartnerNotes&>(*dialog.Pages()[1]);
    EXPECT_EQ(notes.Memo().toPlainText(), "first line\nsecond line");
    EXPECT_TRUE(notes.FirstLineBox().isChecked());
    EXPECT_THAT(probe.changesSeen, IsEmpty()); // loading announces nothing

    // Setting the text counts as an edit by the user, so the notes page sends its new first line
    // to the probe.
    notes.Memo().setPlainText("changed\nsecond line");
    EXPECT_THAT(probe.changesSeen, ElementsAre("changed"));
    Page(dialog, 0).Announce("from main");
    // The notice replaces the first line alone; "second line" stays.
    EXPECT_EQ(notes.Memo().toPlainText(), "from main\nsecond line");
    EXPECT_THAT(probe.changesSeen, ElementsAre("changed")); // the notes page's own rewrite is not echoed

    // SaveToDB just puts the pages' values into the record; SaveCurrentSet then stores them.
    // Reading through a second object shows that they reached the database.
    dialog.SaveToDB(*record);
    record->SaveCurrentSet();
    AS2PartnerDB reread;
    ASSERT_TRUE(reread.SetPartner(record->GetKeyCode()));
    EXPECT_THAT(reread.GetNotes(), ElementsAre("from main", "second line"));

    // This dialog gets no LoadFromDB, so the notice sent below must leave its notes empty.
    TfmPartnerEditDlg fresh(TPartnerType::ptAS2, true);
    ProbePage::Script other{.title = "Main"};
    fresh.AddPages({Probe(other), TPartnerEditPageClass::Of<TfrPartnerNotes>("TfrPartnerNotes")});
    static_cast<ProbePage&>(*fresh.Pages()[0]).Announce("ignored");
    EXPECT_TRUE(static_cast<TfrPartnerNotes&>(*fresh.Pages()[1]).Memo().toPlainText().isEmpty());
    Screenshot(dialog, "partner_edit_notes");
}

TEST_F(PartnerEditDialogTest, TheWindowReturnsWhereItWasClosedButInsideTheDesktop) {
    // The stored position lies outside the desktop on both axes: far below the bottom edge and 50
    // pixels left of it. The size is a usable one and should be kept.
    Settings().Write({{"GUI|Window|PartnerTop", 100000, TSettingMode::smUser},
                      {"GUI|Window|PartnerLeft", -50, TSettingMode::smUser},
                      {"GUI|Window|PartnerWidth", 700, TSettingMode::smUser},
                      {"GUI|Window|PartnerHeight", 500, TSettingMode::smUser},
                      {"GUI|Window|PartnerTreeWidth", 150, TSettingMode::smUser}});
    ProbePage::Script probe{.title = "Main"};
    {
        TfmPartnerEditDlg dialog(TPartnerType::ptAS2, true);
        dialog.AddPages({Probe(probe)});
        dialog.show();
        EXPECT_EQ(dialog.size(), QSize(700, 500));
        EXPECT_EQ(dialog.pos().x(), 0);
        // The window must fit with its full height of 500. On a desktop 1000 pixels high, its top
        // may be at 500 at most.
        EXPECT_LE(dialog.pos().y() + 500, QGuiApplication::primaryScreen()->availableGeometry().height());
        dialog.resize(720, 520);
        // Cancelling stores the window size as well, so the changed width of 720 is found in the
        // settings afterwards.
        dialog.reject();
    }
    EXPECT_EQ(Settings().GetUserDef("GUI|Window|PartnerWidth", 0), 720);

    PartnerEditPages().manualMode = true;
    // A width that differs from both 720 and 784 shows whether manual mode reads or overwrites the
    // setting.
    Settings().Write({{"GUI|Window|PartnerWidth", 650, TSettingMode::smUser}});
    TfmPartnerEditDlg manual(TPartnerType::ptAS2, true);
    manual.AddPages({Probe(probe)});
    manual.show();
    // In manual mode the dialog opens at 784 by 561 and ignores the stored 650. Closing it leaves
    // 650 in place, so the setting is neither used nor written.
    EXPECT_EQ(manual.size(), QSize(784, 561));
    manual.reject();
    EXPECT_EQ(Settings().GetUserDef("GUI|Window|PartnerWidth", 0), 650);
}

} // namespace
} // namespace qx5::test
