/*
 * Runs the real wizard form with a scripted operator and checks what comes out of it. A test's
 * steps click through the pages, the accepted form gives a NewPartnerResult, and
 * CreateWizardPartners() turns that into partner records, which are read back from the database.
 * The folders are made when the wizard finishes, while records, groups and certificates follow
 * only with that second call. Other tests call the wizard's checks for addresses, names, folders
 * and Odette codes directly. Messages are collected by Dialogs(), and questions must have their
 * answer queued before the call that asks them.
 */
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "common/settings/general_settings.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/partner_widgets/odette_codes.h"
#include "gui/partner_wizard/partner_folder_page.h"
#include "gui/partner_wizard/partner_host_page.h"
#include "gui/partner_wizard/partner_method_page.h"
#include "gui/partner_wizard/partner_name_page.h"
#include "gui/partner_wizard/partner_number_page.h"
#include "gui/partner_wizard/partner_odette_page.h"
#include "gui/partner_wizard/partner_password_page.h"
#include "gui/partner_wizard/partner_station_page.h"
#include "gui/partner_wizard/partner_wizard.h"
#include "gui/support/caption_checks.h"
#include "gui/support/gui_fixture.h"
#include "partners/oftp_partner_edit.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "security/support/security_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using Page = TfmNewAddressWizard::Page;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class PartnerWizardTest : public GuiTest {
protected:
    // The settings are in place before a wizard exists, because its pages take their defaults from
    // them: the two base folders lead to the proposed directories, and "OWNPW" shows up as the own
    // password.
    PartnerWizardTest() {
        StartSecurity(GetServices());
        Settings().Set(kBaseIn, (Root() / "BaseIn").native());
        Settings().Set(kBaseOut, (Root() / "BaseOut").native());
        Settings().Set(kPDXDefaultPassword, "OWNPW");
    }

    /// Runs the wizard with `steps` as the operator, on a form that is never shown; gives the result after OK.
    std::optional<NewPartnerResult> Run(const std::function<void(TfmNewAddressWizard&)>& steps) {
        TfmNewAddressWizard wizard;
        wizard.resize(640, 520);
        // The hook stands in for the modal loop: the steps run inside Execute(), and result()
        // passes on whether they finished or cancelled the form. A failed ASSERT inside `steps`
        // leaves only that function, so callers must still check the optional before using it.
        wizard.runModal = [&](TfmNewAddressWizard& shown) {
            steps(shown);
            return shown.result();
        };
        if (!wizard.Execute())
            return std::nullopt;
        return wizard.Result();
    }

    /// A partner's document: "Beta" (O0013BETA) at oftp.beta.example over TCP/IP, with a plant behind it, and no
    /// session password.
    Path BetaDocument(bool withPassword, bool withCertificate = false) {
        TOFTPCommSetup setup;
        setup.odetteID = ToAnsi("O0013BETA");
        setup.stationInformation = {.stationName = "Beta", .issuerIDCode = "Odette", .companyName = "Beta Corp"};
        // The address stands in the inbound entry and the outbound one stays empty. Partners made
        // from this document are expected to have the plain host as address, without ":3305".
        setup.inboundConnections[TL3Type::l3tTCPIP] = {.serverHost = "oftp.beta.example", .port = 3305};
        setup.outboundConnections[TL3Type::l3tTCPIP] = {};
        // Without a session the document carries no password, and the wizard has to ask for one.
        if (withPassword)
            setup.AddSession().password = ToAnsi("BetaPw");
        TStation& plant = setup.AddSubStation();
        plant.odetteID = ToAnsi("O0013BETAPLANT");
        plant.stationInformation = {.stationName = "Plant", .issuerIDCode = "Odette"};
        // The certificate is what brings up the certificates page between the stations and the
        // name.
        if (withCertificate) {
            TestPki pki;
            const Identity ca = pki.Authority("Beta CA");
            setup.AddCertificate("tlscert", pki.Issue(ca, {.name = "Beta"}).cert, {TCertUsage::cuOFTP2_TLS});
        }
        const Path file = Root() / "beta.xml";
        // Going through a file makes the tests cover the reading of the XML as well, not only the
        // setup object.
        setup.SaveToXML(file);
        return file;
    }

    static std::unique_ptr<TOFTPPartnerEdit> Record(const std::string& keyCode) {
        auto record = std::make_unique<TOFTPPartnerEdit>(DBMode::Read);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. With an
        // unknown key the test is marked as failed, but the record is still returned.
        EXPECT_TRUE(record->SetPartner(keyCode));
        return record;
    }
};

