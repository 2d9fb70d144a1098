/*
 * The tests drive the ENGPART manager window, its evaluation of received sheets and its partner
 * menu, with scripted answers standing in for message boxes. Most of them put files into the
 * partner's folders, hand entries to the window or run the partner loop, and then read the result
 * back from disk, from the saved list or from the partner record. The hooks behind
 * EngpartDialogs() are shared state, so the fixture empties them before a test and puts them back
 * afterwards. A test that needs a hook sets it before it runs the code that calls it.
 */
#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/printing/text_printer.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/support/scripted_dialogs.h"
#include "edi/register_edi.h"
#include "engdat/engdat_eval_pickup.h"
#include "engdat/engpart/engpart_profile.h"
#include "engdat/register_engdat.h"
#include "gui/engpart/engpart_main.h"
#include "gui/engpart/engpart_main_hooks.h"
#include "gui/engpart/engpart_main_partner.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/toolkit_language.h"
#include "partners/oftp_partner_read.h"
#include "platform/files.h"
#include "support/files.h"
#include "support/locations.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using engpart::EngpartLine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// A sheet from the partner "Gearbox Works" with one location and one contact.
constexpr std::string_view kSheet = "1.1;ENGPART version;003\r\n"
                                    "3.1.1.1;Company (short);GEARBOX\r\n"
                                    "3.1.1.3;Company;Gearbox Works\r\n"
                                    "3.1.1.4.1.1;Plant / Site (short);NORTH\r\n"
                                    "3.2.1.1;Contact person;Nora Gear\r\n"
                                    "99;END;\r\n";

// Gives each test scripted message boxes and an empty hook table. A test fills in just the hooks
// it needs, or calls WireEngpartDialogs() for the real dialogs.
class EngpartMainTest : public GuiTest {
protected:
    EngpartMainTest() {
        MyWin().SetBack(dialogs_);
        // The copy has to be taken before the next line clears the table, or the destructor would
        // restore empty hooks.
        saved_ = EngpartDialogs();
        EngpartDialogs() = {};
    }
    // Several hooks capture a test body's locals by reference. Restoring the table here keeps
    // those lambdas from staying behind for the next test, when the locals no longer exist.
    ~EngpartMainTest() override {
        EngpartDialogs() = saved_;
        MyWin().SetBack(nullptr);
    }

    // Resolves a file name in the ENGPART data folder. The tests use it for the partner's files,
    // named by key code plus ".dat", ".opt", ".txt" or ".tmp", and for the own data.
    Path Engpart(const std::string& name) const { return DirMan().Decode("$DATA$\\Engpart\\") / name; }

    /// A package and a sheet received from the partner, and a package whose file has gone since.
    std::vector<EngpartLine> Received() {
        // The sheet ends in 0002, while the first entry's engdatName ends in 0001. That message
        // file is not written here, so a test that lists the entries writes it itself before it
        // calls AddReceived.
        const Path sheet = Spit(partner_.inDir / "ENG5024091530SHEET00020002", kSheet);
        const Path package = Spit(partner_.inDir / "ENG5024091530CAD0000020001", "package");
        return {
            {.isEngpart = true,
             .engdatName = ToAnsi((partner_.inDir / "ENG5024091530SHEET00020001").string()),
             .engpartName = ToAnsi(sheet.string()),
             .partnerName = "Gearbox Works",
             .partnerID = AnsiString(ToAnsi(partner_.keyCode))},
            {.engdatName = ToAnsi(package.string()), .partnerName = "Gearbox Works", .partnerID = "X"},
            {.engdatName = ToAnsi((partner_.inDir / "ENGgone").string()), .partnerName = "Gone", .partnerID = "X"},
        };
    }

    // Reads the texts from the list widget itself, top row first, so the checks cover what the
    // user would see and in which order.
    std::vector<std::string> Lines(const TMainEngpart& window) const {
        std::vector<std::string> lines;
        for (int row = 0; row < window.findChild<QListWidget*>("ListEngFiles")->count(); ++row)
            lines.push_back(window.findChild<QListWidget*>("ListEngFiles")->item(row)->text().toStdString());
        return lines;
    }

    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    EngpartMainDialogs saved_;
};

