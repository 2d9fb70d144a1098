/*
 * Drives the real wizard window through whole ways, from choosing a method to the finished dialog,
 * and checks the pages, buttons, messages and stores on the way. A test sets Values() first, shows
 * the wizard, then moves with ChooseMethod, Next and Back while filling in pages through
 * Pages(wizard). Key generation and direct fetches finish outside these calls: the first is picked
 * up by PollGeneration, the second arrives by FetchResult or through the Qt event loop. What the
 * wizard makes is handed to openssl as an independent reader. Answers to dialogs have to be queued
 * before the step that asks.
 */
#include "gui/certificates/cert_preview.h"
#include "gui/certificates/cert_usages.h"
#include "gui/certificates/cert_wizard.h"
#include "gui/support/cert_wizard_pages.h"
#include "gui/support/gui_fixture.h"
#include "platform/clock.h"
#include "platform/pki/certificate_builder.h"
#include "security/support/security_fixture.h"
#include "support/files.h"
#include "support/shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using enum TCertUsage;
using enum TSelectCertMethod;
using enum WizardPage;

class CertWizardTest : public GuiTest {
protected:
    CertWizardTest() { StartSecurity(GetServices()); }

    /// Runs the main loop's timers until the key is made.
    static void AwaitGeneration(TfmSelectCertWizard& wizard) {
        // The loop ends when PollGeneration leaves the page: to the preview, to the request
        // summary, or back to the key length page after a failure. It must not be used after
        // Cancel, since the page then stays as it is and the loop would not end.
        while (wizard.Page() == tshGenerateCert) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            wizard.PollGeneration();
        }
    }

    void Shot(TfmSelectCertWizard& wizard, const std::string& name) {
        Screenshot(wizard, "certificate-wizard-" + name);
    }

    static CertFields OwnFields() {
        return {"qx5.example.com", "",          "Köln",          "Velmora Software", "edi@example.com", "DE", "",
                "qx5.example.com", "192.0.2.7", "O0013000000QX5"};
    }

    // Stores the authority as an issuer, so that what it issues is trusted. Tests that need an
    // unknown root call pki.Authority directly instead.
    Identity TrustedAuthority(const std::string& name) {
        const Identity authority = pki.Authority(name);
        CertDB().AddCertificate(authority.cert, TCertDBStore::csUserCA);
        return authority;
    }

    TestPki pki;
};