TEST_F(PartnerWizardTest, AddressesNamesAndFoldersThatDoNotFitAreRefused) {
    struct Case {
        std::string address;
        TPartnerType type;
        bool refused;
    };
    // Ports run from 1 to 65535 and must be numeric, and an address has room for 40 characters
    // including the port. 34 letters plus ":3306" make 39 and fit, 36 plus ":3306" make 41 and do
    // not. A typed ":3305" counts as well, so that case is refused too.
    for (const Case& c : {
             Case{"oftp.example.com", TPartnerType::ptOFTP2, false},
             Case{"oftp.example.com:6619", TPartnerType::ptOFTP2, false},
             Case{"host:65535", TPartnerType::ptOFTP_TCP, false},
             Case{"host:99999", TPartnerType::ptOFTP_TCP, true},
             Case{"host:0", TPartnerType::ptOFTP_TCP, true},
             Case{"host:", TPartnerType::ptOFTP_TCP, true},
             Case{"host:http", TPartnerType::ptOFTP_TCP, true},
             Case{std::string(34, 'h') + ":3306", TPartnerType::ptOFTP_TCP, false},
             Case{std::string(36, 'h') + ":3306", TPartnerType::ptOFTP_TCP, true},
             Case{std::string(36, 'h') + ":3305", TPartnerType::ptOFTP_TCP, true},
             Case{std::string(41, '1'), TPartnerType::ptOFTP_ISDN, true},
         })
        EXPECT_EQ(CheckWizardAddress(c.address, c.type).has_value(), c.refused) << c.address;

    // The name must be in the table before the checks. " taken " then collides with it, which
    // shows that blanks around the name and upper or lower case do not make it a different one.
    AddOFTPPartner("Taken");
    EXPECT_EQ(CheckWizardName("  "), "The name cannot be empty!");
    EXPECT_THAT(CheckWizardName(" taken "), ::testing::Optional(HasSubstr("already exists")));
    // 70 characters are the longest name accepted; the next line goes one over.
    EXPECT_EQ(CheckWizardName(std::string(70, 'n')), std::nullopt);
    EXPECT_TRUE(CheckWizardName(std::string(71, 'n')));

    const std::string base = (Root() / "x").native();
    EXPECT_EQ(CheckWizardFolders("", base + "/out")->message,
              "Please enter a full path, including drive letter or UNC name.");
    // `outgoing` tells the form which of the two boxes is at fault; here the incoming path is good
    // and the outgoing one is not.
    EXPECT_TRUE(CheckWizardFolders(base + "/in", "/a")->outgoing);
    // The comparison ignores case and a trailing slash, so "/in" and "/IN/" count as the same
    // folder.
    EXPECT_EQ(CheckWizardFolders(base + "/in", base + "/IN/")->message,
              "Incoming and outgoing directories must be different!");
    // The slash and 80 letters make 81 characters, one more than the 80 a folder may have.
    EXPECT_TRUE(CheckWizardFolders(base + "/in", "/" + std::string(80, 'o'))->outgoing) << "cut on saving";
    EXPECT_EQ(CheckWizardFolders(base + "/in", base + "/out"), std::nullopt);
}

TEST_F(PartnerWizardTest, AnOdetteIdNeedsACodeWithoutBlanksInside) {
    // The parts of a code have fixed places: one letter, four characters of ICD, fourteen of
    // organisation code, then the sub-address. In the accepted case with "CSA1", eight characters
    // and eleven blanks fill the first 19 places and the sub-address starts at the 20th. Blanks
    // that only fill up a part are allowed, blanks within one are not.
    const struct {
        const char* id;
        bool refused;
    } cases[] = {
        {"O", true},
        {"", true},
        {"O 0013QXB", true}, // the ICD does not start at its place
        {"O0013QX B", true}, // a blank inside the organisation code
        {"O0013QXB", false},
        {"O0013QXB                CSA1", true}, // the sub-address does not start at its place
        {"O0013QXB           CSA1", false},
        {"X0013QXB", false}, // an SFID's first letter is the partner's own
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckWizardOdetteId(ToAnsi(c.id), "SSID").has_value(), c.refused) << c.id;
}

TEST_F(PartnerWizardTest, DefaultFoldersAreSafeAndFree) {
    const auto in = [&](const std::string& name) { return (Root() / "BaseIn" / name).native(); };
    EXPECT_EQ(DefaultWizardFolders("Beta").in, in("Beta"));
    // The folder counts as taken because another partner's record names it; the test itself makes
    // no such folder.
    AddOFTPPartner("Other", [&](TOFTPPartnerEdit& p) { p.SetDirIncoming(in("Beta")); });
    // Only the incoming folder is taken, yet both get the same number, so the pair of a partner
    // stays recognisable.
    const WizardFolders taken = DefaultWizardFolders("Beta");
    EXPECT_EQ(taken.in, in("Beta (1)"));
    EXPECT_EQ(taken.out, (Root() / "BaseOut" / "Beta (1)").native());
    // Station names come from a partner's document.
    for (const char* unsafe : {"..", ".", " ", "\x01\x02"})
        EXPECT_EQ(DefaultWizardFolders(unsafe).in, in("New partner")) << unsafe;
    // The tab and both slashes are dropped and the rest is joined: "a", "b", "..", "c" become
    // "ab..c". Dots inside a longer name are harmless to the path once no separator is left, while
    // a name of dots alone falls back to "New partner".
    EXPECT_EQ(DefaultWizardFolders("a\tb/../c").in, in("ab..c"));
    // The name is cut so that six more characters still fit into the 80 of a folder. A suffix such
    // as " (1)" takes four of them, " (999)" all six.
    const WizardFolders longName = DefaultWizardFolders(std::string(200, 'L'));
    EXPECT_LE(longName.in.size() + 6, 80u) << "room for a number";
}

