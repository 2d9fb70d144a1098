/*
 * Drives the AS2 pages of the partner dialog and the AS2 option page, and checks what reaches the
 * database. Where a dialog runs modally, WhenDialogOpens is given the operator's actions first and
 * ExecuteNew or ExecuteEdit is called after it. The other tests add the registered pages to a
 * dialog that is not executed, set the fields directly and call the validation. The dialog calls
 * leave storing to the caller, so the tests save the record themselves and read it back.
 */
#include "as2/as2_settings.h"
#include "as2/message/as2_algorithms.h"
#include "as2/support/as2_fixture.h"
#include "common/partners/partners.h"
#include "common/settings/general_settings.h"
#include "gui/register_gui.h"
#include "gui/support/dialog_driver.h"
#include "gui/support/gui_fixture.h"
#include "gui/transports/as2_option_page.h"
#include "gui/transports/as2_partner_pages.h"
#include "gui/transports/as2_security_page.h"
#include "support/files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

// A partner certificate imported with all of these usages clears the HTTPS errors of both pages.
const TCertUsageSet kAllAS2Usages{TCertUsage::cuOFTP2_TLS, TCertUsage::cuOFTP2_FileEncrytion,
                                  TCertUsage::cuOFTP2_FileSigning, TCertUsage::cuAS2_MDNSigning};

/// Our own AS2 server as the partner, as in the transport's tests, with the partner dialog of the screens.
class AS2PartnerPagesTest : public AS2Test {
protected:
    AS2PartnerPagesTest() {
        TestApplication();
        RegisterPartnerEditPages(GetServices(), true);
    }

    // Returns the texts of the errors in the order the page reports them. Warnings are collected
    // but dropped, so an empty result does not mean that there were none.
    static std::vector<std::string> Errors(TfrPartnerEditPage& page) {
        EditProblems errors, warnings;
        page.ValidateInput(errors, warnings);
        std::vector<std::string> texts;
        for (const EditProblem& error : errors)
            texts.push_back(error.text);
        return texts;
    }
};

TEST(AS2PartnerUrl, TakesTheUrlApartWithTheDefaultsOfItsProtocol) {
    struct Case {
        std::string text;
        std::string protocol, host;
        int port;
    };
    // A text without a protocol is taken as https. Port 80 is the default for http, while ftp gets
    // 443 like https: the protocol is passed on here and refused later by the Send page. User,
    // password and path are left out of the result, and an IPv6 host loses its brackets, so
    // "[::1]:444" gives host "::1" and port 444.
    for (const Case& c : std::vector<Case>{{"https://as2.example.com/as2", "https", "as2.example.com", 443},
                                           {"http://as2.example.com", "http", "as2.example.com", 80},
                                           {"as2.example.com:8443/in", "https", "as2.example.com", 8443},
                                           {"ftp://files.example.com", "ftp", "files.example.com", 443},
                                           {"https://user:pw@[::1]:444/x", "https", "::1", 444}}) {
        const auto url = ParsePartnerUrl(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->protocol, c.protocol) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
    }
    // A port above 65535 or one that is not a number makes the whole URL invalid; it does not fall
    // back to the default.
    EXPECT_FALSE(ParsePartnerUrl("https://host:99999/"));
    EXPECT_FALSE(ParsePartnerUrl("https://host:x/"));
}

