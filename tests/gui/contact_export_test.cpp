/*
 * Covers the export of the own station's contact data: the proposed file name, the wizard, the PDX
 * file and the plain text contact sheet. The fixture sets up one complete station under own ID 0,
 * and the tests read it through the wizard and the export functions. ExportContactData takes a
 * callback that stands in for showing the wizard: it sets the fields, clicks the button and
 * returns the dialog result. The wizard's chooseFile hook replaces the save dialog, so it must be
 * set before the final click.
 */
#include "common/folders/dir_manager.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "gui/contact/contact_commands.h"
#include "gui/contact/contact_export_wizard.h"
#include "gui/support/gui_fixture.h"
#include "platform/files.h"
#include "security/support/security_fixture.h"
#include "support/shell.h"

#include <QCheckBox>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;

TEST(ContactExport, TheProposedNameComesFromTheStationAndIsSafe) {
    const auto named = [](std::string company, std::string station) {
        TMandant id{.sxID = "O0013OWN"};
        id.stationInfo = TStationInformation{.stationName = station, .companyName = company};
        return ProposedPDXFileName(id);
    };
    // Company and station follow the prefix, joined by underscores, and an empty part disappears
    // together with its separator. With both empty the own ID is used instead.
    EXPECT_EQ(named("Acme", "Plant4"), "OFTP_PDX_Acme_Plant4.xml");
    EXPECT_EQ(named("", "Plant4"), "OFTP_PDX_Plant4.xml");
    EXPECT_EQ(named("Acme", ""), "OFTP_PDX_Acme.xml");
    EXPECT_EQ(named("", ""), "OFTP_PDX_O0013OWN.xml");
    // Slashes are removed but dots stay, so "../../etc" becomes "....etc" and the name cannot lead
    // into another folder.
    EXPECT_EQ(named("../../etc", "x"), "OFTP_PDX_....etc_x.xml");
}

class ContactExportTest : public GuiTest {
protected:
    ContactExportTest() {
        StartSecurity(GetServices());
        TOwnStationInfo::ChangeOwnOdetteID("0013", "OWN", "");
        Settings().Set(kPDXDefaultPassword, "KELVINOR");
        // Without own certificates, nothing may call for them.
        for (const auto* usage :
             {&kPDXSecureAuthentication, &kPDXEncryptedInbound, &kPDXSignedInbound, &kPDXSignedEERPsInbound,
              &kPDXEncryptedOutbound, &kPDXSignedOutbound, &kPDXSignedEERPsOutbound})
            Settings().Set(*usage, "forbidden");
        // The station is changed on a copy and takes effect with Update. The export takes its
        // company, address and contact from these values, and the tests below compare against
        // them.
        TMandant own = MandantManager().GetMandant(0);
        own.hostName = "oftp.example.com";
        own.stationInfo = TStationInformation{.stationName = "Plant4",
                                              .issuerIDCode = "O0013OWN",
                                              .companyName = "Acme",
                                              .addressLines = {"Main St 1"},
                                              .zipCode = "12345",
                                              .city = "Springfield",
                                              .contacts = {{.name = "Ann", .email = {"ann@example.com"}}}};
        MandantManager().Update(own);
    }
};