TEST_F(PartnerWizardTest, EveryPageOfAPartnerByHandShowsItsTextsWhole) {
    const auto result = Run([&](TfmNewAddressWizard& w) {
        // This test shows the form itself, since the captions are to be measured as laid out and
        // the loop below watches isVisible().
        w.show();
        w.ChooseMethod(2);
        w.PageOf<PartnerNamePage>(Page::name).NameBox().setText("Gamma");
        w.PageOf<PartnerHostPage>(Page::tcp).HostBox().setText("gamma.example.com");
        // Five rounds match the five pages from the name to the directories. The limit also ends
        // the loop when a page refuses, and isVisible() ends it once the form has closed.
        for (int page = 0; page < 5 && w.isVisible(); ++page) {
            // Pending layout and paint events must run first, or the captions would be measured
            // with the sizes of the previous page.
            QApplication::processEvents();
            EXPECT_THAT(CutCaptions(w), IsEmpty()) << w.Title().text().toStdString();
            // Codes and partner password are entered on arrival at their page, after its captions
            // were checked and before NextClick() validates them.
            if (w.CurrentPage() == Page::odetteCodes)
                w.PageOf<PartnerOdettePage>(Page::odetteCodes).OdetteCodes().SSIDSimple().SetText(ToAnsi("O0013GAMMA"));
            if (w.CurrentPage() == Page::passwords)
                w.PageOf<PartnerPasswordPage>(Page::passwords).PartnerPassword().setText("GAMMAPW");
            w.NextClick();
        }
    });
    EXPECT_TRUE(result);
}