TEST_F(CertWizardTest, MakesASelfSignedCertificateThatOpensslAccepts) {
    TfmSelectCertWizard wizard;
    wizard.Values().mode = TSelectCertMode::smoRequirePrivateKey;
    // The windows store and the direct connection are asked for, but this mode does not offer the
    // latter; a certificate request is offered without being asked for.
    wizard.Values().selectMethods = {scmFile, scmWinStore, scmOwnStore, scmCreateSelfSigned, scmDirectConnection};
    wizard.Values().usages = {cuOFTP2_FileSigning, cuOFTP2_EERPSigning};
    wizard.show();
    ASSERT_EQ(wizard.Page(), tshSelectMethod);
    EXPECT_TRUE(Pages(wizard).Methods().Shows(scmCertificateReq));
    EXPECT_FALSE(Pages(wizard).Methods().Shows(scmDirectConnection));
    EXPECT_FALSE(Pages(wizard).Methods().Shows(scmText));
    Shot(wizard, "1-method");

    // ChooseMethod moves on by itself, so no Next is needed before the page is checked.
    wizard.ChooseMethod(scmCreateSelfSigned);
    ASSERT_EQ(wizard.Page(), tshNewDataOrFromExistingCert);
    Shot(wizard, "2-data-source");
    wizard.Next();
    ASSERT_EQ(wizard.Page(), tshSelectFields);
    // With the common name still empty, Next shows a message and stays on the page. The fields can
    // then be filled in and Next tried again.
    wizard.Next();
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("Please enter a common name."));
    Pages(wizard).SetFields(OwnFields());
    Shot(wizard, "3-fields");
    wizard.Next();
    ASSERT_EQ(wizard.Page(), tshAlternativeSubject);
    // This day comes back at the end of the test as the limit of the certificate's validity.
    Pages(wizard).AltNames().ValidTo().setDate(QDate(2030, 12, 31));
    Shot(wizard, "4-alternative-names");
    wizard.Next();
    ASSERT_EQ(wizard.Page(), tshSelectAlgorithm);
    // Nothing was chosen on this page yet, so these are the defaults: the first length, which
    // openssl later reports as 2048 bit, and the second signature type.
    EXPECT_TRUE(Pages(wizard).Key().KeyLength(0).isChecked());
    EXPECT_EQ(Pages(wizard).Key().SignatureTypes().currentIndex(), 1);
    Shot(wizard, "5-key-length");
    wizard.Next();
    EXPECT_EQ(wizard.Page(), tshGenerateCert);
    // Neither direction is open while the key is being made; the wizard moves on by itself when it
    // is done.
    EXPECT_FALSE(wizard.NextButton().isEnabled());
    EXPECT_FALSE(wizard.BackButton().isEnabled());
    Shot(wizard, "6-generating");
    AwaitGeneration(wizard);
    ASSERT_EQ(wizard.Page(), tshCertPreview);
    // The preview must hold the certificate together with its new private key.
    ASSERT_TRUE(wizard.Values().cert && wizard.Values().cert->Key());
    EXPECT_TRUE(wizard.NextButton().isEnabled());
    Shot(wizard, "7-preview");
    wizard.Next();
    ASSERT_EQ(wizard.Page(), tshUsages);
    // The usages page closes the way, so its button finishes the wizard instead of leading on.
    EXPECT_EQ(wizard.NextButton().text(), "Finish");
    Shot(wizard, "8-usages");
    wizard.Next();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // Nothing was changed on the usages page, so the set given by the caller has to come out as it
    // went in.
    EXPECT_EQ(wizard.Values().usages, (TCertUsageSet{cuOFTP2_FileSigning, cuOFTP2_EERPSigning}));

    const TempDir folder;
    Spit(folder / "own.pem", wizard.Values().cert->ToPem());
    const std::string text =
        ShellOutput("openssl x509 -noout -text -nameopt multiline,show_type -in own.pem", folder.Get());
    EXPECT_THAT(text, HasSubstr("Not After : Dec 31"));
    // The state was left empty and still appears in the subject, because a self-signed certificate
    // keeps its unfilled attributes.
    EXPECT_THAT(text, HasSubstr("stateOrProvinceName       = PRINTABLESTRING:"));
    EXPECT_THAT(text, HasSubstr("URI:oftp://O0013000000QX5"));
    EXPECT_THAT(text, HasSubstr("Public-Key: (2048 bit)"));
    // The last day counts in full: 2030-12-31 picked on the page becomes 23:59 on that day.
    EXPECT_EQ(wizard.Values().cert->NotAfter(), DateTime::From({2030, 12, 31, 23, 59}).ToSystem());
}

TEST_F(CertWizardTest, MakesARequestThatVerifiesAndNeverOffersACustomLength) {
    TfmSelectCertWizard wizard;
    wizard.Values().mode = TSelectCertMode::smoRequirePrivateKey;
    wizard.Values().selectMethods = {scmFile, scmOwnStore, scmCreateSelfSigned};
    wizard.show();
    wizard.ChooseMethod(scmCertificateReq);
    EXPECT_EQ(Pages(wizard).DataSource().NewData().text(), "Enter new data for the request");
    wizard.Next();
    CertFields fields = OwnFields();
    // An OFTP ID with blanks does not fit into a URI. It is still expected as serialNumber in the
    // subject, while the request must carry no URI name.
    fields.oftpId = "O0013 WITH BLANK";
    Pages(wizard).SetFields(fields);
    wizard.Next();
    // A request has no validity period, so the date fields are hidden on the page that it shares
    // with the self-signed way.
    EXPECT_TRUE(Pages(wizard).AltNames().ValidFrom().isHidden());
    wizard.Next();
    // Index 3 is the own length, which is not offered for a request.
    EXPECT_TRUE(Pages(wizard).Key().KeyLength(3).isHidden());
    wizard.Next();
    AwaitGeneration(wizard);
    ASSERT_EQ(wizard.Page(), tshCertReqSummary);
    EXPECT_EQ(wizard.Title().text(), "Summary of certificate request");
    // No usages were set, so the summary is already the last page.
    EXPECT_EQ(wizard.NextButton().text(), "Finish");
    Shot(wizard, "request-summary");
    wizard.Next();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    ASSERT_TRUE(wizard.Values().certReq && wizard.Values().certReq->Key());

    const TempDir folder;
    Spit(folder / "request.csr", wizard.Values().certReq->ToPem());
    // openssl reports the verification on the error stream, hence the redirection. It checks the
    // request's signature against the key inside it.
    const std::string text =
        ShellOutput("openssl req -noout -verify -text -nameopt multiline -in request.csr 2>&1", folder.Get());
    EXPECT_THAT(text, HasSubstr("verify OK"));
    EXPECT_THAT(text, HasSubstr("serialNumber              = O0013 WITH BLANK"));
    EXPECT_THAT(text, HasSubstr("emailAddress"));
    EXPECT_THAT(text, testing::Not(HasSubstr("URI:")));
}

