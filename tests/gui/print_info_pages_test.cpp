/*
 * Drives three EDI options pages (own identities, partner addresses, additional data) and reads
 * the results back from the settings or straight from the dBase files, so that a page showing the
 * right text but storing something else is caught. Questions are answered by scripted dialogs: an
 * answer is queued before the step that asks. The first page keeps its data in the settings, while
 * the other two need the archive's tables, which a test creates before it loads them. The last
 * test checks the reverse, that opening and saving alone leaves the compared files as they were.
 */
#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "common/support/scripted_dialogs.h"
#include "edi/messages/vda/vda_prefs.h"
#include "edi/support/edi_fixture.h"
#include "ediprocessing/message_archive.h"
#include "foundation/db/data_base.h"
#include "foundation/text.h"
#include "gui/edi_settings/own_identities_page.h"
#include "gui/edi_settings/print_data_pages.h"
#include "gui/support/gui_fixture.h"
#include "platform/files.h"
#include "support/files.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

class PrintInfoPagesTest : public EdiTest {
protected:
    // The application object has to exist before any widget is made. The scripted dialogs are
    // installed globally, so a question asked by a page reaches them and opens no window.
    PrintInfoPagesTest() {
        TestApplication();
        MyWin().SetBack(dialogs_);
        VDAPrf().Load();
    }
    // Takes the scripted dialogs out again, so the global window object doesn't keep using them
    // for later tests.
    ~PrintInfoPagesTest() override { MyWin().SetBack(nullptr); }

    // Asking the archive for its files creates those that don't exist yet. Without this call the
    // additional data page finds no table.
    static void MakeTables() { ASSERT_TRUE(TMessageArchive(DirMan().Decode("$DBASE$")).AllFilesAvailable()); }

    // Qt sends textEdited for user input only, not for setText, so the signal is sent by hand to
    // make the change look typed.
    static void Type(QLineEdit& edit, const QString& text) {
        edit.setText(text);
        Q_EMIT edit.textEdited(text);
    }

    static QLineEdit& EditOf(QWidget& page, const char* name) { return *page.findChild<QLineEdit*>(name); }

    static std::vector<std::string> Entries(const QComboBox& box) {
        std::vector<std::string> entries;
        for (int i = 0; i < box.count(); ++i)
            entries.push_back(box.itemText(i).toStdString());
        return entries;
    }

    static std::vector<std::string> Entries(const QListWidget& list) {
        std::vector<std::string> entries;
        for (int i = 0; i < list.count(); ++i)
            entries.push_back(list.item(i)->text().toStdString());
        return entries;
    }

    // Reads the table itself, in record order and as "code|name". The page's list is sorted by
    // code, so the two orders differ on purpose.
    static std::vector<std::string> Codes() {
        TDataBase table(DirMan().Locate("$DBASE$\\KdAdressen.dbf"), DBMode::Read);
        std::vector<std::string> codes;
        for (bool more = table.GetFirstSet(); more; more = table.GetNextSet())
            codes.push_back(ToUtf8(table.Field("KDNR").GetAsString()) + "|" +
                            ToUtf8(table.Field("RE_NAME1").GetAsString()));
        return codes;
    }

    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    // Answers for the name prompt, used from the front. Each AddIdentity that gets as far as
    // asking takes one, so a test must fill in enough of them beforehand; std::nullopt stands for
    // a cancelled prompt and "" for an empty name.
    std::vector<std::optional<std::string>> names_;
    TfrEDIOpt_CompInfo::AskName askName_ = [this](QWidget*) {
        auto name = names_.front();
        names_.erase(names_.begin());
        return name;
    };
};

