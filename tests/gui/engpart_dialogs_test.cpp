/*
 * Drives the partner, base data, first setup, contact choice and partner menu dialogs through
 * their named controls, then checks what the screen shows and what is read back from disk. The
 * fixture writes an own profile and a partner profile before a test body runs; a test may
 * overwrite either one before it opens a dialog. A modal dialog blocks its caller, so the steps to
 * perform on it are queued with WhenOpen first, and the blocking Show or Select call comes after.
 * Steps inside a dialog that open a second one queue another zero timer in the same way. Control
 * names, page indexes and row numbers are used literally, so renaming controls or reordering pages
 * breaks these tests.
 */
#include "common/support/scripted_dialogs.h"
#include "engdat/engpart/engpart_edit.h"
#include "gui/engpart/engpart_dlg2.h"
#include "gui/engpart/engpart_dlg_partner.h"
#include "gui/engpart/engpart_dlg_stamm.h"
#include "gui/engpart/engpart_select_anspr.h"
#include "gui/engpart/partner_menu_dlg.h"
#include "gui/partner_widgets/list_dialogs.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/toolkit_language.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "support/locations.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using namespace engpart;
using ::testing::ElementsAre;

/// Two companies (the second with three locations), three formats, a CAD system, a department whose receiver
/// prefers formats 3, 2, 1, and a contact for two plants: as an operator keeps a partner that sent version 3 sheets.
Empfaenger PartnerProfile() {
    // Drops the companies the profile starts with, so that North is company 1 and South company 2.
    // The plant references below and the expectations in the tests count from there.
    Empfaenger profile;
    profile.firmen.clear();
    AddCompany(profile, "North");
    AddCompany(profile, "South");
    AddSite(profile.firmen[1], "South-B");
    AddSite(profile.firmen[1], "South-C");
    // Ort is stored in the ANSI encoding, while the dialog shows the decoded text. The partner
    // test compares both forms: "Köln" in the field and ToAnsi("Köln") in the file.
    profile.firmen[0].werke[0].Ort = ToAnsi("Köln");
    profile.firmen[0].werke[0].Firma = "North Body Works";
    // These four ENGDAT values differ from the ones the ENGDAT page test sets (1, "3", 2 and
    // "12000"), so that test cannot pass merely because North kept its old settings.
    profile.firmen[0].werke[0].CodeEngDatCodiert = 2;
    profile.firmen[0].werke[0].VerEngDat = "2";
    profile.firmen[0].werke[0].Forwarding = 3;
    profile.firmen[0].werke[0].EngDatName = "BODY1";
    for (const char* name : {"STEP", "IGES", "CATIA"})
        profile.formats[*AddFormat(profile)].ExchForm = name;
    profile.cadSystems[*AddCADSystem(profile)].CADSys = "CATIA";
    // References count from 1, as the formats do: 3 means CATIA, the third format added above.
    // Removing an earlier format has to lower this number.
    SetFormatRefs(profile.cadSystems[0], {3});
    // The reference points into the department list, so no further department may be added while
    // it is in use.
    ZielAbteilung& department = profile.departments[*AddDepartment(profile)];
    department.AbtBez = "Body in white";
    department.names[0].Name = "Anna Berg";
    SetFormatRefs(department.names[0], {3, 2, 1});
    Ansprech3& contact = profile.contacts[*AddContact(profile)];
    contact.Anspr = "Jan Lind";
    contact.Funkt[0] = "Partner data";
    // The count is kept beside the Funkt array and has to be set by hand to match the entries
    // filled in.
    contact.numFunkt = 1;
    // The pairs are company and site, both from 1: South, South-C, then North. The order matters,
    // because the contact's location list shows it unchanged.
    SetContactPlants(contact, {{2, 1}, {2, 3}, {1, 1}});
    profile.header.EngVersion = 3;
    return profile;
}

// gtest constructs a new fixture for each test, so edits saved by one test are overwritten before
// the next one starts.
class EngpartDialogsTest : public CoreTest {
protected:
    EngpartDialogsTest() {
        // Qt needs its application object before any widget is constructed, and the test bodies
        // create dialogs as local variables.
        TestApplication();
        Absender own = Absender::Create();
        own.firmen[0].Bez = "Own";
        own.SaveToFile(OwnProfilePath());
        Empfaenger partner = PartnerProfile();
        partner.SaveToFile(PartnerFile());
    }

    static Path PartnerFile() { return PartnerProfilePath("P1"); }
    // Compares raw bytes rather than loaded records, so a cancelled dialog that rewrote the file
    // in a different form would also be noticed.
    static Bytes Stored(const Path& file) { return ReadFile(file); }
    // Reads into a new object from disk, so the expectations see what was really saved and not
    // what a dialog still holds in memory.
    static Empfaenger LoadPartner() {
        Empfaenger partner;
        partner.LoadFromFile(PartnerFile());
        return partner;
    }