TEST_F(AS2PartnerPagesTest, APartnerMadeInTheDialogReceivesAFile) {
    // The fixture's own record would answer for our AS2 identifier: the dialog's partner takes its place.
    ChangePartner([](AS2PartnerDB& partner) { partner.DeleteCurrentSet(); });
    const Path in = Root() / "In" / "Dialog", out = Root() / "Out" / "Dialog";
    // The actions are registered before ExecuteNew, which does not return until the dialog is
    // closed.
    WhenDialogOpens([&](TfmPartnerEditDlg& dialog) {
        auto& main = PageOf<TfrAS2Partner_Main>(dialog);
        EXPECT_EQ(main.Rows().name.text(), "AS2 Partner");
        QTest::keyClicks(&main.AS2Id(), QString::fromStdString(std::string(kOwnId)));
        main.Rows().name.setText("Dialog AS2");
        main.Rows().dirIn.setText(QString::fromStdString(in.native()));
        main.Rows().dirOut.setText(QString::fromStdString(out.native()));
        auto& send = PageOf<TfrAS2Partner_Send>(dialog);
        QTest::keyClicks(&send.Url(), QString::fromStdString(Url()));
        auto& security = PageOf<TfrAS2Partner_Security>(dialog);
        security.Encryption().setCurrentIndex(3);                     // AES 256
        security.Signature().setCurrentIndex(2);                      // SHA-256
        security.findChildren<QCheckBox*>().back()->setChecked(true); // no domain check on loopback
        // The partner is our own server, so its certificate is our own, taken without the private
        // key as a real partner would send it.
        ASSERT_TRUE(ImportIntoList(security.Certificates(), own.cert.WithoutKey(), kAllAS2Usages));
        ScreenshotPages(dialog, "as2_partner");
        QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
        // OK leaves the dialog open when a page reports an error; the messages it showed then
        // explain the failure.
        EXPECT_FALSE(dialog.isVisible()) << testing::PrintToString(dialog.ShownMessages());
    });
    // ExecuteNew hands back the closed dialog with its values, or null after Cancel. Nothing is in
    // the database until SaveToDB has filled a new record and SaveCurrentSet has written it.
    const auto dialog = TfmPartnerEditDlg::ExecuteNew(TPartnerType::ptAS2);
    ASSERT_NE(dialog, nullptr);
    const auto record = Partners().GetNewPartner(TPartnerType::ptAS2);
    dialog->SaveToDB(*record);
    record->SaveCurrentSet();
    // Send works with the fixture's partner and outgoing folder, so both are pointed at the
    // partner just made.
    keyCode = record->GetKeyCode();
    outDir = out;
    std::filesystem::create_directories(out);

    ASSERT_TRUE(Send("ORDERS.edi", "UNA:+.? 'UNB+UNOC:3'"));
    // The file leaves through the partner and comes back to the same server, which files it in the
    // incoming folder entered in the dialog.
    EXPECT_EQ(Slurp(in / "ORDERS.edi"), "UNA:+.? 'UNB+UNOC:3'");
    EXPECT_THAT(eerps, testing::SizeIs(1));
    AS2PartnerDB stored;
    ASSERT_TRUE(stored.SetPartner(keyCode));
    // The lists are set by index but the record holds the algorithm's number: entry 3 of the
    // encryption list is stored as 28679.
    EXPECT_EQ(stored.GetEncryptionAlgorithm(), 28679);
    EXPECT_TRUE(stored.GetEncryptMsgs() && stored.GetSignedMsgs());
    // The test did not touch the receipt mode or the content type, so these are the values a new
    // partner gets from the dialog.
    EXPECT_EQ(stored.GetMDNRequestMode(), TMDNRequestMode::mrmSyncronous);
    EXPECT_EQ(stored.GetContentType(), "application/edi-consent");
}

TEST_F(AS2PartnerPagesTest, OpeningAndSavingWithoutAnEditChangesNothingAndCancelStoresNothing) {
    // Values that the lists do not offer must survive: a digest the list lacks, and an encryption that is off.
    ChangePartner([](AS2PartnerDB& partner) {
        partner.SetSigAlgMsg(static_cast<int>(TAS2Digest::sdaSHA224));
        partner.SetSignedMsgs(true);
        partner.SetEncryptMsgs(false);
        // The empty line in the middle must survive the way through the edit field and back.
        partner.SetNotes({"first", "", "third"});
        partner.SetEncoding(TAS2TransferEncoding::Base64);
        partner.SetMDNDeliveryMode(TMDNDeliveryMode::mdmAlwaysAsynchronous);
        partner.SetMdnHosts({"https://mdn.example.com", "receipts.example.com"});
    });
    // Reads the partner through a new record on every call, so the comparison sees what is stored
    // and not what an open record holds.
    const auto stored = [this] {
        AS2PartnerDB partner;
        EXPECT_TRUE(partner.SetPartner(keyCode));
        return RecordValues(partner);
    };
    const std::vector<std::string> before = stored();
    for (const bool ok : {true, false}) {
        WhenDialogOpens([ok](TfmPartnerEditDlg& dialog) {
            QTest::mouseClick(ok ? &dialog.OkButton() : &dialog.CancelButton(), Qt::LeftButton);
        });
        AS2PartnerDB partner(DBMode::Write);
        ASSERT_TRUE(partner.SetPartner(keyCode));
        const int result = TfmPartnerEditDlg::ExecuteEdit(partner);
        // The result is 1 for OK and 2 for Cancel. ExecuteEdit does not save; the caller does so
        // after a 1.
        EXPECT_EQ(result, ok ? 1 : 2);
        if (result == 1)
            partner.SaveCurrentSet();
        EXPECT_EQ(stored(), before) << (ok ? "OK" : "Cancel");
    }

    WhenDialogOpens([](TfmPartnerEditDlg& dialog) { QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton); });
    EXPECT_EQ(TfmPartnerEditDlg::ExecuteNew(TPartnerType::ptAS2), nullptr);
    EXPECT_EQ(stored(), before);
    // The one partner left is the fixture's: cancelling a new partner adds no record.
    EXPECT_EQ(Partners().GetPartners({.types = {TPartnerType::ptAS2}}).size(), 1u);
}