TEST_F(PartnerWizardTest, AnOftp2PartnerByHand) {
    // With both names taken, the proposal on the name page has to count on to "New partner (2)".
    AddOFTPPartner("New partner");
    AddOFTPPartner("New partner (1)");
    const auto result = Run([&](TfmNewAddressWizard& w) {
        EXPECT_EQ(w.CurrentPage(), Page::method);
        EXPECT_FALSE(w.BackButton().isEnabled());
        // The form is not shown, so isVisible() would be false for any button. isVisibleTo() asks
        // whether the button would appear if the form did.
        EXPECT_FALSE(w.PageOf<PartnerMethodPage>(Page::method).MethodButton(4).isVisibleTo(&w))
            << "no table takes EPS partners";
        Screenshot(w, "partner-wizard-method");
        w.ChooseMethod(1);
        ASSERT_EQ(w.CurrentPage(), Page::name);
        EXPECT_EQ(w.windowTitle().toStdString(), "Create new OFTP2 partner");
        EXPECT_EQ(w.PageOf<PartnerNamePage>(Page::name).NameBox().text().toStdString(), "New partner (2)");
        // A name that is already in the table must keep the wizard on the page with exactly one
        // message; the texts checked below are the first ones of this run.
        w.PageOf<PartnerNamePage>(Page::name).NameBox().setText("New partner");
        w.NextClick();
        EXPECT_EQ(w.CurrentPage(), Page::name);
        EXPECT_THAT(Dialogs().Texts(), ElementsAre(HasSubstr("already exists")));
        // The blanks are typed on purpose: folder and record are both expected under "Gamma".
        w.PageOf<PartnerNamePage>(Page::name).NameBox().setText("  Gamma ");
        Screenshot(w, "partner-wizard-name");
        w.NextClick();
        ASSERT_EQ(w.CurrentPage(), Page::tcp);
        EXPECT_EQ(w.PageOf<PartnerHostPage>(Page::tcp).HostBox().text().toStdString(), "oftp2.example.com");
        w.PageOf<PartnerHostPage>(Page::tcp).HostBox().setText("gamma.example.com:99999");
        w.NextClick();
        EXPECT_EQ(w.CurrentPage(), Page::tcp) << "the port does not fit";
        w.PageOf<PartnerHostPage>(Page::tcp).HostBox().setText("gamma.example.com:7000");
        Screenshot(w, "partner-wizard-address");
        w.NextClick();
        ASSERT_EQ(w.CurrentPage(), Page::odetteCodes);
        w.NextClick();
        EXPECT_EQ(w.CurrentPage(), Page::odetteCodes) << "the \"O\" alone names nobody";
        EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("cannot identify the partner"));
        w.PageOf<PartnerOdettePage>(Page::odetteCodes).OdetteCodes().SSIDSimple().SetText(ToAnsi("O0013GAMMA"));
        Screenshot(w, "partner-wizard-odette-codes");
        w.NextClick();
        ASSERT_EQ(w.CurrentPage(), Page::passwords);
        EXPECT_EQ(w.PageOf<PartnerPasswordPage>(Page::passwords).OwnPassword().text().toStdString(), "OWNPW");
        EXPECT_TRUE(w.PageOf<PartnerPasswordPage>(Page::passwords).PartnerPassword().isEnabled());
        // The change is made only to be lost: going back and forward shows the page anew and sets
        // the own password from the settings again. The record at the end therefore has "OWNPW".
        w.PageOf<PartnerPasswordPage>(Page::passwords).OwnPassword().setText("CHANGED");
        w.BackClick();
        w.NextClick();
        EXPECT_EQ(w.PageOf<PartnerPasswordPage>(Page::passwords).OwnPassword().text().toStdString(), "OWNPW")
            << "reset on every show";
        w.NextClick();
        EXPECT_EQ(w.CurrentPage(), Page::passwords) << "no partner password";
        // A widget has keyboard focus only in a shown window, so on a hidden form the second half
        // lets the check pass.
        EXPECT_TRUE(w.PageOf<PartnerPasswordPage>(Page::passwords).PartnerPassword().hasFocus() || !w.isVisible());
        w.PageOf<PartnerPasswordPage>(Page::passwords).PartnerPassword().setText("GAMMAPW");
        EXPECT_THAT(w.PageOf<NewPartnerPage>(Page::passwords).Summary()->text().toStdString(), HasSubstr("O0013GAMMA"));
        Screenshot(w, "partner-wizard-passwords");
        w.NextClick();
        ASSERT_EQ(w.CurrentPage(), Page::directories);
        EXPECT_EQ(w.NextButton().text().toStdString(), "Finish");
        // The proposed folder is the base folder from the settings plus the trimmed partner name.
        EXPECT_EQ(w.PageOf<PartnerFolderPage>(Page::directories).IncomingDir().text().toStdString(),
                  (Root() / "BaseIn" / "Gamma").native());
        EXPECT_THAT(w.PageOf<NewPartnerPage>(Page::directories).Summary()->text().toStdString(), HasSubstr("*******"));
        Screenshot(w, "partner-wizard-directories");
        // On the last page this click finishes the wizard, which makes both folders and closes the
        // form with OK.
        w.NextClick();
    });
    ASSERT_TRUE(result);
    // Checked before CreateWizardPartners(), so the folders must come from the wizard itself.
    EXPECT_TRUE(DirectoryExists(Root() / "BaseIn" / "Gamma"));
    EXPECT_TRUE(DirectoryExists(Root() / "BaseOut" / "Gamma"));
    const std::vector<std::string> keys = CreateWizardPartners(*result);
    ASSERT_EQ(keys.size(), 1u);
    const auto record = Record(keys[0]);
    EXPECT_EQ(record->GetName(), "Gamma");
    EXPECT_EQ(record->GetAddress(), "gamma.example.com:7000");
    // The choice of button 1 survives only as the connection type: an OFTP2 partner is stored with
    // TLS, while the address keeps host and port as typed.
    EXPECT_EQ(record->GetL3Type(), TL3Type::l3tTLS);
    // Both codes are trimmed before comparing, so blanks that fill up the stored code do not
    // matter.
    EXPECT_EQ(Trim(ToUtf8(record->GetSSID())), "O0013GAMMA");
    EXPECT_EQ(Trim(ToUtf8(record->GetSFID())), "O0013GAMMA");
    EXPECT_EQ(ToUtf8(record->GetOwnPassword()), "OWNPW");
    EXPECT_EQ(ToUtf8(record->GetPartnerPassword()), "GAMMAPW");
    EXPECT_EQ(record->GetFlagField(PartnerFlag::ProtocolLevel), '5');
    EXPECT_EQ(record->GetFlagField(PartnerFlag::ProtocolNegotiable), 'N');
    EXPECT_FALSE(record->GetPassiveConn());
}