TEST_F(CertWizardTest, AFailedKeyGenerationStopsOnTheKeyLengthPage) {
    TfmSelectCertWizard wizard;
    wizard.Values().mode = TSelectCertMode::smoRequirePrivateKey;
    wizard.Values().selectMethods = {scmCreateSelfSigned};
    // Has to be set before generation starts. With a limit of zero the attempt fails as soon as it
    // is looked at.
    wizard.keyGenerationLimit = std::chrono::seconds(0);
    wizard.show();
    wizard.ChooseMethod(scmCertificateReq);
    wizard.Next();
    Pages(wizard).SetFields(OwnFields());
    wizard.Next();
    wizard.Next();
    Pages(wizard).Key().KeyLength(2).setChecked(true);
    wizard.Next();
    AwaitGeneration(wizard);
    // A failure leads back to the page where another length can be chosen, and no half-made
    // request is left in the values.
    EXPECT_EQ(wizard.Page(), tshSelectAlgorithm);
    EXPECT_FALSE(wizard.Values().certReq);
    EXPECT_THAT(Dialogs().Texts().back(), StartsWith("Error generating certificate request: "));
}

TEST_F(CertWizardTest, CancelEndsARunningKeyGeneration) {
    TfmSelectCertWizard wizard;
    wizard.Values().mode = TSelectCertMode::smoRequirePrivateKey;
    wizard.Values().selectMethods = {scmCreateSelfSigned};
    wizard.show();
    wizard.ChooseMethod(scmCreateSelfSigned);
    wizard.Next();
    Pages(wizard).SetFields(OwnFields());
    wizard.Next();
    wizard.Next();
    Pages(wizard).Key().KeyLength(3).setChecked(true);
    // 16384 is 64 times 256 and so an accepted length, yet it takes long enough to make that the
    // generation is still running when Cancel is pressed.
    Pages(wizard).Key().CustomKeyLength().setText("16384");
    wizard.Next();
    ASSERT_EQ(wizard.Page(), tshGenerateCert);
    // The button is found by its caption, so the test depends on the text "Cancel".
    for (QPushButton* button : wizard.findChildren<QPushButton*>())
        if (button->text() == "Cancel")
            button->click();
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_FALSE(wizard.Values().cert);
    // A poll that comes after Cancel must find nothing to pick up. Otherwise a finished key could
    // still move the closed wizard to another page.
    wizard.PollGeneration();
    EXPECT_EQ(wizard.Page(), tshGenerateCert) << "nothing is left to finish";
}

TEST_F(CertWizardTest, TheKeyPageReadsAnOwnLengthFromItsText) {
    TfmSelectCertWizard wizard;
    // The wizard is not shown here: the choice is read straight from the widgets, first with an
    // empty text and then with a number.
    Pages(wizard).Key().KeyLength(3).setChecked(true);
    EXPECT_EQ(Pages(wizard).Key().Choice().GetPublicKeyLength(), 0);
    Pages(wizard).Key().CustomKeyLength().setText("1280");
    EXPECT_EQ(Pages(wizard).Key().Choice().GetPublicKeyLength(), 1280);
}