TEST_F(PrintInfoPagesTest, OwnIdentitiesAreAddedEditedAndDeleted) {
    TfrEDIOpt_CompInfo page(askName_);
    page.LoadOptions();
    EXPECT_THAT(Entries(page.Identities()), ElementsAre("<default>"));
    EXPECT_FALSE(page.DeleteAction().isEnabled());

    // Unsaved edits of the default identity: Yes stores them and the new identity starts as a copy.
    Type(EditOf(page, "Edit_Name1"), "Acme Plant 1");
    // Two prompts follow each other in AddIdentity: first what to do with the unsaved edits, then
    // the new name.
    dialogs_->Answer(TModalResult::mrYes);
    names_ = {"Plant 2"};
    page.AddIdentity();
    // The default identity is stored under "EDI|Info", further ones under "EDI|Info1", "EDI|Info2"
    // and so on, with the name in "ID" and the number in "IDNum".
    EXPECT_EQ(Settings().GetGlobalDef("EDI|Info|Name1", std::string()), "Acme Plant 1");
    EXPECT_EQ(page.SelectedID(), 1);
    EXPECT_EQ(EditOf(page, "Edit_Name1").text(), "Acme Plant 1");
    EXPECT_TRUE(page.Modified()) << "the new identity reaches the file with the next save";
    EXPECT_TRUE(page.DeleteAction().isEnabled());
    Type(EditOf(page, "Edit_Fax"), "+49 30 1");
    page.SaveOptions();
    EXPECT_EQ(Settings().GetGlobalDef("EDI|Info1|ID", std::string()), "Plant 2");
    EXPECT_EQ(Settings().GetGlobalDef("EDI|Info1|IDNum", 0), 1);
    EXPECT_EQ(Settings().GetGlobalDef("EDI|Info1|Fax", std::string()), "+49 30 1");

    // No: the next identity starts empty.
    Type(EditOf(page, "Edit_Name2"), "dropped");
    dialogs_->Answer(TModalResult::mrNo);
    names_ = {"Plant 3"};
    page.AddIdentity();
    EXPECT_EQ(EditOf(page, "Edit_Name1").text(), "");
    page.SaveOptions();
    // "dropped" was typed into "Plant 2", so its section must still have no second name after the
    // save that adds "Plant 3".
    EXPECT_EQ(Settings().GetGlobalDef("EDI|Info1|Name2", std::string()), "");
    EXPECT_EQ(Settings().GetGlobalDef("EDI|Info2|IDNum", 0), 2);

    // Cancel keeps the identity and its edits on screen.
    Type(EditOf(page, "Edit_Str"), "Main Street 5");
    dialogs_->Answer(TModalResult::mrCancel);
    // The box is moved first and the choice passed on separately. After Cancel the page therefore
    // has to set the box back from 0 to 2 as well as keep its fields.
    page.Identities().setCurrentIndex(0);
    page.ChooseIdentity(0);
    EXPECT_EQ(page.SelectedID(), 2);
    EXPECT_EQ(page.Identities().currentIndex(), 2);
    EXPECT_EQ(EditOf(page, "Edit_Str").text(), "Main Street 5");
    page.SaveOptions();
    EXPECT_EQ(Settings().GetGlobalDef("EDI|Info2|Str", std::string()), "Main Street 5");
    EXPECT_EQ(Settings().GetGlobalDef("EDI|Info2|ID", std::string()), "Plant 3") << "ID stays";

    // Deleting the last identity falls back to the default; the next one takes the freed number. An empty name or a
    // cancelled one adds nothing.
    dialogs_->Answer(TModalResult::mrYes);
    page.DeleteIdentity();
    EXPECT_EQ(dialogs_->Texts().back(), "Permanently delete the selected identity \"Plant 3\"?");
    EXPECT_EQ(page.SelectedID(), 0);
    EXPECT_FALSE(Settings().ValueExists("EDI|Info2|ID"));
    // The first two calls use up the empty and the cancelled name, so the count stays at 2: the
    // default and "Plant 2". The third adds "Plant 4" at index 2 with number 2, free again since
    // "Plant 3" was deleted.
    names_ = {"", std::nullopt, "Plant 4"};
    page.AddIdentity();
    page.AddIdentity();
    EXPECT_EQ(VDAPrf().GetAdrCount(), 2);
    page.AddIdentity();
    EXPECT_EQ(VDAPrf().GetAdr(2).idNum, 2);
    page.SaveOptions();
    page.Identities().setCurrentIndex(0);
    page.ChooseIdentity(0);
    // For the default identity a refusal is shown instead of the question, and all three
    // identities remain.
    page.DeleteIdentity();
    EXPECT_EQ(dialogs_->Texts().back(), "The identity <default> cannot be deleted.");
    EXPECT_EQ(VDAPrf().GetAdrCount(), 3);

    page.resize(560, 480);
    page.Identities().setCurrentIndex(1);
    page.ChooseIdentity(1);
    SaveScreenshot(page, "edi_settings_own_addresses");
}

