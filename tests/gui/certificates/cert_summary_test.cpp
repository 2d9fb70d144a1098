/*
 * Tests the usage frame, the rows that summarise a certificate request, and the summary dialog
 * built on both. The fixture stores a request or a self-signed certificate in the certificate
 * database and passes a reference to it to the dialog. Tests then change usages or the start time,
 * watch when Save becomes available, and call ConfirmClose with a prepared answer to see whether
 * the changes are accepted. Exported files are checked by running openssl on them.
 */
#include "gui/certificates/cert_req_summary.h"
#include "gui/certificates/cert_usages.h"
#include "gui/support/gui_fixture.h"
#include "platform/pki/certificate_builder.h"
#include "security/support/security_fixture.h"
#include "support/files.h"
#include "support/shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using enum TCertUsage;
using enum TCertRefKeyUsage;

// All six usages; tests narrow this set through the key usage or through the usages they allow.
const TCertUsageSet kAll{cuOFTP2_TLS,         cuOFTP2_FileEncrytion,  cuOFTP2_FileSigning,
                         cuOFTP2_EERPSigning, cuOFTP2_Authentication, cuAS2_MDNSigning};

class CertSummaryTest : public GuiTest {
protected:
    CertSummaryTest() { StartSecurity(GetServices()); }

    // Generating an RSA key is slow, so one key is created on first use and shared by the requests
    // and certificates of this fixture.
    static const PrivateKey& Key() {
        static const PrivateKey key = GenerateRsaKey(2048);
        return key;
    }

    TCertReference StoredRequest(const RequestSpec& spec) {
        const CertificateRequest request = MakeRequest(spec, Key());
        CertDB().AddCertificateReq(request);
        return TCertReference::CreateFromRequest(request, {cuOFTP2_FileSigning});
    }

    TCertReference StoredCertificate(TCertUsageSet usages) {
        SelfSignedSpec spec;
        spec.subject = {{"C", "DE"}, {"O", "Velmora Software"}, {"CN", "own.example.com"}};
        // A fixed start date keeps the dialog's initial use-from date predictable: the last test
        // expects 2026-01-01 with only the time changed.
        spec.notBefore = SystemTime(std::chrono::sys_days(std::chrono::year(2026) / 1 / 1));
        spec.notAfter = spec.notBefore + std::chrono::days(800);
        const Certificate certificate = MakeSelfSigned(spec, Key());
        CertDB().AddCertificate(certificate, TCertDBStore::csOwn);
        return TCertReference::CreateFromCert(certificate, TCertDBStore::csOwn, usages);
    }
};

TEST_F(CertSummaryTest, TheUsageFrameOffersWhatTheKeyPermitsAndTracksChanges) {
    // A key limited to digital signatures leaves the three signing usages. An empty key usage
    // means no restriction, so all six remain, and the second argument limits the result further.
    EXPECT_THAT(OfferedUsages({ckuDigitalSignature}, kAll),
                ElementsAre(cuOFTP2_FileSigning, cuOFTP2_EERPSigning, cuAS2_MDNSigning));
    EXPECT_EQ(OfferedUsages({}, kAll).size(), 6u);
    EXPECT_THAT(OfferedUsages({}, {cuOFTP2_TLS}), ElementsAre(cuOFTP2_TLS));

    // Declared before the frame, so it is destroyed after it; the frame holds a pointer to this
    // button.
    QPushButton save;
    TfrUsages frame;
    frame.show();
    frame.SetSaveBtn(&save);
    // Starts disabled, so that a later enabled state can only come from a change in the frame.
    save.setEnabled(false);
    const DateTime useFrom = DateTime::From({2027, 3, 1, 8, 30});
    frame.SetDateTime(useFrom);
    EXPECT_EQ(frame.DatePicker().text().toStdString(), "03/01/2027") << "the window's one date form, not the desktop's";
    frame.SetUsages({}, {cuOFTP2_TLS}, {cuOFTP2_TLS}, false);
    ASSERT_EQ(frame.GetNumOfCheckBoxes(), 1);
    // The one purpose cannot be taken away.
    frame.GetUsages(0)->click();
    EXPECT_TRUE(frame.GetUsages(0)->isChecked());
    EXPECT_FALSE(save.isEnabled());

    frame.TimePicker().setTime(QTime(9, 0));
    EXPECT_TRUE(save.isEnabled());
    // Going back to the original 8:30 disables Save again: the frame compares with the initial
    // value instead of remembering that something was touched.
    frame.TimePicker().setTime(QTime(8, 30));
    EXPECT_FALSE(save.isEnabled());
    EXPECT_EQ(frame.GetUseFrom(), useFrom);

    frame.ClearUsages();
    // With the last argument true, the offered usages all start checked although none is passed as
    // selected, and unchecking one does not enable Save.
    frame.SetUsages({}, kAll, {}, true);
    EXPECT_EQ(frame.Checked(), kAll);
    frame.GetUsages(2)->click();
    EXPECT_FALSE(save.isEnabled());
}