TEST_F(CertWizardTest, ThePreviewRefusesWhatTheModeDoesNotWant) {
    const Identity root = TrustedAuthority("Wizard Root");
    // Issued by a trusted root, so the refusal comes from the mode, which wants an issuer
    // certificate.
    const Identity partner = pki.Issue(root, {"partner.example.com"});
    TfmSelectCertWizard wizard;
    wizard.Values().mode = TSelectCertMode::smoCAOnly;
    wizard.Values().selectMethods = {scmFile, scmWinStore};
    // Takes the place of the file dialog. The lambda holds partner by reference and is called
    // while ChooseMethod runs.
    wizard.chooseFile = [&](const std::string&) -> std::optional<Path> { return partner.certFile; };
    wizard.show();
    EXPECT_TRUE(Pages(wizard).Methods().Shows(scmText));
    wizard.ChooseMethod(scmFile);
    ASSERT_EQ(wizard.Page(), tshCertPreview);
    EXPECT_FALSE(wizard.NextButton().isEnabled());
    // Without usages the preview is the last page. The button carries its final caption even while
    // the refusal keeps it disabled.
    EXPECT_EQ(wizard.NextButton().text(), "Finish");
    // The reason stands on the first line, and further text follows after the line break.
    EXPECT_THAT(Pages(wizard).Preview().Preview().ValidLabel().text().toStdString(),
                StartsWith("Certificate is not an issuer certificate.\n"));
    Shot(wizard, "refused");
}

TEST_F(CertWizardTest, PrivateKeyFilesOfBothKindsNeedTheirPassword) {
    const Identity own = pki.SelfSigned({"own.example.com", kEndEntityExtensions, -1, 365, true});
    const TempDir folder;
    // kind is used twice, as an option for openssl and as part of the file name, which gives
    // own.p12 and own-legacy.p12. The legacy option makes openssl encrypt with older algorithms.
    for (const char* kind : {"", "-legacy"})
        ShellOutput(Format("openssl pkcs12 -export %s -in %s -inkey %s -passout pass:geheim -out own%s.p12", kind,
                           own.certFile, own.keyFile, kind),
                    folder.Get());

    TfmSelectCertWizard wizard;
    wizard.Values().mode = TSelectCertMode::smoRequirePrivateKey;
    // Cancelling the password question gives the bare message. A wrong password adds a colon and
    // the cause, as checked next.
    Dialogs().Answer(TModalResult::mrCancel);
    EXPECT_FALSE(wizard.LoadCertificateFile(folder / "own.p12"));
    EXPECT_EQ(Dialogs().Texts().back(), "Error loading certificate.");
    Dialogs().Answer(std::string("falsch"));
    EXPECT_FALSE(wizard.LoadCertificateFile(folder / "own-legacy.p12"));
    EXPECT_THAT(Dialogs().Texts().back(), StartsWith("Error loading certificate: "));
    for (const char* file : {"own.p12", "own-legacy.p12"}) {
        // Each load asks once, so the answer is queued anew for every file.
        Dialogs().Answer(std::string("geheim"));
        ASSERT_TRUE(wizard.LoadCertificateFile(folder / file)) << file;
        EXPECT_EQ(*wizard.Values().cert, own.cert);
        EXPECT_TRUE(wizard.Values().cert->Key());
    }
}