TEST_F(PrintInfoPagesTest, PartnerAddressesAreListedSavedTrimmedAndDeleted) {
    MakeTables();
    TfrEDIPrintAddresses page;
    page.LoadOptions();
    EXPECT_EQ(page.List().count(), 0);
    EXPECT_TRUE(page.EditArea().isHidden());
    EXPECT_FALSE(page.DeleteAction().isEnabled());

    // Makes one entry from start to save. A new one can't be begun until SaveOptions has stored
    // the current one, so the calls can't overlap.
    const auto add = [&](const char* code, const char* name) {
        page.AddNewEntry();
        EXPECT_FALSE(page.EditArea().isHidden());
        EXPECT_FALSE(page.NewAction().isEnabled()) << "while the new entry is made";
        Type(page.Edit("KDNR"), code);
        Type(page.Edit("RE_NAME1"), name);
        page.SaveOptions();
    };
    // Blanks around code and name are cut off before storing. "K200" is added first to make the
    // orders differ: the list shows it second, while the table keeps it as the first record.
    add("  K200 ", " Beta Motors  ");
    add("K100", "Alpha Parts");
    add("K300", "Gamma Steel");
    EXPECT_THAT(Entries(page.List()), ElementsAre("K100", "K200", "K300"));
    EXPECT_EQ(page.List().currentItem()->text(), "K300") << "the saved entry is selected";
    EXPECT_TRUE(page.NewAction().isEnabled());
    EXPECT_THAT(Codes(), ElementsAre("K200|Beta Motors", "K100|Alpha Parts", "K300|Gamma Steel"));

    // Leaving an edited entry asks; Cancel keeps it and its edits.
    page.List().setCurrentRow(1);
    Type(page.Edit("RE_NAME1"), "Beta Motors GmbH");
    dialogs_->Answer(TModalResult::mrCancel);
    page.List().setCurrentRow(0);
    EXPECT_EQ(page.List().currentItem()->text(), "K200");
    EXPECT_EQ(page.Edit("RE_NAME1").text(), "Beta Motors GmbH");
    dialogs_->Answer(TModalResult::mrYes);
    page.List().setCurrentRow(0);
    EXPECT_EQ(page.Edit("RE_NAME1").text(), "Alpha Parts");
    EXPECT_THAT(Codes(), ElementsAre("K200|Beta Motors GmbH", "K100|Alpha Parts", "K300|Gamma Steel"));

    page.resize(720, 560);
    SaveScreenshot(page, "edi_settings_partner_addresses");

    // Deleting the last entry selects the one before it.
    page.List().setCurrentRow(2);
    dialogs_->Answer(TModalResult::mrYes);
    page.DeleteSelected();
    EXPECT_THAT(Entries(page.List()), ElementsAre("K100", "K200"));
    EXPECT_EQ(page.List().currentItem()->text(), "K200");
    EXPECT_EQ(page.Edit("RE_NAME1").text(), "Beta Motors GmbH");
    EXPECT_THAT(Codes(), ElementsAre("K200|Beta Motors GmbH", "K100|Alpha Parts"));
}

