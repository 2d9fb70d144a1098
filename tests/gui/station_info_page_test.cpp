/*
 * Checks how the operator's own station data is validated, edited and saved. The StationRules
 * tests call free functions on plain TMandant values and need no window. The StationInfoPageTest
 * cases drive a real page: Open() loads it, Fill() supplies the values that validation asks for,
 * and saved results are read back from MandantManager() rather than from the page. The page puts
 * some work off, so checks on the faulty row's selection or on an open editor come after
 * Deliver().
 */
#include "common/settings/own_station_info.h"
#include "foundation/text.h"
#include "gui/contact/station_id_dialog.h"
#include "gui/contact/station_info_page.h"
#include "gui/support/gui_fixture.h"
#include "security/support/security_fixture.h"
#include "security/support/test_pki.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using enum TStationPos;

// Builds a station that passes ValidateStations as it stands, so a test can spoil one value and
// know what caused the fault. The ID is fitted to a width of 25.
TMandant CompleteStation(int manIdx, std::string id) {
    TMandant station{.manIdx = manIdx, .sxID = FitString(ToAnsi(id), 25), .hostName = "oftp.example.com"};
    station.stationInfo = TStationInformation{
        .stationName = "Plant", .issuerIDCode = "O0013DEFAULT", .companyName = "Acme", .contacts = {{.name = "Ann"}}};
    return station;
}