    /// Acts on the dialog once its modal loop runs; `act` ends by accepting or rejecting it.
    template <typename Dialog>
    static void WhenOpen(std::function<void(Dialog&)> act) {
        // The zero timer cannot fire until an event loop runs, which here is the dialog's own
        // modal loop. The lambda takes over `act` because it runs after WhenOpen has returned.
        QTimer::singleShot(0, [act = std::move(act)] {
            // Qt returns the innermost modal window. A different dialog on top, such as an
            // unexpected message, makes the cast yield null and the expectation fail.
            auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
            if (dialog->isVisible())
                dialog->reject(); // a failed expectation must not leave the test waiting
        });
    }

    // Searches all descendants by object name, so a control is found on whichever page it lies. A
    // missing name throws instead of returning null, which lets callers use the reference
    // directly; the parent still owns the control.
    template <typename T>
    static T& Child(QWidget& parent, const char* name) {
        T* child = parent.findChild<T*>(name);
        if (!child)
            throw std::runtime_error(std::string("no control ") + name);
        return *child;
    }

    // Returns the texts from top to bottom, so that ElementsAre checks order as well as content.
    static std::vector<std::string> Lines(const QListWidget& list) {
        std::vector<std::string> lines;
        for (int row = 0; row < list.count(); ++row)
            lines.push_back(list.item(row)->text().toStdString());
        return lines;
    }

    // Sends key events as a user would, so the dialog reacts while the text is being typed, which
    // setText would not fully reproduce. Selecting everything first makes the new text replace the
    // old; other kinds of field receive it at the cursor.
    static void Type(QWidget& field, const QString& text) {
        field.setFocus();
        if (auto* edit = dynamic_cast<QLineEdit*>(&field))
            edit->selectAll();
        QTest::keyClicks(&field, text);
    }

    /// Each page of the dialog into the screenshot folder, when there is one.
    static void Screenshots(QTabWidget& pages, QWidget& dialog, const std::string& prefix) {
        for (int page = 0; page < pages.count(); ++page) {
            pages.setCurrentIndex(page);
            SaveScreenshot(dialog, prefix + "_" + std::to_string(page));
        }
        // Goes back to the first page, so the steps that follow start from a known place.
        pages.setCurrentIndex(0);
    }
};

// Opens the same dialog object twice: first to change things and cancel, then to edit and save.
// The second run also shows that the additions from the cancelled one are gone, since the
// department list again has its single line.
TEST_F(EngpartDialogsTest, APartnerProfileOpensAsStoredAndSavesItsEditsAndCancelLeavesTheFile) {
    const Bytes before = Stored(PartnerFile());
    TEngpartDlgPartner dialog;
    WhenOpen<TEngpartDlgPartner>([](TEngpartDlgPartner& shown) {
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListWerke")), ElementsAre("North", "South"));
        EXPECT_EQ(Child<QLineEdit>(shown, "EditAbsOrt").text(), "Köln");
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListBoxAbt")), ElementsAre("Body in white - Anna Berg"));
        // The receiver's formats appear in order of preference, 3, 2, 1, and not in order of
        // number.
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListBoxEmpfForm")),
                    ElementsAre(" 3 - CATIA", " 2 - IGES", " 1 - STEP"));
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListAbsStandorte")), ElementsAre("South", "South-C", "North"));
        // Additions and removals change the profile in memory only.
        Child<QPushButton>(shown, "ButtonNeuAnspr").click();
        Child<QPushButton>(shown, "ButtonNeuFormat").click();
        Child<QListWidget>(shown, "ListCADSys").setCurrentRow(0);
        shown.reject();
    });
    EXPECT_FALSE(dialog.ShowEngpartPartner(PartnerFile()));
    EXPECT_EQ(Stored(PartnerFile()), before);

    WhenOpen<TEngpartDlgPartner>([](TEngpartDlgPartner& shown) {
        shown.resize(760, 560);
        Screenshots(shown.Pages(), shown, "engpart_partner");
        // The target page is made current before typing, because Qt defers focus for a field that
        // is hidden.
        shown.Pages().setCurrentIndex(3);
        Type(Child<QLineEdit>(shown, "EditExchForm"), "STEP AP214");
        EXPECT_EQ(Child<QListWidget>(shown, "ListExchForm").item(0)->text(), "STEP AP214")
            << "the line follows the name";
        shown.Pages().setCurrentIndex(5);
        Type(Child<QLineEdit>(shown, "EditFachAbt"), "Press shop");
        // The line joins the department with its receiver, so each of the two edits must refresh
        // its own half and leave the other alone.
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListBoxAbt")), ElementsAre("Press shop - Anna Berg"));
        Type(Child<QLineEdit>(shown, "EditEndName"), "Eva Holm");
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListBoxAbt")), ElementsAre("Press shop - Eva Holm"));
        // The company list steers the address fields even while another page is in front. Row 1 is
        // South, so the street has to end up in firmen[1] and not in North.
        Child<QListWidget>(shown, "ListWerke").setCurrentRow(1);
        Type(Child<QLineEdit>(shown, "EditAbsStr"), "Werkstr. 9");
        Child<QPushButton>(shown, "OKBtn").click();
    });
    EXPECT_TRUE(dialog.ShowEngpartPartner(PartnerFile()));
    const Empfaenger saved = LoadPartner();
    EXPECT_EQ(saved.formats[0].ExchForm, "STEP AP214");
    EXPECT_EQ(saved.departments[0].AbtBez, "Press shop");
    EXPECT_EQ(saved.departments[0].names[0].Name, "Eva Holm");
    EXPECT_EQ(saved.firmen[1].werke[0].Str, "Werkstr. 9");
    EXPECT_EQ(saved.firmen[0].werke[0].Ort, ToAnsi("Köln"));
    // Version 3 was stored and nobody changed it, so saving must not alter it.
    EXPECT_EQ(saved.header.EngVersion, 3);
}