TEST_F(EngpartMainTest, ReceivedEntriesAreListedSavedAndDeleted) {
    std::vector<EngpartLine> received = Received();
    Spit(partner_.inDir / "ENG5024091530SHEET00020001", "message");
    {
        // The inner block destroys the first window before the second one is built, so the second
        // can show the entries only by reading what was saved.
        TMainEngpart window;
        EXPECT_FALSE(window.isVisible());
        window.AddReceived(received);
        EXPECT_TRUE(window.isVisible()) << "a pick-up shows the window";
        // The package whose file has gone is dropped at once.
        EXPECT_THAT(Lines(window), ElementsAre("ENGPART - Gearbox Works", " - Gearbox Works"));
        // Lets pending layout and paint events run first, so that the picture shows the filled
        // list.
        QApplication::processEvents();
        SaveScreenshot(window, "engpart-manager");
    }
    // A new window reads the saved list.
    TMainEngpart window;
    window.show();
    EXPECT_THAT(Lines(window), ElementsAre("ENGPART - Gearbox Works", " - Gearbox Works"));
    EXPECT_FALSE(window.DeleteAction().isEnabled()) << "nothing selected";
    window.List().setCurrentRow(0);
    window.DeleteAction().trigger();
    EXPECT_THAT(Lines(window), ElementsAre(" - Gearbox Works"));
    // A list object of its own reads the stored entries again, which proves that the deletion
    // reached the saved list and not just the window.
    engpart::EngpartIncomingList stored;
    stored.LoadList();
    ASSERT_EQ(stored.Lines().size(), 1u);
    // The entry that is left stood second before the deletion and is expected with scrNum 1. That
    // isEngpart is false shows it is the package and not the sheet.
    EXPECT_EQ(stored.Lines()[0].scrNum, 1);
    EXPECT_FALSE(stored.Lines()[0].isEngpart);
    // Without the evaluation viewer a package cannot be looked at here.
    window.List().setCurrentRow(0);
    EXPECT_FALSE(window.EvaluateAction().isEnabled());
    // The fixture left the hook table empty, and neither action is shown. TheManagerInGerman sets
    // editOwnData and partnerMenu before it creates its window.
    EXPECT_FALSE(window.OwnDataAction().isVisible());
    EXPECT_FALSE(window.PartnerAction().isVisible());
}

// Evaluates the same entry five times: without data, cancelled, merged, with an unreadable sheet
// and with a missing one. Each step builds on the data file the one before it left, so the order
// matters.
TEST_F(EngpartMainTest, EvaluatingASheetAsksBeforeExistingDataAreOverwrittenOrMerged) {
    Spit(partner_.inDir / "ENG5024091530SHEET00020001", "message");
    TMainEngpart window;
    window.AddReceived(Received());
    window.List().setCurrentRow(0);
    const Path data = Engpart(partner_.keyCode + ".dat");

    // No data yet: read without a question.
    window.EvaluateAction().trigger();
    // Texts() keeps growing over the whole test. That is why the cancelled run below expects two
    // texts, the first result and the question, and why later steps look at back() alone.
    EXPECT_THAT(dialogs_->Texts(), ElementsAre("ENGPART file has been read."));
    engpart::Empfaenger read;
    ASSERT_TRUE(read.LoadFromFile(data));
    EXPECT_EQ(read.contacts.at(0).Anspr, "Nora Gear");

    // Cancel reads nothing and says nothing.
    read.contacts.at(0).Anspr = "Edited";
    read.SaveToFile(data);
    const std::string edited = Slurp(data);
    // The question is asked inside trigger(), which does not return before it is answered, so the
    // answer has to be laid down first.
    dialogs_->Answer(TModalResult::mrCancel);
    window.EvaluateAction().trigger();
    EXPECT_THAT(dialogs_->Texts(), ElementsAre("ENGPART file has been read.", "Overwrite existing data?"));
    EXPECT_EQ(Slurp(data), edited);

    // No merges: the edited contact stays beside the sheet's, and the read sheet stays as ".tmp".
    dialogs_->Answer(TModalResult::mrNo);
    window.EvaluateAction().trigger();
    EXPECT_EQ(dialogs_->Texts().back(), "ENGPART file has been read.");
    engpart::Empfaenger merged;
    ASSERT_TRUE(merged.LoadFromFile(data));
    ASSERT_EQ(merged.contacts.size(), 2u);
    EXPECT_EQ(merged.contacts[0].Anspr, "Edited");
    EXPECT_EQ(merged.contacts[1].Anspr, "Nora Gear");
    EXPECT_TRUE(FileExists(Engpart(partner_.keyCode + ".tmp")));

    // A sheet that cannot be read says so, and the data stay.
    const std::string before = Slurp(data);
    // Replaces the very file the first entry points to. The list holds the name in ANSI, so it is
    // turned into UTF-8 before it becomes a path.
    Spit(Path(ToUtf8(window.Entries().Lines()[0].engpartName)), "this is no sheet");
    // Yes is the answer that permits overwriting, so this is the case where a failed read could
    // cost the user the existing data.
    dialogs_->Answer(TModalResult::mrYes);
    window.EvaluateAction().trigger();
    EXPECT_THAT(dialogs_->Texts().back(), ::testing::HasSubstr("could not be read"));
    EXPECT_EQ(Slurp(data), before);
    // Repeats the check with no file at all, since opening a missing sheet and parsing a bad one
    // are different failures that must both leave the data alone.
    std::filesystem::remove(Path(ToUtf8(window.Entries().Lines()[0].engpartName)));
    dialogs_->Answer(TModalResult::mrYes);
    window.EvaluateAction().trigger();
    EXPECT_THAT(dialogs_->Texts().back(), ::testing::HasSubstr("could not be read"));
    EXPECT_EQ(Slurp(data), before);
}