TEST_F(CertSummaryTest, ARequestSummaryListsOnlyFilledRows) {
    RequestSpec spec;
    spec.subject = {{"CN", "qx5.example.com"}, {"O", "Velmora Software"}, {"L", "Köln"}};
    // Organizational unit, country and the other fields that were not given produce no row at all,
    // and ElementsAre also fixes the order of the rest.
    EXPECT_THAT(CertReqSummaryRows(MakeRequest(spec, Key())),
                ElementsAre(Pair("Common name", "qx5.example.com"), Pair("Organization", "Velmora Software"),
                            Pair("Locality", "Köln"), Pair("Public key length", "2048")));
    spec.subject.push_back({"C", "DE"});
    // Four kinds of alternative name in one list; they are told apart by their form, so the
    // address gets the row "IP address" and the oftp: URI the row "OFTP ID". The country code DE
    // is shown as its full name.
    spec.alternativeNames = {"edi@example.com", "qx5.example.com", "192.0.2.1", "oftp://O0013000000QX5"};
    const auto rows = CertReqSummaryRows(MakeRequest(spec, Key()));
    EXPECT_THAT(rows, testing::Contains(Pair("Country", "Germany")));
    EXPECT_THAT(rows, testing::Contains(Pair("OFTP ID", "oftp://O0013000000QX5")));
    EXPECT_THAT(rows, testing::Contains(Pair("IP address", "192.0.2.1")));
}

TEST_F(CertSummaryTest, ANewRequestGoesToTheClipboardAndSavesAsPem) {
    RequestSpec spec;
    spec.subject = {{"CN", "qx5.example.com"}, {"O", "Velmora Software"}, {"C", "DE"}};
    const TCertReference reference = StoredRequest(spec);
    // Cleared first, so that the text found afterwards must have been put there by the dialog's
    // constructor.
    QApplication::clipboard()->clear();
    TfmCertReqSummaryDlg dialog(reference, {cuOFTP2_FileSigning}, true);
    const std::string pem = dialog.Memo().toPlainText().toStdString();
    EXPECT_THAT(pem, HasSubstr("BEGIN CERTIFICATE REQUEST"));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), pem);
    EXPECT_EQ(dialog.Tabs().currentIndex(), 1);
    // One purpose: nothing to choose, so neither "Options" nor "Save".
    EXPECT_FALSE(dialog.OptionsVisible());
    EXPECT_EQ(dialog.Tabs().count(), 2);
    dialog.show();
    Screenshot(dialog, "certificate-request-summary");

    const TempDir folder;
    ASSERT_TRUE(dialog.SaveCertReqToFile(folder / "qx5.csr"));
    // With -verify openssl checks the request's signature against the public key inside it, which
    // proves that the saved file is complete. The command runs in the temporary folder, so the
    // bare file name is enough.
    const ShellResult verify = Shell("openssl req -noout -verify -in qx5.csr 2>&1", folder.Get());
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    // The folder does not exist, so saving returns false and also reports the error to the user.
    EXPECT_FALSE(dialog.SaveCertReqToFile(folder / "missing" / "qx5.csr"));
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("Error saving CSR file"));
}