TEST_F(CertWizardTest, OnlyTheVerifiedPathOfAFetchedChainJoinsTheIssuers) {
    // This root is not put into the store, so the server starts out with an unknown issuer.
    const Identity root = pki.Authority("Fetch Root");
    const Identity intermediate = pki.Issue(root, {"Fetch Intermediate", kAuthorityExtensions, -100, 1000});
    const Identity server = pki.Issue(intermediate, {"server.example.com"});
    const Identity stranger = pki.Authority("Stranger");
    TfmSelectCertWizard wizard;
    wizard.Values().mode = TSelectCertMode::smoPublicCerts;
    wizard.Values().selectMethods = {scmFile, scmDirectConnection};
    wizard.Values().usages = {cuOFTP2_TLS, cuOFTP2_FileSigning};
    wizard.Values().gdHost = LoopbackAddress();
    // The answers come from the FetchResult calls below, with chains made by the test; the
    // connection itself is not meant to deliver one.
    wizard.Values().gdPort = 1;
    wizard.show();
    wizard.ChooseMethod(scmDirectConnection);
    ASSERT_EQ(wizard.Page(), tshGetDirect);
    EXPECT_THAT(Pages(wizard).Fetch().Status().text().toStdString(),
                HasSubstr("Trying to connect to \"" + LoopbackAddress() + "\""));
    Shot(wizard, "direct-connection");
    // The operator's Back comes first; the fetch's late answer changes nothing.
    wizard.BackButton().setEnabled(true);
    wizard.Back();
    // The wizard has left the fetch page, so this answer must not lead to the preview.
    wizard.FetchResult(false, {server.cert}, TErrorType::etNoError, 0);
    EXPECT_EQ(wizard.Page(), tshSelectMethod);

    wizard.ChooseMethod(scmDirectConnection);
    // The stranger stands between the server and its issuer, as a server might send it. The path
    // from server to root has to be found in spite of it.
    wizard.FetchResult(false, {server.cert, stranger.cert, intermediate.cert, root.cert}, TErrorType::etNoError, 0);
    ASSERT_EQ(wizard.Page(), tshCertPreview);
    EXPECT_EQ(wizard.Description().text(), "Preview of the selected certificate and its associated certificate chain.");
    Shot(wizard, "fetched-chain");
    // The chain's root is trusted by nobody yet: the chain vouches for the server, and the operator is asked.
    EXPECT_TRUE(wizard.NextButton().isEnabled());
    // The question comes up inside Next, and without the Yes the way would not go on to the
    // usages.
    Dialogs().Answer(TModalResult::mrYes);
    wizard.Next();
    ASSERT_EQ(wizard.Page(), tshUsages);
    wizard.Next();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // Accepting the wizard has stored the issuers on the verified path. The unrelated certificate
    // from the same answer stays out.
    EXPECT_TRUE(CertDB().IsCertificatePresent(intermediate.cert, TCertDBStore::csUserCA));
    EXPECT_TRUE(CertDB().IsCertificatePresent(root.cert, TCertDBStore::csUserCA));
    EXPECT_FALSE(CertDB().IsCertificatePresent(stranger.cert, TCertDBStore::csUserCA));
}