// RunFor shows the menu again after each action until the hook returns no action. The switch
// therefore has to be stored on both ways out: after Send, and when the menu is closed.
TEST_F(EngpartMainTest, ThePartnersEngpartSwitchIsStoredHoweverItsMenuCloses) {
    std::vector<bool> offered;
    int calls = 0;
    EngpartDialogs().partnerMenu = [&](QWidget*, const std::string& name, bool& active, auto) {
        EXPECT_EQ(name, "Werk");
        offered.push_back(active);
        // The first call sets active to true and the second to false. The second call is offered
        // the true of the first, so offered becomes false, true, and false is what remains stored.
        active = ++calls == 1;
        return calls == 1 ? std::optional(EngpartPartnerAction::Send) : std::nullopt;
    };
    // Returns an empty selection rather than no selection, so sending goes on as if the user had
    // confirmed the contacts.
    EngpartDialogs().selectContacts = [](QWidget*, const engpart::Absender&, const engpart::Empfaenger&) {
        return std::optional(engpart::EngpartContacts{});
    };
    TMainEngpart window;
    EngpartPartnerAdmin(window).RunFor(partner_.keyCode);

    EXPECT_THAT(offered, ElementsAre(false, true));
    EXPECT_FALSE(engpart::LoadEngpartOptions(Engpart(partner_.keyCode + ".opt")).Active);
    TOFTPPartnerRead record;
    ASSERT_TRUE(record.SetPartner(partner_.keyCode));
    // The flag field holds a character, not a number: '0' is expected here with the switch off,
    // and '2' in the next test with it on.
    EXPECT_EQ(record.GetFlagField(PartnerFlag::EngPartVersion), '0');
    // The own data were never saved: no sheet can be written, which is said, and nothing goes.
    EXPECT_THAT(dialogs_->Texts(), ElementsAre("The own ENGPART data have not been sent."));
    EXPECT_FALSE(FileExists(partner_.outDir / "~Engpart"));
}