// Format and plant references are positions, so a removal has to drop the references to the
// removed entry and lower those behind it, both on screen and in the saved file.
TEST_F(EngpartDialogsTest, RemovingAFormatOrASiteRenumbersWhatTheScreenShows) {
    TEngpartDlgPartner dialog;
    WhenOpen<TEngpartDlgPartner>([this](TEngpartDlgPartner& shown) {
        // Row 1 is IGES, format 2. Without it CATIA moves from 3 to 2, so the receiver's 3, 2, 1
        // becomes 2, 1 and the CAD system's 3 becomes 2.
        Child<QListWidget>(shown, "ListExchForm").setCurrentRow(1);
        Child<QPushButton>(shown, "ButtonRemoveFormat").click();
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListBoxEmpfForm")), ElementsAre(" 2 - CATIA", " 1 - STEP"));
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListCADFormat")), ElementsAre(" 2 - CATIA"));

        Child<QListWidget>(shown, "ListWerke").setCurrentRow(1);
        // The reply has to be in place before the click, because the question is asked and
        // answered while click() runs.
        Dialogs().Answer(TModalResult::mrNo);
        Child<QPushButton>(shown, "ButtonStandortDelete").click();
        EXPECT_EQ(Child<QListWidget>(shown, "ListStandort").count(), 3) << "No keeps the site";
        Dialogs().Answer(TModalResult::mrYes);
        Child<QPushButton>(shown, "ButtonStandortDelete").click();
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListStandort")), ElementsAre("South-B", "South-C"));
        // The contact named South, South-C and North. The deleted site South disappears from its
        // list and the other two keep their order.
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListAbsStandorte")), ElementsAre("South-C", "North"));
        Child<QPushButton>(shown, "OKBtn").click();
    });
    ASSERT_TRUE(dialog.ShowEngpartPartner(PartnerFile()));
    // The question appears twice, once for the refused deletion and once for the confirmed one.
    EXPECT_THAT(Dialogs().Texts(), ElementsAre("Delete plant / site?", "Delete plant / site?"));
    const Empfaenger saved = LoadPartner();
    EXPECT_THAT(FormatRefs(saved.departments[0].names[0]), ElementsAre(2, 1));
    // Of {2,1}, {2,3} and {1,1} the first is dropped, the second becomes {2,2} because South-C
    // moved up one place, and the third is in another company and stays.
    EXPECT_THAT(ContactPlants(saved.contacts[0]), ElementsAre(PlantRef{2, 2}, PlantRef{1, 1}));
    ASSERT_EQ(saved.firmen[1].werke.size(), 2u);
    // The stored number is renewed too: South-C was site 3 and is now 2, in line with its
    // position.
    EXPECT_EQ(saved.firmen[1].werke[1].nummer, 2);
}

// Records added in this session have to be usable on other pages before anything is saved.
TEST_F(EngpartDialogsTest, ANewFormatAndANewReceiverCanBeUsedAtOnceOnTheDepartmentsPage) {
    TEngpartDlgPartner dialog;
    WhenOpen<TEngpartDlgPartner>([](TEngpartDlgPartner& shown) {
        shown.Pages().setCurrentIndex(3);
        Child<QPushButton>(shown, "ButtonNeuFormat").click();
        Type(Child<QLineEdit>(shown, "EditExchForm"), "JT");
        shown.Pages().setCurrentIndex(5);
        Child<QPushButton>(shown, "ButtonNeuAbt").click();
        EXPECT_TRUE(Child<QLineEdit>(shown, "EditEndStandort").isEnabled()) << "the new receiver's plant";
        Child<QListWidget>(shown, "ListBoxAbt").setCurrentRow(0);
        EXPECT_TRUE(Child<QLineEdit>(shown, "EditEndStandort").isEnabled()) << "another department's receiver";
        // Queued before the click, because ButtonEditForm opens the mover modally and click() does
        // not return until it has closed. The timer then fires in the mover's own loop.
        QTimer::singleShot(0, [] {
            auto* mover = dynamic_cast<TListMover*>(QApplication::activeModalWidget());
            ASSERT_NE(mover, nullptr);
            // The receiver already uses formats 1 to 3, so the source side offers just the new
            // one.
            EXPECT_THAT(Lines(mover->ListBoxSource()), ElementsAre(" 4 - JT")) << "the typed name, not an empty one";
            for (QPushButton* button : mover->findChildren<QPushButton*>())
                if (button->text() == ">>")
                    button->click();
            mover->accept();
        });
        Child<QPushButton>(shown, "ButtonEditForm").click();
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListBoxEmpfForm")),
                    ElementsAre(" 3 - CATIA", " 2 - IGES", " 1 - STEP", " 4 - JT"));
        Child<QPushButton>(shown, "OKBtn").click();
    });
    ASSERT_TRUE(dialog.ShowEngpartPartner(PartnerFile()));
    // The moved format goes to the end, as the least preferred: 3, 2, 1 becomes 3, 2, 1, 4.
    EXPECT_THAT(FormatRefs(LoadPartner().departments[0].names[0]), ElementsAre(3, 2, 1, 4));
}