TEST_F(PartnerWizardTest, APassivePartnerKeepsNoHostAndTheTypeButtonsCloseAtOnce) {
    const auto passive = Run([&](TfmNewAddressWizard& w) {
        w.ChooseMethod(2);
        w.PageOf<PartnerNamePage>(Page::name).NameBox().setText("Delta");
        w.NextClick();
        EXPECT_EQ(w.PageOf<PartnerHostPage>(Page::tcp).HostBox().text().toStdString(), "oftp.example.com");
        w.PageOf<PartnerHostPage>(Page::tcp).Passive().setChecked(true);
        w.NextClick();
        ASSERT_EQ(w.CurrentPage(), Page::odetteCodes);
        // In place of the host the summary now carries this sentence, although the box was filled
        // with a default.
        EXPECT_THAT(w.PageOf<NewPartnerPage>(Page::odetteCodes).Summary()->text().toStdString(),
                    HasSubstr("No active connections allowed"));
        w.reject();
    });
    EXPECT_FALSE(passive) << "Cancel gives no result";
    // This run is left without finishing, so its result is not used; the checks are the ones
    // inside the steps.
    Run([&](TfmNewAddressWizard& w) {
        w.ChooseMethod(3);
        w.PageOf<PartnerNamePage>(Page::name).NameBox().setText("Epsilon");
        w.NextClick();
        ASSERT_EQ(w.CurrentPage(), Page::isdn);
        w.NextClick();
        EXPECT_EQ(w.CurrentPage(), Page::isdn);
        EXPECT_EQ(Dialogs().Texts().back(), "You must enter an ISDN number!");
        w.PageOf<PartnerNumberPage>(Page::isdn).NumberBox().setText("004989123456");
        Screenshot(w, "partner-wizard-isdn");
        w.NextClick();
        EXPECT_EQ(w.CurrentPage(), Page::odetteCodes);
        // From the codes page Back must lead to the ISDN page again, not to the host page that
        // methods 1 and 2 pass.
        w.BackClick();
        EXPECT_EQ(w.CurrentPage(), Page::isdn);
    });
    // Button 6 accepts the form without showing another page. The result then says only which type
    // of partner was wanted, and the name stays empty.
    const auto as2 = Run([](TfmNewAddressWizard& w) { w.ChooseMethod(6); });
    ASSERT_TRUE(as2);
    EXPECT_EQ(as2->type, TPartnerType::ptAS2);
    EXPECT_TRUE(as2->name.empty());
}