TEST_F(EngpartMainTest, ThePartnerMenuSwitchesEngpartOnForThePartner) {
    // Fills the table the fixture emptied, so that RunFor opens the real menu dialog and the
    // callbacks below can find its widgets by name.
    WireEngpartDialogs();
    TMainEngpart window;
    int shown = 0;
    const auto closeAgain = [&] {
        auto* menu = QApplication::activeModalWidget();
        // A failed ASSERT leaves only this lambda, not the test. The count in shown, checked at
        // the end, tells whether both callbacks got past this point.
        ASSERT_NE(menu, nullptr);
        ++shown;
        EXPECT_TRUE(menu->findChild<QRadioButton*>("RadioLoadEngpart")->isChecked()) << "the choice of before";
        menu->findChild<QPushButton*>("CancelBtn")->click();
    };
    const auto act = [&] {
        auto* menu = QApplication::activeModalWidget();
        ASSERT_NE(menu, nullptr);
        ++shown;
        EXPECT_EQ(menu->findChild<QLabel*>("Partner")->text().toStdString(), "Werk");
        menu->findChild<QCheckBox*>("CheckEngpartAktiv")->setChecked(true);
        SaveScreenshot(*menu, "engpart-partner-menu");
        menu->findChild<QRadioButton*>("RadioLoadEngpart")->setChecked(true);
        // Has to be queued before OK is clicked, because the click ends this menu and RunFor then
        // opens the next one. The timer fires in the event loop of that second menu and cancels
        // it.
        QTimer::singleShot(0, closeAgain);
        menu->findChild<QPushButton*>("OKBtn")->click();
    };
    // RunFor blocks while the menu is open, so the callback is queued beforehand and runs once the
    // menu's own event loop is turning.
    QTimer::singleShot(0, act);
    EngpartPartnerAdmin admin(window);
    // Returning no path calls the loading off without a file dialog, which would otherwise wait
    // for a user.
    admin.chooseSheet = [](QWidget*) { return std::optional<Path>(); };
    admin.RunFor(partner_.keyCode);

    EXPECT_EQ(shown, 2);
    // The second menu was left by Cancel, yet the switch stays on, because it was stored when OK
    // closed the first one.
    EXPECT_TRUE(engpart::LoadEngpartOptions(Engpart(partner_.keyCode + ".opt")).Active);
    TOFTPPartnerRead record;
    ASSERT_TRUE(record.SetPartner(partner_.keyCode));
    EXPECT_EQ(record.GetFlagField(PartnerFlag::EngPartVersion), '2');
}

/// Keeps what is printed.
class RecordingPrinter final : public ITextPrinter {
public:
    explicit RecordingPrinter(std::vector<PrintJob>& printed) : printed_(printed) {}
    std::vector<std::string> PrinterNames() override { return {"Office"}; }
    std::string DefaultPrinterName() override { return "Office"; }
    std::optional<int> ShowPrintDialog(int copies) override { return copies; }
    void Print(const PrintJob& job) override { printed_.push_back(job); }
    // Drawing is refused, so a test passes only if the sheets go out as text jobs through Print.
    std::unique_ptr<IPrintDocument> BeginDocument(std::string_view) override { throw Exception("no drawing"); }
    std::optional<PrinterDetails> Details(std::string_view) override { return std::nullopt; }
    bool ShowSetupDialog() override { return false; }

private:
    // Refers to the test's own vector, because the printer itself is handed over to the services.
    // The vector must outlive every print.
    std::vector<PrintJob>& printed_;
};

TEST_F(EngpartMainTest, TheReceivedSheetAndTheOwnDataArePrintedForThePartner) {
    std::vector<PrintJob> printed;
    GetServices().Adopt<ITextPrinter>(std::make_unique<RecordingPrinter>(printed));
    std::vector<EngpartPartnerAction> actions{EngpartPartnerAction::PrintReceived, EngpartPartnerAction::PrintReceived,
                                              EngpartPartnerAction::PrintOwn};
    EngpartDialogs().partnerMenu = [&](QWidget*, const std::string&, bool&,
                                       auto) -> std::optional<EngpartPartnerAction> {
        // Once the three actions are used up, returning none ends the loop in RunFor.
        if (actions.empty())
            return std::nullopt;
        // A copy, since erasing the first element would leave a reference to it pointing at
        // something else. After the erasures 2, 1 and 0 actions are left, so the sheet is written
        // during the second call.
        const EngpartPartnerAction next = actions.front();
        actions.erase(actions.begin());
        // The first print finds no received sheet; the partner's sheet arrives before the second.
        if (actions.size() == 1)
            Spit(Engpart(partner_.keyCode + ".txt"), kSheet);
        return next;
    };
    EngpartDialogs().selectContacts = [](QWidget*, const engpart::Absender&, const engpart::Empfaenger&) {
        return std::optional(engpart::EngpartContacts{});
    };
    engpart::Absender own;
    engpart::Ansprech3 contact;
    contact.Nummer = 1;
    contact.Anspr = "Erika Muster";
    own.contacts = {contact};
    // A new Absender already has a first company, so front() is valid without adding one.
    own.firmen.front().Name = "Axles and Wheels";
    own.SaveToFile(Engpart("Engpart_own.dat"));
    engpart::Empfaenger partnerData;
    partnerData.contacts = {contact};
    partnerData.SaveToFile(Engpart(partner_.keyCode + ".dat"));

    TMainEngpart window;
    EngpartPartnerAdmin(window).RunFor(partner_.keyCode);

    // Three actions give two jobs: the first PrintReceived found no sheet and printed nothing. The
    // empty Texts() at the end shows that it reported nothing either.
    ASSERT_EQ(printed.size(), 2u);
    // One entry per line of the sheet, without the CR LF that ends each line in the file.
    EXPECT_THAT(printed[0].lines, ElementsAre("1.1;ENGPART version;003", "3.1.1.1;Company (short);GEARBOX",
                                              "3.1.1.3;Company;Gearbox Works", "3.1.1.4.1.1;Plant / Site (short);NORTH",
                                              "3.2.1.1;Contact person;Nora Gear", "99;END;"));
    EXPECT_EQ(printed[0].font.fontName, "Courier New");
    EXPECT_EQ(printed[0].font.fontSize, 11);
    EXPECT_THAT(printed[1].lines, ::testing::Contains(::testing::HasSubstr("Axles and Wheels")));
    EXPECT_FALSE(FileExists(partner_.outDir / "~Engpart")) << "printing writes no sheet";
    EXPECT_THAT(dialogs_->Texts(), IsEmpty());
}