TEST_F(CertSummaryTest, YesOnClosingRunsTheSameCheckAsSave) {
    const TCertReference reference = StoredCertificate({cuOFTP2_FileSigning});
    // One usage is set and two are possible, so there is something to choose and the options
    // appear.
    TfmCertReqSummaryDlg dialog(reference, {cuOFTP2_FileSigning, cuOFTP2_EERPSigning}, false);
    ASSERT_TRUE(dialog.OptionsVisible());
    dialog.Tabs().setCurrentIndex(1);
    dialog.show();
    Screenshot(dialog, "certificate-summary-options");
    dialog.Usages().GetUsages(0)->click();
    ASSERT_TRUE(dialog.SaveButton().isEnabled());
    EXPECT_TRUE(dialog.Usages().Checked().Empty());

    Dialogs().Answer(TModalResult::mrYes);
    // An empty result means the dialog stays open: Yes asks to save, but no usage is checked.
    // Closing therefore cannot store a choice that Save would refuse.
    EXPECT_EQ(dialog.ConfirmClose(), std::nullopt);
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("You must select at least one usage."));

    dialog.Usages().GetUsages(1)->click();
    Dialogs().Answer(TModalResult::mrYes);
    // Now one usage is checked, so Yes yields mrOk and Choice() holds the new set. Answering No
    // discards the change and yields mrCancel.
    EXPECT_EQ(dialog.ConfirmClose(), TModalResult::mrOk);
    EXPECT_EQ(dialog.Choice().usages, (TCertUsageSet{cuOFTP2_EERPSigning}));
    Dialogs().Answer(TModalResult::mrNo);
    EXPECT_EQ(dialog.ConfirmClose(), TModalResult::mrCancel);
}

TEST_F(CertSummaryTest, ChangingOnlyTheUseFromTimeAsksAndSavesIt) {
    const TCertReference reference = StoredCertificate({cuOFTP2_TLS});
    TfmCertReqSummaryDlg dialog(reference, {cuOFTP2_TLS}, false);
    // A stored certificate keeps its options even with a single usage, because its start time can
    // still be changed; only the group of usages is hidden.
    EXPECT_TRUE(dialog.OptionsVisible());
    // isHidden reports the widget's own hide flag, so it is meaningful even before the dialog is
    // shown.
    EXPECT_TRUE(dialog.Usages().UsagesGroup().isHidden());
    EXPECT_FALSE(dialog.SaveButton().isEnabled());
    dialog.Usages().TimePicker().setTime(QTime(12, 0));
    ASSERT_TRUE(dialog.SaveButton().isEnabled());
    Dialogs().Answer(TModalResult::mrYes);
    EXPECT_EQ(dialog.ConfirmClose(), TModalResult::mrOk);
    EXPECT_EQ(dialog.Choice().useFrom, DateTime::From({2026, 1, 1, 12, 0}));
    EXPECT_EQ(dialog.Choice().usages, (TCertUsageSet{cuOFTP2_TLS}));

    dialog.Tabs().setCurrentIndex(0);
    dialog.resize(640, 600);
    dialog.show();
    Screenshot(dialog, "certificate-summary");
    const TempDir folder;
    // The flag selects the format: false writes DER, true writes PEM. openssl must be able to read
    // both.
    dialog.SaveCertToFile(folder / "own.cer", false);
    dialog.SaveCertToFile(folder / "own.pem", true);
    EXPECT_EQ(Shell("openssl x509 -noout -inform DER -in own.cer", folder.Get()).exitCode, 0);
    EXPECT_EQ(Shell("openssl x509 -noout -in own.pem", folder.Get()).exitCode, 0);
    // The certificate was created with its private key, which must not end up in the exported
    // file.
    EXPECT_THAT(Slurp(folder / "own.pem"), testing::Not(HasSubstr("PRIVATE")));
}

} // namespace
} // namespace qx5::test