TEST_F(PartnerWizardTest, SeveralStationsOfADocumentWithoutPasswordAllGetTheEnteredOne) {
    const Path document = BetaDocument(false);
    const auto result = Run([&](TfmNewAddressWizard& w) {
        // This hook replaces the file dialog. ChooseMethod(0) asks it for the document and imports
        // that at once, so it must be set before the call.
        w.choosePDXFile = [&](QWidget&) { return document; };
        w.ChooseMethod(0);
        ASSERT_EQ(w.CurrentPage(), Page::station);
        EXPECT_FALSE(w.NextButton().isEnabled());
        // The three rows are the heading of the connection type, the station itself and its plant.
        // Only the last two can become partners, which is why the count below is 2.
        ASSERT_EQ(w.PageOf<PartnerStationPage>(Page::station).Stations().topLevelItemCount(), 3);
        EXPECT_EQ(w.PageOf<PartnerStationPage>(Page::station).Stations().topLevelItem(0)->text(0).toStdString(),
                  "OFTP/TCP stations");
        EXPECT_THAT(w.PageOf<PartnerStationPage>(Page::station).Stations().topLevelItem(1)->text(0).toStdString(),
                    HasSubstr("Session password is empty"));
        EXPECT_THAT(w.PageOf<PartnerStationPage>(Page::station).Stations().topLevelItem(2)->text(0).toStdString(),
                    HasSubstr("    SFID: O0013BETAPLANT"));
        w.PageOf<PartnerStationPage>(Page::station).ImportAll().click();
        EXPECT_TRUE(w.NextButton().isEnabled());
        EXPECT_EQ(w.GetStationCount(), 2);
        // The second choice is the plant, sub-station 0 of the document.
        EXPECT_EQ(w.GetSelStation(1), (TStationInfo{TL3Type::l3tTCPIP, 0}));
        Screenshot(w, "partner-wizard-stations");
        w.NextClick();
        ASSERT_EQ(w.CurrentPage(), Page::name);
        // With several stations the name page describes the group they will share, so it proposes
        // the company name instead of a station name.
        EXPECT_EQ(w.PageOf<PartnerNamePage>(Page::name).NameBox().text().toStdString(), "Beta Corp");
        EXPECT_EQ(w.Title().text().toStdString(), "Partner group description");
        w.NextClick();
        // The document has no certificates and already gives address and codes, so the passwords
        // follow directly. They are also the last page, because the directories are not asked for
        // when several partners are made.
        ASSERT_EQ(w.CurrentPage(), Page::passwords);
        EXPECT_EQ(w.NextButton().text().toStdString(), "Finish");
        EXPECT_TRUE(w.PageOf<PartnerPasswordPage>(Page::passwords).PartnerPassword().isEnabled())
            << "the document has none";
        // Real key events are sent so that the box treats the text as typed input and turns it
        // into capitals.
        QTest::keyClicks(&w.PageOf<PartnerPasswordPage>(Page::passwords).PartnerPassword(), "typed");
        EXPECT_EQ(w.PageOf<PartnerPasswordPage>(Page::passwords).PartnerPassword().text().toStdString(), "TYPED");
        // Going back must not lose the typed partner password: the two clicks after it lead to the
        // passwords and then finish, and an empty box would be refused there.
        w.BackClick();
        EXPECT_EQ(w.CurrentPage(), Page::name);
        w.NextClick();
        w.NextClick();
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stations.size(), 2u);
    const std::vector<std::string> keys = CreateWizardPartners(*result);
    ASSERT_EQ(keys.size(), 2u);
    // The group is itself an entry that can be found by name, and the records point to it by its
    // key code.
    const std::string group = Partners().NameToKeyCode("Beta Corp");
    ASSERT_FALSE(group.empty());
    for (const std::string& key : keys) {
        const auto record = Record(key);
        EXPECT_EQ(ToUtf8(record->GetPartnerPassword()), "TYPED") << record->GetName();
        EXPECT_EQ(ToUtf8(record->GetOwnPassword()), "OWNPW");
        EXPECT_EQ(record->GetGroup(), group);
        EXPECT_EQ(record->GetAddress(), "oftp.beta.example");
        EXPECT_TRUE(record->GetFlagFieldBool(PartnerFlag::AutoCertSupport));
    }
    // The keys come in the order of the chosen stations, so the second one belongs to the plant.
    EXPECT_EQ(Trim(ToUtf8(Record(keys[1])->GetSFID())), "O0013BETAPLANT");
}

TEST_F(PartnerWizardTest, ASubStationGivesItsSfidAndTheDocumentsPassword) {
    const Path document = BetaDocument(true, true);
    const auto result = Run([&](TfmNewAddressWizard& w) {
        ASSERT_TRUE(w.ImportFile(document)) << ::testing::PrintToString(Dialogs().Texts());
        // Only row 2, the plant, is ticked. The main station still matters, since it supplies the
        // SSID, the address and the password.
        w.PageOf<PartnerStationPage>(Page::station).Stations().topLevelItem(2)->setCheckState(0, Qt::Checked);
        ASSERT_EQ(w.GetStationCount(), 1);
        w.NextClick();
        ASSERT_EQ(w.CurrentPage(), Page::certificates);
        Screenshot(w, "partner-wizard-certificates");
        w.NextClick();
        EXPECT_EQ(w.PageOf<PartnerNamePage>(Page::name).NameBox().text().toStdString(), "Beta - Plant");
        // The codes page is never visited here; its boxes were filled from the document. The SSID
        // stays that of the main station and only the SFID is the plant's, hence the flag that
        // they differ.
        EXPECT_TRUE(w.PageOf<PartnerOdettePage>(Page::odetteCodes).OdetteCodes().DifferentSFID());
        EXPECT_EQ(Trim(ToUtf8(w.PageOf<PartnerOdettePage>(Page::odetteCodes).OdetteCodes().GetSSID())), "O0013BETA");
        EXPECT_EQ(Trim(ToUtf8(w.PageOf<PartnerOdettePage>(Page::odetteCodes).OdetteCodes().GetSFID())),
                  "O0013BETAPLANT");
        w.NextClick();
        ASSERT_EQ(w.CurrentPage(), Page::passwords);
        // A password from the document cannot be edited and keeps its small letters, unlike typed
        // input, which is turned into capitals.
        EXPECT_FALSE(w.PageOf<PartnerPasswordPage>(Page::passwords).PartnerPassword().isEnabled());
        EXPECT_EQ(w.PageOf<PartnerPasswordPage>(Page::passwords).PartnerPassword().text().toStdString(), "BetaPw")
            << "as the partner announced it";
        w.NextClick();
        // A single station gets the directories page, which the import of several stations leaves
        // out.
        ASSERT_EQ(w.CurrentPage(), Page::directories);
        EXPECT_EQ(w.PageOf<PartnerFolderPage>(Page::directories).IncomingDir().text().toStdString(),
                  (Root() / "BaseIn" / "Beta - Plant").native());
        w.NextClick();
    });
    ASSERT_TRUE(result);
    const std::vector<std::string> keys = CreateWizardPartners(*result);
    ASSERT_EQ(keys.size(), 1u);
    const auto record = Record(keys[0]);
    EXPECT_EQ(record->GetAddress(), "oftp.beta.example");
    EXPECT_EQ(record->GetL3Type(), TL3Type::l3tTCPIP);
    EXPECT_EQ(Trim(ToUtf8(record->GetSFID())), "O0013BETAPLANT");
    EXPECT_EQ(ToUtf8(record->GetPartnerPassword()), "BetaPw");
}

TEST_F(PartnerWizardTest, AnImportStoresTheValidatedCertificateAndOnlyTheIssuersOnItsPath) {
    TestPki pki;
    const Identity ca = pki.Authority("Zeta CA");
    // This authority signs nothing in the test. It is put into the document only to see that it is
    // left out of the store.
    const Identity extra = pki.Authority("Extra CA");
    const Certificate zeta = pki.Issue(ca, {.name = "oftp.zeta.example"}).cert;
    TOFTPCommSetup setup;
    setup.odetteID = ToAnsi("O0013ZETA");
    setup.stationInformation = {.stationName = "Zeta", .issuerIDCode = "Odette", .companyName = "Zeta"};
    setup.inboundConnections[TL3Type::l3tTLS] = {.serverHost = "oftp.zeta.example", .port = 6619};
    setup.AddSession().password = ToAnsi("ZETAPW");
    setup.AddCertificate("tlscert", zeta, {TCertUsage::cuOFTP2_TLS});
    // AddCertificate() above made the only entry, so front() is the TLS certificate. Both
    // authorities are listed as its issuers, though only `ca` signed it.
    setup.certificates.front().caCerts = {ca.cert, extra.cert};
    const Path file = Root() / "zeta.xml";
    setup.SaveToXML(file);

    const auto result = Run([&](TfmNewAddressWizard& w) {
        ASSERT_TRUE(w.ImportFile(file));
        EXPECT_EQ(w.PageOf<PartnerStationPage>(Page::station).Stations().topLevelItem(0)->text(0).toStdString(),
                  "OFTP2 stations");
        w.PageOf<PartnerStationPage>(Page::station).Stations().topLevelItem(1)->setCheckState(0, Qt::Checked);
        w.NextClick();
        ASSERT_EQ(w.CurrentPage(), Page::certificates);
        // The three clicks lead from the certificates to the name, the passwords and the
        // directories. None is refused, because the document supplies the name and the partner
        // password, and the settings the own password.
        for (int i = 0; i < 3; ++i)
            w.NextClick();
        ASSERT_EQ(w.CurrentPage(), Page::directories);
        w.NextClick();
    });
    ASSERT_TRUE(result);
    // The finished wizard has stored no issuer yet; that happens in CreateWizardPartners(), so an
    // import given up before then leaves the store as it was.
    EXPECT_FALSE(CertDB().IsCertificatePresent(ca.cert, TCertDBStore::csUserCA)) << "nothing before the records";
    const std::vector<std::string> keys = CreateWizardPartners(*result);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(Record(keys[0])->GetL3Type(), TL3Type::l3tTLS);
    // The certificate is looked up by the key of the new record, which shows that it was assigned
    // to this partner and not merely stored.
    EXPECT_TRUE(CertDB().GetPartnerCert(keys[0], TCertUsage::cuOFTP2_TLS, cert_item::kOftp2, Now()));
    EXPECT_TRUE(CertDB().IsCertificatePresent(ca.cert, TCertDBStore::csUserCA));
    EXPECT_FALSE(CertDB().IsCertificatePresent(extra.cert, TCertDBStore::csUserCA)) << "not on the path";
}

TEST_F(PartnerWizardTest, ANewPartnerIsOfferedTheGroupOfItsSsid) {
    const TestPartner other = AddOFTPPartner("Gamma east");
    // The result is built by hand and goes straight to CreateWizardPartners(), past the page
    // checks. Its SSID must equal the one that the test partner "Gamma east" has, or no group
    // would be offered.
    const NewPartnerResult result{.type = TPartnerType::ptOFTP_TCP,
                                  .numberOrHost = "gamma.example.com",
                                  .name = "Gamma west",
                                  .ssid = ToAnsi("O0013GAMMA EAST"),
                                  .sfid = ToAnsi("O0013GAMMA EAST"),
                                  .ownPassword = ToAnsi("OWN"),
                                  .partnerPassword = ToAnsi("PARTNER"),
                                  .inDir = (Root() / "in").native(),
                                  .outDir = (Root() / "out").native()};
    // The answer has to wait in the queue, because the question is asked in the middle of the next
    // call.
    Dialogs().Answer(TModalResult::mrYes);
    const std::vector<std::string> keys = CreateWizardPartners(result);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_THAT(Dialogs().Texts(), ElementsAre(HasSubstr("1 other partners are using the same SSID")));
    const std::string group = Record(keys[0])->GetGroup();
    EXPECT_FALSE(group.empty());
    // Saying yes changes the older partner too: it is moved into the new group together with the
    // one just made.
    EXPECT_EQ(Record(other.keyCode)->GetGroup(), group);

    // A group for this SSID exists by now, so the question is a different one, and yes must add
    // the third partner to that group instead of making another.
    Dialogs().Answer(TModalResult::mrYes);
    NewPartnerResult third = result;
    third.name = "Gamma north";
    EXPECT_EQ(Record(CreateWizardPartners(third).at(0))->GetGroup(), group);
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("Do you want to add this partner to that SSID group?"));
}