TEST(StationRules, TheFirstMissingValueIsFoundButDeletedStationsAreSkipped) {
    struct Case {
        std::function<void(TMandant&)> change;
        // Empty when the change must leave the stations valid. Otherwise it is the row at fault, a
        // TContactPos value in the contact case and a TStationPos value in the others.
        std::optional<int> row;
        std::string message;
    };
    // The blank host name and contact name consist of spaces, so a plain test for an empty string
    // would let them pass. The last case clears the host name as well, so that the absence of a
    // fault can come only from the delete mark.
    const std::vector<Case> cases{
        {[](TMandant&) {}, std::nullopt, ""},
        {[](TMandant& s) { s.hostName = " "; }, int(stpHostName), "The entry in \"Host name*\" must not be empty!"},
        {[](TMandant& s) { s.outboundIP = "300.1.1.1"; }, int(stpOutboundIP),
         "The IP address in \"Outbound IP address\" is not valid!"},
        {[](TMandant& s) { s.outboundIP = "2001:db8::7"; }, std::nullopt, ""},
        {[](TMandant& s) { s.stationInfo->companyName.clear(); }, int(stpCompanyName),
         "The entry in \"Company name*\" must not be empty!"},
        {[](TMandant& s) { s.stationInfo->contacts.push_back({.name = "  "}); }, int(TContactPos::ctpName),
         "The entry in \"Name*\" must not be empty!"},
        {[](TMandant& s) { s.hostName.clear(), s.markedForDelete = true; }, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        std::vector<TMandant> stations{CompleteStation(0, "O0013DEFAULT"), CompleteStation(1, "O0013SECOND")};
        // The first station stays complete, so the search has to go on past it and report index 1.
        c.change(stations[1]);
        const auto fault = ValidateStations(stations);
        ASSERT_EQ(fault.has_value(), c.row.has_value()) << c.message;
        // Without a fault the optional is empty and must not be dereferenced below.
        if (!fault)
            continue;
        EXPECT_EQ(fault->station, 1u);
        EXPECT_EQ(fault->row, *c.row);
        EXPECT_EQ(fault->message, c.message);
    }
}

TEST(StationRules, AnOdetteIDIsRefusedWhenShortOrTaken) {
    // The second station has the index -1, yet its ID still counts as taken.
    const std::vector<TMandant> stations{CompleteStation(0, "O0013DEFAULT"), CompleteStation(-1, "O0013GONE")};
    EXPECT_EQ(CheckOdetteID("O", std::nullopt, stations), IdCheck::askAgain);
    EXPECT_EQ(CheckOdetteID(" O0013DEFAULT ", std::nullopt, stations), IdCheck::used);
    EXPECT_EQ(CheckOdetteID("O0013GONE", std::nullopt, stations), IdCheck::used);
    // The list holds this ID too, so the match with the current ID has to win over the search for
    // a taken one. The padding of the current ID does not count as a difference.
    EXPECT_EQ(CheckOdetteID("O0013GONE", AnsiView("O0013GONE    "), stations), IdCheck::unchanged);
    EXPECT_EQ(CheckOdetteID("O0013NEW", AnsiView("O0013GONE"), stations), IdCheck::accepted);
}

TEST(StationRules, ValuesAreTrimmedAndListsAreLines) {
    TMandant station;
    // Three lines go in and two come out: the ends are trimmed and the blank line is dropped.
    SetStationValue(station, stpAddressLine, " Main St 1 \n\n  Gate 4");
    SetStationValue(station, stpCountry, " DE ");
    SetStationValue(station, stpSSID, "O0013OTHER");
    EXPECT_EQ(StationValue(station, stpAddressLine), "Main St 1\nGate 4");
    EXPECT_EQ(station.stationInfo->country, "DE");
    EXPECT_TRUE(station.sxID.empty()) << "the ID is changed only by its own command";
    TContactInformation contact;
    SetContactValue(contact, TContactPos::ctpEmail, "a@example.com\n b@example.com ");
    EXPECT_THAT(contact.email, ::testing::ElementsAre("a@example.com", "b@example.com"));
    // The ID is still empty here, which leaves two spaces between the dash and "(Default)".
    EXPECT_EQ(StationHeading(station, true), "Station information* -  (Default)");
}

TEST(StationRules, NewStationDataComesFromTheOwnTLSCertificate) {
    TestPki pki;
    const Certificate named =
        pki.SelfSigned({"ignored", kEndEntityExtensions + "subjectAltName=IP:192.0.2.7,DNS:oftp.example.com\n"}).cert;
    TMandant station;
    // The DNS and IP entries fill the host name and the outbound address without any lookup, as
    // the callback passed is empty. The padded ID is stored trimmed as the issuer code.
    GiveStationInformation(station, "O0013DEFAULT             ", named, {});
    EXPECT_EQ(station.hostName, "oftp.example.com");
    EXPECT_EQ(station.outboundIP, "192.0.2.7");
    EXPECT_EQ(station.stationInfo->issuerIDCode, "O0013DEFAULT");
    EXPECT_EQ(station.stationInfo->contacts.size(), 1u);

    const Certificate plain = pki.SelfSigned({"gateway.example.com"}).cert;
    // With no DNS entry given, the certificate's own name is a mere candidate: it becomes the host
    // name if the callback confirms it, and otherwise the host name stays empty.
    for (const bool resolves : {false, true}) {
        TMandant other;
        GiveStationInformation(other, "O0013DEFAULT", plain, [&](const std::string&) { return resolves; });
        EXPECT_EQ(other.hostName, resolves ? "gateway.example.com" : "");
    }
}

class StationInfoPageTest : public GuiTest {
protected:
    StationInfoPageTest() {
        StartSecurity(GetServices());
        // The parts are joined behind a leading "O", which gives the default station the ID
        // O0013DEFAULT that the tests expect.
        TOwnStationInfo::ChangeOwnOdetteID("0013", "DEFAULT", "");
    }
    // The query is global and a test may replace it with a lambda that captures its locals.
    // Putting the old one back keeps later code from calling into a finished test.
    ~StationInfoPageTest() override { StationIdQuery() = saved_; }

    // Members are initialised before the constructor's body runs, so this holds the query as it
    // was before the test.
    const OdetteIdQuery saved_ = StationIdQuery();

    std::unique_ptr<StationInfoPage> Open() {
        auto page = std::make_unique<StationInfoPage>();
        page->LoadOptions();
        Deliver();
        return page;
    }
    // Enters the values that a newly proposed station lacks for validation. The station and its
    // contact 0 must already have rows, because the results of RowOf are dereferenced unchecked;
    // std::nullopt as the contact selects the station's own rows.
    void Fill(StationInfoPage& page, std::size_t station) {
        for (const auto& [row, value] : std::vector<std::pair<TStationPos, std::string>>{
                 {stpHostName, "oftp.example.com"}, {stpStationName, "Plant 4"}, {stpCompanyName, "Acme"}})
            page.SetRowValue(*page.RowOf(station, std::nullopt, int(row)), value);
        page.SetRowValue(*page.RowOf(station, 0, int(TContactPos::ctpName)), "Ann");
    }
};

TEST_F(StationInfoPageTest, TheDefaultStationIsCompletedAndSavedButNeverDeleted) {
    auto page = Open();
    EXPECT_FALSE(page->Modified()) << "station information proposed on opening is no change of the operator's";
    EXPECT_EQ(page->HeadingOf(0)->text(0).toStdString(), "Station information* - O0013DEFAULT (Default)");
    // The commands follow the selected row. Any row of the default station, not just its heading,
    // has to keep deletion and the ID edit disabled.
    page->RowOf(0, std::nullopt, int(stpSSID))->setSelected(true);
    EXPECT_FALSE(page->DeleteItem().isEnabled());
    EXPECT_FALSE(page->EditSSID().isEnabled());
    EXPECT_TRUE(page->AddContact().isEnabled());

    EXPECT_FALSE(page->ValidateInput());
    EXPECT_EQ(Dialogs().Texts().back(), "The entry in \"Host name*\" must not be empty!");
    Fill(*page, 0);
    page->SetRowValue(*page->RowOf(0, std::nullopt, int(stpCountry)), "DE");
    EXPECT_NE(page->RowOf(0, std::nullopt, int(stpCountry))->text(1).toStdString(), "DE") << "shown by name";
    // The failed validation above selects the faulty row later, not at once, so pending events
    // must run before the check.
    Deliver();
    EXPECT_TRUE(page->RowOf(0, std::nullopt, int(stpHostName))->isSelected()) << "the faulty row, once shown";
    page->AddContactExecute();
    EXPECT_FALSE(page->ValidateInput()) << "the new contact has no name";
    // The added contact follows the existing one and therefore has index 1.
    page->SetRowValue(*page->RowOf(0, 1, int(TContactPos::ctpName)), "Bob");
    ASSERT_TRUE(page->ValidateInput());
    page->resize(700, 700);
    page->HeadingOf(0)->setExpanded(true);
    Screenshot(*page, "options-station-information");
    page->SaveOptions();

    const TMandant saved = MandantManager().GetMandant(0);
    ASSERT_TRUE(saved.stationInfo);
    EXPECT_EQ(saved.hostName, "oftp.example.com");
    EXPECT_EQ(saved.stationInfo->country, "DE");
    ASSERT_EQ(saved.stationInfo->contacts.size(), 2u);
    EXPECT_EQ(saved.stationInfo->contacts[1].name, "Bob");
    EXPECT_FALSE(Open()->Modified()) << "nothing left to complete";
}

TEST_F(StationInfoPageTest, StationsAreAddedWithAFreeIDAndOneDeletedBeforeSavingIsNotWritten) {
    // The first call to AddStationExecute uses up two answers: the ID already taken is refused
    // with a message, then the query is asked again. The second call takes the third answer.
    std::vector<std::string> answers{"O0013DEFAULT", "O0013SECOND", "O0013THIRD"};
    StationIdQuery() = [&](QWidget*, const std::string&, const std::string&) -> std::optional<std::string> {
        // Giving no ID ends the questions, so a further query cannot read from an empty list.
        if (answers.empty())
            return std::nullopt;
        std::string next = answers.front();
        answers.erase(answers.begin());
        return next;
    };
    auto page = Open();
    Fill(*page, 0);
    page->AddStationExecute();
    EXPECT_THAT(Dialogs().Texts(), ::testing::Contains(::testing::HasSubstr("alread used")));
    ASSERT_EQ(page->Stations().size(), 2u);
    EXPECT_EQ(Trim(page->Stations()[1].sxID), "O0013SECOND");
    // Station 1 is completed but station 2 never is, so the later validation can succeed only if
    // the deleted station is skipped.
    Fill(*page, 1);
    page->AddStationExecute();
    ASSERT_EQ(page->Stations().size(), 3u);
    page->Tree().clearSelection();
    page->HeadingOf(2)->setSelected(true);
    EXPECT_TRUE(page->DeleteItem().isEnabled());
    // The answer has to be in place before the command runs, since the command asks for
    // confirmation.
    Dialogs().Answer(TModalResult::mrYes);
    page->DeleteExecute();
    // The heading is hidden and not removed, so it can still be reached by its index until saving.
    EXPECT_TRUE(page->HeadingOf(2)->isHidden());
    ASSERT_TRUE(page->ValidateInput()) << "the deleted station is not checked";
    page->SaveOptions();
    const auto ids = MandantManager().GetItems();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(Trim(ids[1].sxID), "O0013SECOND");
    EXPECT_EQ(ids[1].stationInfo->companyName, "Acme");
}

TEST_F(StationInfoPageTest, AnEditorNeverCutsAStoredValue) {
    auto page = Open();
    const std::string longIssuer(30, 'I'); // more than the 25 that may be typed
    // SetRowValue goes past the editor's length limit, which is how a value of 30 characters gets
    // into the row.
    page->SetRowValue(*page->RowOf(0, std::nullopt, int(stpIssuerID)), longIssuer);
    QTreeWidget& tree = page->Tree();
    page->show();
    for (const auto row : {stpIssuerID}) {
        QTreeWidgetItem* item = page->RowOf(0, std::nullopt, int(row));
        // Making column 1 current opens the editor, which Qt's view keeps as a child of the
        // viewport.
        tree.setCurrentItem(item, 1);
        Deliver();
        ASSERT_TRUE(tree.viewport()->findChild<QLineEdit*>()) << "selecting the row opens its editor";
        tree.setCurrentItem(page->RowOf(0, std::nullopt, int(stpCity)), 0); // leaving writes the editor back
        Deliver();
    }
    EXPECT_EQ(StationValue(page->Stations()[0], stpIssuerID), longIssuer) << "not cut by opening and leaving";
}

TEST_F(StationInfoPageTest, AnOpenMemoWidensItsRowInsteadOfCoveringTheNext) {
    auto page = Open();
    page->resize(700, 700);
    page->show();
    QTreeWidget& tree = page->Tree();
    QTreeWidgetItem* address = page->RowOf(0, std::nullopt, int(stpAddressLine));
    // Measured before the memo opens, to prove at the end that the row shrinks back to the same
    // height.
    const int closed = tree.visualItemRect(address).height();
    tree.setCurrentItem(address, 1);
    Deliver();
    auto* memo = tree.viewport()->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(memo);
    EXPECT_GE(tree.visualItemRect(address).height(), memo->height());
    // Both rectangles are in viewport coordinates and can be compared directly.
    EXPECT_LE(memo->geometry().bottom(), tree.visualItemRect(page->RowOf(0, std::nullopt, int(stpCity))).top());
    Screenshot(*page, "options-station-address-memo");
    tree.setCurrentItem(page->RowOf(0, std::nullopt, int(stpCity)), 0);
    Deliver();
    EXPECT_EQ(tree.visualItemRect(address).height(), closed);
}

TEST_F(StationInfoPageTest, TheIDDialogShowsTheIDBeingEditedInItsParts) {
    // The eight spaces pad the middle part, and Id() must return them unchanged when it joins the
    // parts again.
    const std::string id = "O0013SECOND        PLANT4";
    StationIdDialog dialog(nullptr, "Edit SSID/SFID", id);
    EXPECT_EQ(dialog.Id(), id);
    Screenshot(dialog, "options-station-edit-ssid");
}

} // namespace
} // namespace qx5::test