TEST_F(AS2PartnerPagesTest, HttpsWithoutATlsCertificateIsRefusedOnBothPages) {
    // The dialog is built by hand and not executed, so the pages can be changed and validated step
    // by step without a modal loop.
    TfmPartnerEditDlg dialog(TPartnerType::ptAS2, true);
    dialog.AddPages(PartnerEditPages().GetRegisteredPages(TPartnerType::ptAS2)->PageClasses());
    auto& main = PageOf<TfrAS2Partner_Main>(dialog);
    auto& send = PageOf<TfrAS2Partner_Send>(dialog);
    auto& security = PageOf<TfrAS2Partner_Security>(dialog);
    send.Url().setText("https://as2.example.com/in");
    // Each page checks against data the other one holds: the URL is on the Send page, the
    // certificates are on the security page. UpdateSharedData passes a page's current values on,
    // so it has to follow a change before the other page is validated.
    send.UpdateSharedData();
    security.UpdateSharedData();
    // The import wizard may fetch the TLS certificate from where the URL points.
    security.BeforeShow();
    EXPECT_EQ(security.Certificates().gdHost, "as2.example.com");
    // The URL names no port, so the default of https is used.
    EXPECT_EQ(security.Certificates().gdPort, 443u);
    EXPECT_THAT(Errors(send), Contains(testing::StartsWith("Using HTTPS for connection requires a partner certificate "
                                                           "for TLS!. Please check")));
    EXPECT_THAT(Errors(security), ElementsAre("Using HTTPS for connection requires a partner certificate for TLS!"));

    ASSERT_TRUE(ImportIntoList(security.Certificates(), own.cert.WithoutKey(), kAllAS2Usages));
    // Passes the imported certificate on, which clears the error on the Send page as well.
    security.UpdateSharedData();
    EXPECT_THAT(Errors(send), IsEmpty());
    EXPECT_THAT(Errors(security), IsEmpty());

    send.Url().setText("ftp://files.example.com/");
    // No UpdateSharedData is needed here: the protocol is checked against the page's own field.
    EXPECT_THAT(Errors(send),
                ElementsAre("Invalid protocol \"ftp\" used in Host / URL. Only \"http\" or \"https\" are allowed!"));

    // An empty AS2 identifier is the first error of the general page, and OK puts the focus there.
    EXPECT_THAT(Errors(main), ElementsAre("The AS2 identifier cannot be empty!"));
    dialog.show();
    QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.SelectedPage(), &main);
    // focusWidget of a window gives the child that has the focus or would get it on activation, so
    // the check does not need the window to be active.
    EXPECT_EQ(dialog.focusWidget(), &main.AS2Id());
}