TEST_F(EngpartMainTest, APackageReceivedOverAConnectionIsListedAndTheManagerShows) {
    RegisterEdi(GetServices()); // the pick-up reads each package through its definition
    RegisterEngdat(GetServices());
    Settings().SetGlobalSetting("Odette|General|EngpartSearch", true);
    ASSERT_TRUE(OdetteInit().InitModule("ENGDATMAN"));
    {
        // The window lives in a block of its own, so it is gone before the module is finalized
        // below.
        TMainEngpart window;
        // The window has to be listening before the transfer starts, or the pick-up would have
        // nobody to tell.
        ListenToPickUp(window);
        const std::string package = "ENG5024091530CAD0000020001";
        Spit(partner_.inDir / package, "UNA:+.? 'UNB+UNOA:1'");
        TOdetteInterface& bus = OdetteInterface();
        const ConnectionId id = Connect(0, partner_.keyCode, true);
        bus.SetParams(id, {.name = "Werk", .keyCode = partner_.keyCode, .jobId = -1, .inDir = partner_.inDir.string()});
        // From here the calls follow a real transfer: the file starts and ends, post-processing is
        // announced and finished, and only then does the connection close.
        bus.StartReceivingFile(id, {.direction = TFileDirection::fdIncoming, .name = package, .size = 21},
                               FILEFLAG_NEEDSPOSTPROC, 2048);
        bus.EndReceivingFile(id, true, {}, 21);
        bus.ExpectPostProc(id);
        bus.PostProcFinished(id, true);
        bus.ConnectionClosed(id, true);
        ASSERT_NE(EngdatReceiving(), nullptr);
        Deliver();
        EXPECT_TRUE(window.isVisible());
        // A package that is no ENGPART sheet has nothing in front of the dash. "Werk" is the
        // partner name given to the connection above.
        EXPECT_THAT(Lines(window), ElementsAre(" - Werk"));
    }
    OdetteInit().FinalizeModule("ENGDATMAN");
}

TEST_F(EngpartMainTest, TheManagerInGerman) {
    // The catalogues and the language are set before the window is built, so that its texts are
    // created in German.
    BindCatalogues(BuildDir() / "share/qx5/locale");
    UseLanguage("de");
    {
        Spit(partner_.inDir / "ENG5024091530SHEET00020001", "message");
        EngpartDialogs().editOwnData = [](QWidget*) {};
        EngpartDialogs().partnerMenu = [](QWidget*, const std::string&, bool&, auto) {
            return std::optional<EngpartPartnerAction>();
        };
        TMainEngpart window;
        window.AddReceived(Received());
        window.List().setCurrentRow(1);
        EXPECT_EQ(window.windowTitle().toStdString(), "ENGPART-Manager");
        QApplication::processEvents();
        SaveScreenshot(window, "engpart-manager-de");
        QMenu* edit = window.menuBar()->findChildren<QMenu*>().at(1);
        // popup() returns at once, unlike exec(), so the open menu can be photographed and hidden
        // again from here.
        edit->popup(window.mapToGlobal(QPoint(40, 20)));
        SaveScreenshot(*edit, "engpart-manager-edit-menu-de");
        edit->hide();
    }
    // The language outlives the window, so it is put back for the tests that compare English
    // texts.
    UseLanguage("en");
}

} // namespace
} // namespace qx5::test