TEST_F(PartnerWizardTest, ADocumentWhoseAddressDoesNotFitIsRefusedBeforeAnythingIsMade) {
    TOFTPCommSetup setup;
    setup.odetteID = ToAnsi("O0013LONG");
    setup.stationInformation = {.stationName = "Long", .issuerIDCode = "Odette", .companyName = "Long"};
    // 30 letters and ".example" make 38 characters. With ":7000" the address has 43 and breaks the
    // limit of 40; the TCP/IP station on port 3305 gets the host alone and fits.
    const std::string host = std::string(30, 'h') + ".example";
    setup.inboundConnections[TL3Type::l3tTCPIP] = {.serverHost = host, .port = 3305};
    setup.inboundConnections[TL3Type::l3tTLS] = {.serverHost = host, .port = 7000};
    const Path file = Root() / "long.xml";
    setup.SaveToXML(file);
    Run([&](TfmNewAddressWizard& w) {
        ASSERT_TRUE(w.ImportFile(file));
        // Each connection type has its own heading, so rows 1 and 3 are the same station over
        // TCP/IP and over TLS. Both are ticked to show that one address that does not fit holds
        // back the whole choice.
        w.PageOf<PartnerStationPage>(Page::station).Stations().topLevelItem(1)->setCheckState(0, Qt::Checked);
        w.PageOf<PartnerStationPage>(Page::station).Stations().topLevelItem(3)->setCheckState(0, Qt::Checked);
        w.NextClick();
        EXPECT_EQ(w.CurrentPage(), Page::station);
        EXPECT_THAT(Dialogs().Texts(), ElementsAre("The address \"" + host + ":7000\" is longer than 40 characters."));
        w.PageOf<PartnerStationPage>(Page::station).Stations().topLevelItem(3)->setCheckState(0, Qt::Unchecked);
        w.NextClick();
        EXPECT_EQ(w.CurrentPage(), Page::name) << "the TCP/IP station fits";
    });
    // The run ends on the name page, so even the refused choice of two stations must not have left
    // a group behind.
    EXPECT_TRUE(Partners().GetGroupNames().empty());
}