TEST_F(CertWizardTest, ARefusedDirectFetchReachesThePageFromTheFetchersThread) {
    TfmSelectCertWizard wizard;
    wizard.Values().mode = TSelectCertMode::smoPublicCerts;
    wizard.Values().selectMethods = {scmFile, scmDirectConnection};
    wizard.Values().gdHost = LoopbackAddress();
    // A connection to this port on the local machine is expected to be refused, so the error comes
    // from a real attempt.
    wizard.Values().gdPort = 1;
    wizard.show();
    wizard.ChooseMethod(scmDirectConnection);
    ASSERT_EQ(wizard.Page(), tshGetDirect);
    // The result crosses from the fetcher's thread to the window through Qt's event queue, so the
    // wait has to process events or the text would not change.
    ASSERT_TRUE(RunUntil([&] {
        QApplication::processEvents();
        return Pages(wizard).Fetch().Status().text().startsWith("Error retrieving certificate");
    })) << Pages(wizard).Fetch().Status().text().toStdString();
    EXPECT_THAT(Pages(wizard).Fetch().Status().text().toStdString(), HasSubstr("\"" + LoopbackAddress() + "\""));
    EXPECT_EQ(wizard.Page(), tshGetDirect);
    // A failed fetch keeps its page, with the error in the status, and gives back what waiting had
    // taken: the Back button and the normal cursor.
    EXPECT_TRUE(wizard.BackButton().isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    Shot(wizard, "direct-connection-refused");
}

TEST_F(CertWizardTest, CancelDuringADirectFetchTakesTheWaitCursorBack) {
    {
        // The inner block destroys the wizard before the last check, so the destructor is covered
        // too.
        TfmSelectCertWizard wizard;
        wizard.Values().mode = TSelectCertMode::smoPublicCerts;
        wizard.Values().selectMethods = {scmFile, scmDirectConnection};
        wizard.Values().gdHost = LoopbackAddress();
        wizard.Values().gdPort = 1;
        wizard.show();
        wizard.ChooseMethod(scmDirectConnection);
        ASSERT_EQ(wizard.Page(), tshGetDirect);
        EXPECT_NE(QApplication::overrideCursor(), nullptr) << "waiting for the server";
        wizard.close(); // as Cancel does
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The refused connection's late answer takes back nobody else's cursor.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // Override cursors form a stack. If the closed wizard restored once more here, it would
        // remove the busy cursor just set, and the next check would find none.
        wizard.FetchResult(true, {}, TErrorType::etTCPIPError, 10061);
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        QApplication::restoreOverrideCursor();
    }
    // The test has removed its own cursor, so an entry still on the stack would have been left by
    // the wizard.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CertWizardTest, TheIdentificationPageNeedsASubjectAndAnIssuer) {
    // No authority is stored yet, so there is no issuer to choose. The subject is filled in to get
    // past that check and reach the one for the issuer.
    TfmSelectCertWizard empty;
    empty.Values().mode = TSelectCertMode::smoPublicCerts;
    empty.Values().selectMethods = {scmCommonNameIssuer};
    empty.show();
    empty.ChooseMethod(scmCommonNameIssuer);
    Pages(empty).Identification().Subject().setText("partner");
    empty.Next();
    EXPECT_EQ(Dialogs().Texts().back(), "You must select an issuer.");

    const Identity root = TrustedAuthority("Partner CA");
    TfmSelectCertWizard wizard;
    // This mode opens directly on the identification page, which is therefore the first one and
    // has no way back.
    wizard.Values().mode = TSelectCertMode::smoEditDefault;
    wizard.Values().subject = "CN=partner.example.com";
    wizard.Values().issuer = RDNToString(root.cert.Subject());
    wizard.Values().keyUsages = {TCertRefKeyUsage::ckuDigitalSignature};
    wizard.show();
    ASSERT_EQ(wizard.Page(), tshCommonNameIssuer);
    EXPECT_FALSE(wizard.BackButton().isEnabled());
    // The subject is shown without its CN= because it has no other attribute, and the issuer
    // appears by its common name.
    EXPECT_EQ(Pages(wizard).Identification().Subject().text(), "partner.example.com");
    EXPECT_EQ(Pages(wizard).Identification().Issuer().currentText(), "Partner CA");
    Shot(wizard, "identification");
    wizard.Next();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // The subject is taken over as the page shows it, without the prefix, while the issuer is
    // returned as the full subject of the authority and not as the short name in the list.
    EXPECT_EQ(wizard.Values().subject, "partner.example.com");
    EXPECT_EQ(wizard.Values().issuer, RDNToString(root.cert.Subject()));
}

TEST_F(CertWizardTest, TheOwnStoreOffersCertificatesAndOutstandingRequests) {
    // Certificate and request use the same key, so just one has to be made.
    static const PrivateKey key = GenerateRsaKey(2048);
    // SHA-384 is not the default signature type. That is how the end of the test can tell a type
    // taken over from one left alone.
    const Certificate own = MakeSelfSigned(SelfSignedSpecFrom(OwnFields(), Now() - std::chrono::days(1),
                                                              Now() + std::chrono::days(700), HashAlgorithm::Sha384),
                                           key);
    CertDB().AddCertificate(own, TCertDBStore::csOwn);
    CertFields requested = OwnFields();
    requested.commonName = "renewal.example.com";
    CertDB().AddCertificateReq(MakeRequest(RequestSpecFrom(requested), key));

    TfmSelectCertWizard wizard;
    wizard.Values().mode = TSelectCertMode::smoRequirePrivateKey;
    wizard.Values().selectMethods = {scmOwnStore, scmCreateSelfSigned};
    wizard.Values().usages = {cuOFTP2_FileSigning, cuOFTP2_EERPSigning};
    wizard.show();
    wizard.ChooseMethod(scmOwnStore);
    ASSERT_EQ(wizard.Page(), tshSelectFromStore);
    // Certificates and requests stand under a heading each, so the entries to pick are children of
    // these two items.
    ASSERT_EQ(Pages(wizard).Store().List().topLevelItemCount(), 2);
    EXPECT_EQ(Pages(wizard).Store().List().topLevelItem(0)->text(0), "Certificates");
    QTreeWidgetItem* request = Pages(wizard).Store().List().topLevelItem(1)->child(0);
    EXPECT_EQ(request->text(0), "renewal.example.com");
    // Making the entry current is what selects it and enables Next.
    Pages(wizard).Store().List().setCurrentItem(request);
    EXPECT_TRUE(wizard.NextButton().isEnabled());
    Shot(wizard, "own-store");
    wizard.Next();
    ASSERT_EQ(wizard.Page(), tshCertReqSummary);
    // Picking a request turns the method into one of its own, which decides that the summary
    // follows instead of the preview.
    EXPECT_EQ(wizard.Values().selectedMethod, scmOwnStoreCertReq);
    EXPECT_TRUE(wizard.Values().pickedRequest.has_value());
    wizard.Back();
    ASSERT_EQ(wizard.Page(), tshSelectFromStore);

    // This entry is a certificate. The request picked before must leave no trace, so the method
    // has to be the plain own store again.
    Pages(wizard).Store().List().setCurrentItem(Pages(wizard).Store().List().topLevelItem(0)->child(0));
    wizard.Next();
    ASSERT_EQ(wizard.Page(), tshCertPreview);
    ASSERT_TRUE(wizard.Values().cert && wizard.Values().cert->Key());
    EXPECT_EQ(wizard.Values().selectedMethod, scmOwnStore);

    // A certificate made before serves as the source of a new one, signature type and length included.
    wizard.BackButton().setEnabled(true);
    // Two steps lead from the preview through the store to the method page, where another way can
    // be chosen.
    wizard.Back();
    wizard.Back();
    wizard.ChooseMethod(scmCreateSelfSigned);
    Pages(wizard).DataSource().ExistingData().setChecked(true);
    // The request in the store is not offered as a source here, and the single certificate is a
    // top-level item without a heading.
    ASSERT_EQ(Pages(wizard).DataSource().List().topLevelItemCount(), 1);
    Pages(wizard).DataSource().List().setCurrentItem(Pages(wizard).DataSource().List().topLevelItem(0));
    Shot(wizard, "data-source-existing");
    wizard.Next();
    EXPECT_EQ(Pages(wizard).Fields().commonName, "qx5.example.com");
    EXPECT_EQ(Pages(wizard).Fields().oftpId, "O0013000000QX5");
    EXPECT_EQ(Pages(wizard).Fields().ipAddress, "192.0.2.7");
    wizard.Next();
    wizard.Next();
    // Index 2 stands for the SHA-384 of the source, where a new certificate would start at 1. The
    // checked length matches its 2048-bit key.
    EXPECT_EQ(Pages(wizard).Key().SignatureTypes().currentIndex(), 2);
    EXPECT_TRUE(Pages(wizard).Key().KeyLength(0).isChecked());
}

TEST_F(CertWizardTest, PemTextBecomesACertificate) {
    const Identity partner = pki.SelfSigned({"text.example.com"});
    // The clipboard has to be filled before the text page is entered, as the page takes its first
    // content from there.
    QApplication::clipboard()->setText("not a certificate");
    TfmSelectCertWizard wizard;
    wizard.Values().mode = TSelectCertMode::smoPublicCerts;
    wizard.Values().selectMethods = {scmFile};
    wizard.show();
    wizard.ChooseMethod(scmText);
    ASSERT_EQ(wizard.Page(), tshCreateFromText);
    EXPECT_EQ(Pages(wizard).Text().Text().toPlainText(), "not a certificate");
    wizard.Next();
    EXPECT_THAT(Dialogs().Texts().back(), StartsWith("Error loading certificate from PEM:: "));
    // After a failed attempt Next stays disabled until the text changes; the new text below opens
    // the way again.
    EXPECT_FALSE(wizard.NextButton().isEnabled());
    Pages(wizard).Text().Text().setPlainText(QString::fromStdString(partner.cert.ToPem()));
    Shot(wizard, "text");
    wizard.Next();
    ASSERT_EQ(wizard.Page(), tshCertPreview);
    // PEM text of a certificate holds no private key, so the comparison is made with the
    // certificate without its key.
    EXPECT_EQ(*wizard.Values().cert, partner.cert.WithoutKey());
}

} // namespace
} // namespace qx5::test