// Follows a plant reference through its whole life: a company is added, a receiver is pointed at
// it, and then a company before it is deleted.
TEST_F(EngpartDialogsTest, ANewCompanyIsNamedAtOnceAndAReceiverCanBeSentThere) {
    TEngpartDlgPartner dialog;
    WhenOpen<TEngpartDlgPartner>([this](TEngpartDlgPartner& shown) {
        QTimer::singleShot(0, [] {
            auto* ask = dynamic_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(ask, nullptr);
            EXPECT_EQ(ask->textValue(), "Plant");
            ask->setTextValue("East");
            ask->accept();
        });
        Child<QPushButton>(shown, "ButtonWerkNeu").click();
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListWerke")), ElementsAre("North", "South", "East"));
        // A new company comes with one site that carries the same name, which gives the picker
        // below something to offer.
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListStandort")), ElementsAre("East"));

        shown.Pages().setCurrentIndex(5);
        QTimer::singleShot(0, [] {
            auto* pick = dynamic_cast<TfmSelectFromList*>(QApplication::activeModalWidget());
            ASSERT_NE(pick, nullptr);
            // The picker flattens the sites of all companies into one list. Row 4 is therefore
            // company 3, site 1, and a row has to be translated back into such a pair.
            EXPECT_THAT(Lines(pick->List()), ElementsAre("North", "South", "South-B", "South-C", "East"));
            pick->List().setCurrentRow(4);
            pick->accept();
        });
        Child<QToolButton>(shown, "ButtonEndStandort").click();
        EXPECT_EQ(Child<QLineEdit>(shown, "EditEndStandort").text(), "East");

        Child<QListWidget>(shown, "ListWerke").setCurrentRow(0);
        Dialogs().Answer(TModalResult::mrYes);
        Child<QPushButton>(shown, "ButtonWerkDelete").click();
        EXPECT_THAT(Lines(Child<QListWidget>(shown, "ListWerke")), ElementsAre("South", "East"));
        EXPECT_EQ(Child<QLineEdit>(shown, "EditEndStandort").text(), "East") << "the receiver follows its plant";
        Child<QPushButton>(shown, "OKBtn").click();
    });
    ASSERT_TRUE(dialog.ShowEngpartPartner(PartnerFile()));
    EXPECT_THAT(Dialogs().Texts(), ElementsAre("Delete Company / Plant?"));
    const Empfaenger saved = LoadPartner();
    ASSERT_EQ(saved.firmen.size(), 2u);
    EXPECT_EQ(saved.firmen[1].Bez, "East");
    EXPECT_EQ(saved.firmen[1].werke[0].Bez, "East");
    // East was company 3 when it was picked. Deleting North made it company 2, so the saved
    // reference is {2,1}.
    EXPECT_EQ(PlantRef(saved.departments[0].names[0].refFirma, saved.departments[0].names[0].refWerk),
              (PlantRef{2, 1}));
    // {2,1} and {2,3} move down to company 1, while {1,1} pointed at North and is removed.
    EXPECT_THAT(ContactPlants(saved.contacts[0]), ElementsAre(PlantRef{1, 1}, PlantRef{1, 3})) << "North's went";
}