TEST_F(PrintInfoPagesTest, AdditionalDataOffersThePresentTablesAndWritesEachCell) {
    {
        // No table exists yet, and the page has to load with nothing to offer. The block ends its
        // life before the tables are made.
        TfrAdditionalDBs none;
        none.LoadOptions();
        EXPECT_EQ(none.Tables().count(), 0);
        EXPECT_EQ(none.Grid().columnCount(), 0);
    }
    MakeTables();
    // One table is removed again to show that only those with a file are offered; the others keep
    // their order.
    ASSERT_TRUE(DeleteFile(DirMan().Locate("$DBASE$\\Lagerort.dbf")));
    TfrAdditionalDBs page;
    page.LoadOptions();
    EXPECT_THAT(Entries(page.Tables()),
                ElementsAre("Article code (customer)", "Unloading point (customer)", "Carrier", "Packing aid"));
    page.Tables().setCurrentIndex(3);
    ASSERT_EQ(page.Grid().columnCount(), 2);
    EXPECT_EQ(page.Grid().horizontalHeaderItem(0)->text(), "Packing aid code");
    EXPECT_EQ(page.Grid().horizontalHeaderItem(1)->text(), "Packing aid weight (kg)");
    ASSERT_EQ(page.Grid().rowCount(), 1) << "the row for a new record";
    // There is no SaveOptions in this test: a changed cell goes to the table at once. Filling the
    // row for a new record turns it into a real one, and another empty row appears below it.
    page.Grid().setItem(0, 0, new QTableWidgetItem("PAL-EUR"));
    page.Grid().setItem(0, 1, new QTableWidgetItem("25.5"));
    EXPECT_EQ(page.Grid().rowCount(), 2);
    {
        // Both cells must have landed in one record, so a second one may not follow. The block
        // closes the table before the grid changes it again.
        TDataBase table(DirMan().Locate("$DBASE$\\Packmittel.dbf"), DBMode::Read);
        ASSERT_TRUE(table.GetFirstSet());
        EXPECT_EQ(ToUtf8(table.Field("PACKNR").GetAsString()), "PAL-EUR");
        // The weight may be padded to the field's width, so it is trimmed before comparing.
        EXPECT_EQ(ToUtf8(Trim(table.Field("PACKKG").GetAsString())), "25.5");
        EXPECT_FALSE(table.GetNextSet());
    }
    page.Grid().item(0, 0)->setText("GB-1");
    page.resize(640, 420);
    SaveScreenshot(page, "edi_settings_additional_data");
    // A second page reads the tables afresh, which shows that the changed code reached the file
    // and not just the first grid.
    TfrAdditionalDBs again;
    again.LoadOptions();
    again.Tables().setCurrentIndex(3);
    EXPECT_EQ(again.Grid().item(0, 0)->text(), "GB-1");
}

TEST_F(PrintInfoPagesTest, OpeningAndSavingWithoutAnEditChangesNoFile) {
    MakeTables();
    // Number 4 in section "Info1" is deliberately out of step: saving that numbered the identities
    // anew would change the file. The preferences are loaded again because the fixture read them
    // before these values existed.
    Settings().Write({{"EDI|Info|Name1", "Acme"}, {"EDI|Info1|ID", "Plant 2"}, {"EDI|Info1|IDNum", 4}});
    VDAPrf().Load();
    {
        // Adds one address, so the page later opens on a real record and has something it could
        // wrongly rewrite.
        TfrEDIPrintAddresses addresses;
        addresses.LoadOptions();
        addresses.AddNewEntry();
        Type(addresses.Edit("KDNR"), "K1");
        addresses.SaveOptions();
    }
    const Path prefs = DirMan().Decode(kEdiIniFile);
    const Path table = DirMan().Locate("$DBASE$\\KdAdressen.dbf");
    // Both files are read after all setup is done, so any difference found later comes from the
    // loop.
    const std::string before = Slurp(prefs);
    const std::string tableBefore = Slurp(table);
    TfrEDIOpt_CompInfo identities(askName_);
    TfrEDIPrintAddresses addresses;
    TfrAdditionalDBs data;
    // The list's type is spelled out because three different pointer types can't be deduced to
    // one.
    for (OptionPage* page : std::initializer_list<OptionPage*>{&identities, &addresses, &data}) {
        page->LoadOptions();
        EXPECT_FALSE(page->Modified());
        // Saving is called even though nothing is modified, and the contents are compared whole,
        // so even a rewrite with equal values in another layout would show.
        page->SaveOptions();
    }
    EXPECT_EQ(Slurp(prefs), before);
    EXPECT_EQ(Slurp(table), tableBefore);
}

} // namespace
} // namespace qx5::test