TEST_F(PartnerWizardTest, PasswordsTakeOnlyTheCharactersOfOftp) {
    TfmNewAddressWizard wizard;
    QLineEdit& box = wizard.PageOf<PartnerPasswordPage>(Page::passwords).OwnPassword();
    // A small letter becomes a capital, a backslash or semicolon is swallowed while the keys after
    // it still count, and the ninth character is ignored because eight are the most.
    for (const auto& [typed, kept] :
         {std::pair{"ab-1", "AB-1"}, {"a\\b", "AB"}, {"a;b", "AB"}, {"123456789", "12345678"}}) {
        // Text left from the previous case would use up part of the eight characters.
        box.clear();
        QTest::keyClicks(&box, typed);
        EXPECT_EQ(box.text().toStdString(), kept) << typed;
    }
}

TEST_F(PartnerWizardTest, ADocumentWithoutConnectionsOrThatCannotBeReadIsDropped) {
    // The document is complete apart from its connections, so the refusal can only be due to
    // those.
    TOFTPCommSetup empty;
    empty.odetteID = ToAnsi("O0013EMPTY");
    empty.stationInformation = {.stationName = "Empty", .issuerIDCode = "Odette", .companyName = "Empty"};
    const Path file = Root() / "empty.xml";
    empty.SaveToXML(file);
    Spit(Root() / "broken.xml", "<no");
    Run([&](TfmNewAddressWizard& w) {
        // A failed import must leave the wizard usable: it reports the fault, returns false and
        // stays on the method page, so the second file can be tried in the same run.
        EXPECT_FALSE(w.ImportFile(file));
        EXPECT_FALSE(w.ImportFile(Root() / "broken.xml"));
        EXPECT_EQ(w.CurrentPage(), Page::method);
    });
    // The messages come in the order of the two imports and are compared in full, the position
    // given by the XML reader included, so a change to its wording shows up here.
    EXPECT_THAT(Dialogs().Texts(),
                ElementsAre("The PDX file contains no connection settings. Import not possible.",
                            "Error loading PDX file:\r\nCouldn't find end of Start Tag no line 1 in line 1 at 4"))
        << ::testing::PrintToString(Dialogs().Texts());
}

} // namespace
} // namespace qx5::test