TEST_F(EngpartDialogsTest, NoListGrowsPastNinetyNineAtAnyAddition) {
    Empfaenger partner = PartnerProfile();
    // Fills the lists to 98 records, one below the limit, so a single click on each button reaches
    // 99.
    while (partner.contacts.size() < kMaxRecords - 1)
        AddContact(partner);
    while (partner.formats.size() < kMaxRecords - 1)
        AddFormat(partner);
    while (partner.departments.size() < kMaxRecords - 1)
        AddDepartment(partner);
    partner.SaveToFile(PartnerFile());

    TEngpartDlgPartner dialog;
    WhenOpen<TEngpartDlgPartner>([](TEngpartDlgPartner& shown) {
        for (const char* name : {"ButtonNeuAnspr", "ButtonNeuFormat", "ButtonNeuAbt"}) {
            SCOPED_TRACE(name);
            auto& add = Child<QPushButton>(shown, name);
            ASSERT_TRUE(add.isEnabled());
            add.click();
            EXPECT_FALSE(add.isEnabled()) << "the 99th is the last";
        }
        // The added format becomes the current line and shows a placeholder until it is given a
        // name.
        EXPECT_EQ(Child<QListWidget>(shown, "ListExchForm").currentItem()->text(), "<New file format>");
        Child<QPushButton>(shown, "OKBtn").click();
    });
    ASSERT_TRUE(dialog.ShowEngpartPartner(PartnerFile()));
    const Empfaenger saved = LoadPartner();
    EXPECT_EQ(saved.contacts.size(), kMaxRecords);
    EXPECT_EQ(saved.formats.size(), kMaxRecords);
    EXPECT_EQ(saved.formats.back().Nummer, 99);
    EXPECT_EQ(saved.departments.size(), kMaxRecords);
}

// The choice is an index and the stored version is that index plus 2: 0 stands for version 2 and 1
// for version 3.
TEST_F(EngpartDialogsTest, AProfileWithoutSheetVersionShowsVersion3AndVersion2ShutsWhatItCannotCarry) {
    Empfaenger partner = PartnerProfile();
    partner.header.EngVersion = 0;
    partner.SaveToFile(PartnerFile());
    TEngpartDlgPartner dialog;
    WhenOpen<TEngpartDlgPartner>([](TEngpartDlgPartner& shown) {
        EXPECT_EQ(shown.VersionChoice(), 1);
        const char* version3Only[] = {"ButtonWerkNeu", "ButtonStandortNeu", "ButtonWerkDelete", "ButtonChgStandorte",
                                      "ButtonChgCADFormat"};
        for (const char* name : version3Only)
            EXPECT_TRUE(Child<QPushButton>(shown, name).isEnabled()) << name;
        shown.SetVersionChoice(0);
        for (const char* name : version3Only)
            EXPECT_FALSE(Child<QPushButton>(shown, name).isEnabled()) << name;
        for (const char* name : {"EditWerkBez", "EditAbsTelNr2", "EditAbsSMS", "EditEndStandort"})
            EXPECT_FALSE(Child<QLineEdit>(shown, name).isEnabled()) << name;
        EXPECT_FALSE(Child<QListWidget>(shown, "ListCADFormat").isEnabled());
        // Goes back to version 3 before OK, which also leads to the value checked after saving.
        shown.SetVersionChoice(1);
        Child<QPushButton>(shown, "OKBtn").click();
    });
    ASSERT_TRUE(dialog.ShowEngpartPartner(PartnerFile()));
    EXPECT_EQ(LoadPartner().header.EngVersion, 3) << "a valid version, not 0 + 2";
}

// The page edits one set of ENGDAT values, and ButtonEngDatAlle copies it to all sites of all
// companies.
TEST_F(EngpartDialogsTest, TheEngdatPageSetsEveryLocationAndPadsAnEditedFileId) {
    TEngpartDlgPartner dialog;
    WhenOpen<TEngpartDlgPartner>([](TEngpartDlgPartner& shown) {
        shown.Pages().setCurrentIndex(7);
        auto& fileId = Child<QLineEdit>(shown, "EditDataKey");
        Child<QRadioButton>(shown, "rbtnENGDATVirtualName").setChecked(true);
        EXPECT_FALSE(fileId.isEnabled());
        Child<QRadioButton>(shown, "rbtnENGDATHeaderAddress").setChecked(true);
        EXPECT_TRUE(fileId.isEnabled());
        Type(fileId, "12");
        // Return ends the edit, and that is when the padding happens: "12" is filled with zeros on
        // the right up to five characters.
        QTest::keyClick(&fileId, Qt::Key_Return);
        EXPECT_EQ(fileId.text(), "12000");
        // The buttons are picked by position within their group. Here the second one is stored as
        // code 1; in the version group the third one is stored as "3".
        Child<QGroupBox>(shown, "RadioFont").findChildren<QRadioButton*>()[1]->setChecked(true);
        Child<QGroupBox>(shown, "rgEngVersion").findChildren<QRadioButton*>()[2]->setChecked(true);
        Child<QPushButton>(shown, "ButtonEngDatAlle").click();
        Child<QPushButton>(shown, "OKBtn").click();
    });
    ASSERT_TRUE(dialog.ShowEngpartPartner(PartnerFile()));
    // Binding the loop to the member firmen keeps the temporary profile alive until the loop ends.
    // A function returning a reference into that temporary would not do so before C++23.
    for (const Firma3& company : LoadPartner().firmen)
        for (const Anschrift3& site : company.werke) {
            SCOPED_TRACE(site.Bez);
            EXPECT_EQ(site.Forwarding, 2);
            EXPECT_EQ(site.CodeEngDatCodiert, 1);
            EXPECT_EQ(site.VerEngDat, "3");
            EXPECT_EQ(site.EngDatName, "12000");
        }
}