TEST_F(AS2PartnerPagesTest, FoldersFollowTheNameOfANewPartnerUntilOneIsEdited) {
    Settings().Set(kBaseIn, (Root() / "base-in").native());
    Settings().Set(kBaseOut, (Root() / "base-out").native());
    TfmPartnerEditDlg dialog(TPartnerType::ptAS2, true);
    dialog.AddPages(PartnerEditPages().GetRegisteredPages(TPartnerType::ptAS2)->PageClasses());
    auto& rows = PageOf<TfrAS2Partner_Main>(dialog).Rows();
    rows.name.setText("Werk Nord");
    // The folder is the base, a separator and the name. It is formed again on each change of the
    // name.
    EXPECT_EQ(rows.dirIn.text().toStdString(), (Root() / "base-in").native() + "/Werk Nord");
    rows.name.setText("");
    // Without a name the folder is empty and not the bare base, which partners would otherwise
    // share.
    EXPECT_TRUE(rows.dirOut.text().isEmpty());
    rows.dirOut.setText("/data/out");
    rows.name.setText("Werk Süd");
    // An edited folder no longer follows the name.
    EXPECT_EQ(rows.dirOut.text(), "/data/out");

    // A base in the stored form keeps its backslashes.
    Settings().Set(kBaseIn, "%PROFILE%\\Odette\\In");
    TfmPartnerEditDlg stored(TPartnerType::ptAS2, true);
    stored.AddPages(PartnerEditPages().GetRegisteredPages(TPartnerType::ptAS2)->PageClasses());
    auto& storedRows = PageOf<TfrAS2Partner_Main>(stored).Rows();
    storedRows.name.setText("Werk West");
    // The separator added before the name follows the style of the base: a backslash here, a slash
    // above.
    EXPECT_EQ(storedRows.dirIn.text().toStdString(), "%PROFILE%\\Odette\\In\\Werk West");

    // A name longer than the table's field is refused, not cut.
    rows.name.setText(QString(81, 'x'));
    // The name set above has 81 characters, one more than allowed.
    EXPECT_THAT(Errors(PageOf<TfrAS2Partner_Main>(dialog)), Contains(testing::HasSubstr("longer than the 80")));
}

TEST_F(AS2PartnerPagesTest, TheOptionPageFollowsTheSecurityLevelAndFillsTheMessageIdRight) {
    Settings().Set(kAS2ServerPort, 4443);
    Settings().Set(kAS2TLS11, true);
    Settings().Set(kAS2TLS10, true);
    Settings().Set(kAS2TLSLevel, std::string("high"));
    Settings().Set(kAS2MsgIdRight, std::string());
    const OptionSheet sheet = AS2OptionSheet();
    EXPECT_EQ(sheet.TreeCaption(), "AS2");
    const auto page = sheet.createFrame();
    page->LoadOptions();
    const auto boxes = page->findChildren<QCheckBox*>();
    // Throws with the caption when no box carries it, so a renamed switch shows up as a named
    // failure and not as a null pointer.
    const auto box = [&](const std::string& caption) {
        for (QCheckBox* b : boxes)
            if (b->text().toStdString() == caption)
                return b;
        throw std::runtime_error(caption);
    };
    QCheckBox* tls11 = box("TLS 1.1 (not recommended)");
    QCheckBox* tls10 = box("TLS 1.0 (not recommended)");
    // Both versions are stored as on, but the level "high" shows them off and locks them. Showing
    // them so must not count as a change by the operator.
    EXPECT_FALSE(tls11->isEnabled() || tls11->isChecked() || tls10->isEnabled() || tls10->isChecked());
    EXPECT_FALSE(page->Modified());
    // Picked by position: this is the second combo box in the page's child order, so a box added
    // before it would shift the index.
    auto* level = page->findChildren<QComboBox*>().at(1);
    level->setCurrentIndex(3); // insecure shows what is stored
    EXPECT_TRUE(tls11->isChecked() && tls10->isChecked() && tls10->isEnabled());

    // Only the TLS switches changed: no port question, and the page saves.
    EXPECT_TRUE(page->ValidateInput());
    page->SaveOptions();
    // The setting was empty before; saving filled it with our own AS2 identifier.
    EXPECT_EQ(Settings().Get(kAS2MsgIdRight), std::string(kOwnId));
    EXPECT_EQ(Settings().Get(kAS2TLSLevel), "insecure");
    EXPECT_FALSE(page->Modified());
    page->resize(720, 800);
    page->show();
    SaveScreenshot(*page, "as2_options");
}

} // namespace
} // namespace qx5::test