TEST_F(ContactExportTest, FinishNeedsAPasswordAndAConnectionType) {
    ContactExportWizard wizard;
    EXPECT_FALSE(wizard.NextButton().isEnabled());
    wizard.PDXFile().click();
    EXPECT_EQ(wizard.NextButton().text().toStdString(), "Finish");
    EXPECT_TRUE(wizard.NextButton().isEnabled());
    EXPECT_EQ(wizard.Password().echoMode(), QLineEdit::Password);
    Screenshot(wizard, "contact-export-pdx");
    // Two conditions are tested in turn. With TCP off and TLS on, the empty password alone blocks
    // the button, and "pw" frees it. Switching TLS off as well leaves no connection type, which
    // blocks it again despite the password.
    wizard.Password().clear();
    wizard.TCP().setChecked(false);
    EXPECT_FALSE(wizard.NextButton().isEnabled());
    wizard.Password().setText("pw");
    EXPECT_TRUE(wizard.NextButton().isEnabled());
    wizard.TLS().setChecked(false);
    EXPECT_FALSE(wizard.NextButton().isEnabled());
    EXPECT_EQ(wizard.GetSFIDIdx(), 0);

    bool asked = false;
    // An empty optional means that the user cancelled the save dialog. The flag proves that the
    // hook was called, since a rejected result alone could have another cause.
    wizard.chooseFile = [&](QWidget*, const std::string& proposed) -> std::optional<Path> {
        asked = true;
        EXPECT_EQ(proposed, "OFTP_PDX_Acme_Plant4.xml");
        return std::nullopt;
    };
    wizard.TLS().setChecked(true);
    wizard.NextButton().click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(wizard.result(), QDialog::Rejected) << "a cancelled save dialog ends the wizard";
}

TEST_F(ContactExportTest, ThePDXFileCarriesTheStationAndThePassword) {
    const Path file = DirMan().Decode("$PREF$") / "out.xml";
    // The callback's return value tells the export how the wizard ended, so the click on Finish
    // has to come before result() is read.
    ExportContactData(nullptr, [&](ContactExportWizard& wizard) {
        wizard.PDXFile().click();
        wizard.TLS().setChecked(false);
        wizard.Password().setText("pw");
        wizard.chooseFile = [&](QWidget*, const std::string&) { return std::optional<Path>(file); };
        wizard.NextButton().click();
        return wizard.result();
    });
    ASSERT_THAT(Dialogs().Texts(), ::testing::IsEmpty());
    const std::string xml = Slurp(file);
    EXPECT_THAT(xml, HasSubstr("Acme"));
    // "pw" was typed and "PW" is expected, so the password is written in upper case.
    EXPECT_THAT(xml, HasSubstr("PW")) << "the password typed in the wizard";
    // This needs xmllint on the machine; exit code 0 means that it could parse the file.
    EXPECT_EQ(Shell("xmllint --noout " + ShellQuote(file.native())).exitCode, 0) << "well-formed";
}

TEST_F(ContactExportTest, AMissingStationSaysWhatIsMissingAndWritesNothing) {
    const Path file = DirMan().Decode("$PREF$") / "out.xml";
    TMandant own = MandantManager().GetMandant(0);
    // A single blank counts as an empty station name. The wizard still finishes, and the export
    // then reports the missing field.
    own.stationInfo->stationName = " ";
    MandantManager().Update(own);
    ExportContactData(nullptr, [&](ContactExportWizard& wizard) {
        wizard.PDXFile().click();
        wizard.chooseFile = [&](QWidget*, const std::string&) { return std::optional<Path>(file); };
        wizard.NextButton().click();
        return wizard.result();
    });
    EXPECT_THAT(Dialogs().Texts(), ::testing::ElementsAre("Error  while creating partner XML from global preferences."
                                                          "\r\nStation name for \"O0013OWN\" is empty"));
    // The file name had already been chosen, so its absence shows that the failed export did not
    // leave a partial file behind.
    EXPECT_FALSE(FileExists(file));
}

TEST_F(ContactExportTest, TheContactSheetListsWhatIsKnown) {
    const std::string sheet = ContactSheetText();
    EXPECT_THAT(sheet, HasSubstr("OFTP/OFTP2 Contact sheet\n" + std::string(50, '-') + "\n\n*****"));
    EXPECT_THAT(sheet, HasSubstr("Acme\nMain St 1\n12345 Springfield\n\nContact:\nAnn\nEmail: ann@example.com\n"));
    // With no separate SFID the sheet says so in words instead of repeating the SSID.
    EXPECT_THAT(sheet, HasSubstr("SSID: O0013OWN\nSFID same as SSID\n"));
    EXPECT_THAT(sheet, HasSubstr("OFTP port      : 3305"));
    EXPECT_THAT(sheet, ::testing::Not(HasSubstr("OFTP2 domain"))) << "no TLS certificate";
}

} // namespace
} // namespace qx5::test