// The partner profile keeps a record for each own company and, inside it, one for each own
// location. The own profile therefore has to be saved with its second company and site before the
// dialog opens.
TEST_F(EngpartDialogsTest, TheOwnSettingsFollowTheChosenOwnCompanyAndLocation) {
    Absender own = Absender::Create();
    own.firmen[0].Bez = "Own";
    AddSite(own.firmen[0], "Own-2");
    AddCompany(own, "Second");
    own.SaveToFile(OwnProfilePath());
    TEngpartDlgPartner dialog;
    WhenOpen<TEngpartDlgPartner>([](TEngpartDlgPartner& shown) {
        shown.Pages().setCurrentIndex(6);
        EXPECT_EQ(Child<QComboBox>(shown, "ComboOwnPlant").count(), 2);
        Type(Child<QLineEdit>(shown, "EditOwnIDPlant"), "SUP-1");
        Child<QListWidget>(shown, "ListOwnLocation").setCurrentRow(1);
        Type(Child<QLineEdit>(shown, "EditOwnID"), "LOC-2");
        Child<QComboBox>(shown, "ComboCompression").setCurrentIndex(0);
        // Switching to the second company must keep what was typed for the first and show the
        // second one's own ID, not carry SUP-1 over.
        Child<QComboBox>(shown, "ComboOwnPlant").setCurrentIndex(1);
        EXPECT_EQ(Child<QLineEdit>(shown, "EditOwnIDPlant").text(), "");
        Child<QPushButton>(shown, "OKBtn").click();
    });
    ASSERT_TRUE(dialog.ShowEngpartPartner(PartnerFile()));
    const Empfaenger saved = LoadPartner();
    ASSERT_EQ(saved.plants.size(), 2u);
    EXPECT_EQ(saved.plants[0].partnerID, "SUP-1");
    ASSERT_EQ(saved.plants[0].locs.size(), 2u);
    // Only the second location was edited, so neither LOC-2 nor the company's SUP-1 may appear at
    // the first.
    EXPECT_EQ(saved.plants[0].locs[0].partnerID, "");
    EXPECT_EQ(saved.plants[0].locs[1].partnerID, "LOC-2");
    EXPECT_EQ(saved.plants[0].locs[1].kompr.Compression, "GZIP");
}

TEST_F(EngpartDialogsTest, ADamagedProfileIsReportedAndKept) {
    PutFile("$DATA$\\Engpart\\P1.dat", "EngPartOwn004 cut short");
    const Bytes before = Stored(PartnerFile());
    TEngpartDlgPartner dialog;
    // Nothing is queued with WhenOpen, because loading has to fail before a modal loop starts. If
    // the dialog did open, nobody would close it and the test would hang.
    EXPECT_FALSE(dialog.ShowEngpartPartner(PartnerFile()));
    EXPECT_EQ(Dialogs().Shown().size(), 1u);
    EXPECT_EQ(Stored(PartnerFile()), before);
}

// Times are stored as minutes since midnight, and the end of the day is 1440. QTime has no 24:00,
// so that value appears as 00:00 and must not be mistaken for an end before the start.
TEST_F(EngpartDialogsTest, TheBaseDataKeepAWholeDayAndRaiseAnEndBeforeTheStart) {
    TEngpartDlgStamm dialog;
    WhenOpen<TEngpartDlgStamm>([this](TEngpartDlgStamm& shown) {
        shown.resize(760, 600);
        Screenshots(shown.Pages(), shown, "engpart_base_data");
        shown.Pages().setCurrentIndex(6);
        auto& start = Child<QTimeEdit>(shown, "DTPicker_TCPIPStartTime");
        auto& end = Child<QTimeEdit>(shown, "DTPicker_TCPIPEndTime");
        EXPECT_EQ(end.time(), QTime(0, 0)) << "1440, the end of the day";
        start.setTime(QTime(6, 0));
        // setTime does not emit editingFinished, so the signal is sent by hand to trigger the
        // check that leaving the field would start.
        Q_EMIT start.editingFinished();
        EXPECT_EQ(end.time(), QTime(0, 0)) << "not raised: the end is still the end of the day";

        auto& isdnStart = Child<QTimeEdit>(shown, "DTPicker_ISDNStartTime");
        auto& isdnEnd = Child<QTimeEdit>(shown, "DTPicker_ISDNEndTime");
        // The second button selects the second ISDN window of the day, which is stored at
        // positions 2 and 3 of the day's row.
        Child<QGroupBox>(shown, "RGrp_ISDNTimeSpace").findChildren<QRadioButton*>()[1]->click();
        isdnStart.setTime(QTime(8, 0));
        Q_EMIT isdnStart.editingFinished();
        isdnEnd.setTime(QTime(7, 30));
        Q_EMIT isdnEnd.editingFinished();
        // 07:30 is minute 450 and lies before the start at 480, so the end is raised to 480. Both
        // saved values are then equal, which makes an empty window.
        EXPECT_EQ(isdnEnd.time(), QTime(8, 0));

        auto& port = Child<QLineEdit>(shown, "MEd_PortAddrOdette");
        port.setText("33x5");
        Q_EMIT port.editingFinished();
        // After the message the field returns to the last valid port, and that is also the number
        // saved.
        EXPECT_EQ(port.text(), "3305") << "refused";
        Child<QPushButton>(shown, "OKBtn").click();
    });
    ASSERT_TRUE(dialog.ShowEngpartStamm());
    EXPECT_THAT(Dialogs().Texts(), ElementsAre("'33x5' is not a valid integer value"));
    Absender own;
    own.LoadFromFile(OwnProfilePath());
    // 06:00 is 6 times 60, so 360. The first index is the day and the second selects start or end.
    EXPECT_EQ(own.Komm.VerfuegbarTCPIP[0][0], 360);
    EXPECT_EQ(own.Komm.VerfuegbarTCPIP[0][1], 1440);
    EXPECT_EQ(own.Komm.VerfuegbarTCPIP[1][1], 1440) << "other days untouched";
    EXPECT_EQ(own.header.Verfuegbar[0][2], 480);
    EXPECT_EQ(own.header.Verfuegbar[0][3], 480);
    EXPECT_EQ(own.Komm.TCPIPPortOdette, 3305);
}

TEST_F(EngpartDialogsTest, AnEleventhFunctionIsRefused) {
    TEngpartDlgStamm dialog;
    WhenOpen<TEngpartDlgStamm>([](TEngpartDlgStamm& shown) {
        shown.Pages().setCurrentIndex(2);
        auto& memo = Child<QPlainTextEdit>(shown, "MemoFunkt");
        EXPECT_FALSE(memo.isEnabled()) << "the default own profile has no contact";
        Child<QPushButton>(shown, "ButtonNeuAnspr").click();
        ASSERT_TRUE(memo.isEnabled());
        memo.setFocus();
        // Return is pressed after each of the ten lines. The tenth would open line eleven and is
        // swallowed, so the cursor stays behind F10.
        for (int line = 1; line <= 10; ++line) {
            QTest::keyClicks(&memo, QString("F%1").arg(line));
            QTest::keyClick(&memo, Qt::Key_Return);
        }
        EXPECT_EQ(memo.toPlainText().split('\n').size(), 10);
        EXPECT_TRUE(memo.toPlainText().endsWith("F10"));
        QTest::keyClicks(&memo, QString(40, 'x'));
        // F10 already takes 3 of the 35 characters, so 32 of the 40 typed are accepted and the
        // last 8 are dropped.
        EXPECT_TRUE(memo.toPlainText().endsWith(QString("F10") + QString(32, 'x'))) << "35 characters a function";
        Child<QPushButton>(shown, "OKBtn").click();
    });
    ASSERT_TRUE(dialog.ShowEngpartStamm());
    Absender own;
    own.LoadFromFile(OwnProfilePath());
    ASSERT_EQ(own.contacts.size(), 1u);
    EXPECT_EQ(own.contacts[0].numFunkt, 10);
    EXPECT_EQ(own.contacts[0].Funkt[0], "F1");
}

// Two linked steps: the setup dialog creates profile P2 from little input, and its contact then
// goes into the choice dialog as the partner's side.
TEST_F(EngpartDialogsTest, AFirstSetupGivesTheNewContactThePartnerDataFunctionAndTheChoiceOffersIt) {
    const Path file = PartnerProfilePath("P2");
    TEngpartDlg2 setup;
    WhenOpen<TEngpartDlg2>([](TEngpartDlg2& shown) {
        shown.resize(640, 520);
        Screenshots(shown.Pages(), shown, "engpart_partner_setup");
        Type(Child<QLineEdit>(shown, "EditAbsFirma"), "Partner GmbH");
        shown.Pages().setCurrentIndex(1);
        Type(Child<QLineEdit>(shown, "EditAbsAnspr"), "Kim Rask");
        Child<QPushButton>(shown, "OKBtn").click();
    });
    ASSERT_TRUE(setup.ShowEngpart2(file));
    Empfaenger partner;
    partner.LoadFromFile(file);
    ASSERT_EQ(partner.contacts.size(), 1u);
    EXPECT_EQ(partner.contacts[0].Anspr, "Kim Rask");
    EXPECT_EQ(partner.contacts[0].numFunkt, 1);
    EXPECT_EQ(partner.contacts[0].Funkt[0], "Partner Data");
    EXPECT_EQ(partner.firmen[0].Name, "Partner GmbH");
    // The one typed company name fills both the company record and its first site.
    EXPECT_EQ(partner.firmen[0].werke[0].Firma, "Partner GmbH");
    EXPECT_EQ(partner.header.EngVersion, 3);

    std::vector<Ansprech3> own(3);
    own[0].Anspr = own[1].Anspr = "Sam";
    // The own contacts carry the German spelling while the partner's contact has "Partner Data".
    // Both are accepted as the partner data function, whereas "Hotline" is not.
    own[0].Funkt[0] = own[1].Funkt[0] = "PARTNERDATEN";
    own[0].numFunkt = own[1].numFunkt = 1;
    own[0].Abt = "first";
    own[2].Anspr = "Hotline only";
    own[2].Funkt[0] = "Hotline";
    own[2].numFunkt = 1;
    TSelectAnspr select;
    WhenOpen<TSelectAnspr>([](TSelectAnspr& shown) {
        SaveScreenshot(shown, "engpart_select_contacts");
        EXPECT_EQ(Child<QComboBox>(shown, "ComboAnspr").count(), 2) << "not the hotline";
        EXPECT_EQ(Child<QComboBox>(shown, "ComboFremd").currentText(), "Kim Rask");
        Child<QPushButton>(shown, "OKBtn").click();
    });
    const std::optional<ContactChoice> chosen = select.Select(own, partner.contacts);
    ASSERT_TRUE(chosen);
    // The result is an index into the list passed in. With two contacts called Sam, looking the
    // record up by name could return the wrong one.
    EXPECT_EQ(chosen->own, 0u) << "the chosen line's record, not the last of that name";
    EXPECT_EQ(chosen->partner, 0u);

    WhenOpen<TSelectAnspr>([](TSelectAnspr& shown) {
        EXPECT_FALSE(Child<QComboBox>(shown, "ComboAnspr").isEnabled());
        EXPECT_EQ(Child<QComboBox>(shown, "ComboAnspr").currentText(), "<No contact person found>");
        EXPECT_FALSE(Child<QPushButton>(shown, "OKBtn").isEnabled());
        shown.accept();
    });
    // Even an accepted dialog returns no choice when one side has no suitable contact, so callers
    // have to test the optional before they use it.
    EXPECT_FALSE(select.Select({own[2]}, partner.contacts));
}

// The menu is used without being shown modally, so its controls can be operated directly and no
// queued steps are needed.
TEST_F(EngpartDialogsTest, ThePartnerMenuOffersItsActionsAndTheSwitch) {
    TPartnerMenuDlg menu;
    menu.SetPartner("Partner GmbH (P1)");
    menu.SetEngpartActive(true);
    menu.SetAction(PartnerMenuAction::PrintOwn);
    EXPECT_TRUE(Child<QRadioButton>(menu, "RadioPrintOwn").isChecked());
    Child<QRadioButton>(menu, "RadioPartnerEdit").setChecked(true);
    EXPECT_EQ(menu.Action(), PartnerMenuAction::PartnerEdit);
    Child<QCheckBox>(menu, "CheckEngpartAktiv").setChecked(false);
    EXPECT_FALSE(menu.EngpartActive());
    SaveScreenshot(menu, "engpart_partner_menu");
}

TEST_F(EngpartDialogsTest, GermanScreens) {
    // The catalogues are bound before the language is chosen, and the dialogs are created after
    // both, so that their texts come out in German.
    BindCatalogues(BuildDir() / "share/qx5/locale");
    UseLanguage("de");
    {
        TEngpartDlgPartner partner;
        WhenOpen<TEngpartDlgPartner>([](TEngpartDlgPartner& shown) {
            EXPECT_EQ(shown.windowTitle(), "ENGPART - Firmenprofil des Partners");
            shown.resize(760, 560);
            Screenshots(shown.Pages(), shown, "engpart_partner_de");
            shown.reject();
        });
        // The result is ignored here and below: the dialogs are rejected, and the run serves the
        // window title and the screenshots.
        partner.ShowEngpartPartner(PartnerFile());
        TEngpartDlgStamm base;
        WhenOpen<TEngpartDlgStamm>([](TEngpartDlgStamm& shown) {
            shown.resize(760, 600);
            Screenshots(shown.Pages(), shown, "engpart_base_data_de");
            shown.reject();
        });
        base.ShowEngpartStamm();
        TEngpartDlg2 setup;
        WhenOpen<TEngpartDlg2>([](TEngpartDlg2& shown) {
            shown.resize(640, 520);
            Screenshots(shown.Pages(), shown, "engpart_partner_setup_de");
            shown.reject();
        });
        setup.ShowEngpart2(PartnerFile());
        TPartnerMenuDlg menu;
        SaveScreenshot(menu, "engpart_partner_menu_de");
    }
    // The language applies to the whole process, so it is set back for later tests that expect
    // English texts. The block above has already destroyed the German dialogs by then.
    UseLanguage("en");
}

} // namespace
} // namespace qx5::test
