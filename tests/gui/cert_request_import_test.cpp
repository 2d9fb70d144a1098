/*
 * Tests how the answer to a certificate request is imported, and the small dialogs around it. The
 * import takes its user choices as callbacks, so the fixture supplies a file, a start time, a
 * password and a target path without opening those dialogs; an empty optional stands for a
 * cancelled one. The fixture first stores a request with its key and lets the item "oftp2" refer
 * to it, and the import then swaps that reference for the certificate. The remaining tests check
 * file naming, password rules, the start time and the preview's buttons directly on the dialogs
 * and helper functions.
 */
#include "gui/certificates/cert_preview_dialog.h"
#include "gui/security/cert_request_import.h"
#include "gui/security/password_dialog.h"
#include "gui/security/use_from_dialog.h"
#include "gui/support/gui_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/pki/certificate_request.h"
#include "security/certdb/cert_usage.h"
#include "security/support/security_fixture.h"
#include "support/shell.h"

#include <QDateEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

/// An own request for the item "oftp2", answered by the authority.
class CertRequestImportTest : public SecurityTest {
protected:
    // issued_ is initialised before this body runs, so its files can be read here. A PEM request
    // carries no private key; WithKey adds it, so that the stored request can later supply the key
    // for the certificate and its backup.
    CertRequestImportTest() {
        TestApplication();
        const auto request =
            CertificateRequest::FromPem(Slurp(issued_.folder / "request.pem")).WithKey(*issued_.cert.Key());
        CertDB().AddCertificateReq(request);
        CertDB().SetOwnCertItem("oftp2", 0, {.refs = {TCertReference::CreateFromRequest(request, kOftp2Usages)}});
        // The double extension is deliberate: the suggested backup name must be "answer.pfx", not
        // "answer.der.pfx".
        answer_ = Spit(Root() / "answer.der.cer", Slurp(issued_.certFile));
    }

    /// The choices of an operator who picks the answer, a later start and "secret", and saves to `pfx`.
    CertAnswerChoices Choices(std::optional<Path> pfx, std::optional<std::string> password = "secret") {
        return {.certificateFile = [this] { return std::optional(answer_); },
                .laterUseFrom = [this] { return std::optional(later_); },
                .password = [password] { return password; },
                .pfxFile =
                    [this, pfx](const std::string& suggested) {
                        suggested_ = suggested;
                        return pfx;
                    }};
    }
    // Looks up the certificate of own ID 0 that applies at the given moment, which makes a later
    // start visible without waiting for it.
    static std::optional<Certificate> OwnCertificate(DateTime moment) {
        return CertDB().GetOwnCert(0, TCertUsage::cuOFTP2_FileSigning, "oftp2", moment);
    }

    // A default member initialiser: it needs only the base class's authority, and answer_ and
    // later_ build on the finished fixture.
    const Identity issued_ = pki.Issue(TrustedAuthority(), {.name = "Own"});
    Path answer_;
    std::string suggested_;
    const DateTime later_ = Now() + std::chrono::days(3);
};

TEST_F(CertRequestImportTest, TheAnswerReplacesTheRequestAndABackupThatOpensslOpensIsSaved) {
    const Path pfx = Root() / "backup.pfx";
    Dialogs().Answer(2); // "User certificate later"
    ImportCertReqAnswer(Choices(pfx));

    EXPECT_THAT(Dialogs().Texts(), ElementsAre(HasSubstr("You can use the certificate \"Own\" for \"oftp2\""),
                                               "Certificate import successful.\n1 request references replaced."));
    EXPECT_EQ(suggested_, "answer.pfx");
    EXPECT_TRUE(CertDB().GetRequests().empty());
    // The chosen start is 3 days away, so 2 days from now there is nothing yet, and one minute
    // after the start the certificate is found.
    EXPECT_FALSE(OwnCertificate(Now() + std::chrono::days(2)));
    EXPECT_EQ(OwnCertificate(later_ + std::chrono::minutes(1)), issued_.cert);

    struct stat status {};
    ASSERT_EQ(stat(pfx.c_str(), &status), 0);
    // The mask keeps the permission bits of group and others: mode 0600 gives 0, while 0640 would
    // give 040 and fail.
    EXPECT_EQ(status.st_mode & 077, 0U) << "the backup holds the key";
    // With -nodes openssl prints the key unencrypted, which is what makes the plain "BEGIN PRIVATE
    // KEY" header appear.
    const std::string opened =
        ShellOutput(Format("openssl pkcs12 -in %s -passin pass:secret -nodes 2>&1", pfx.string()));
    EXPECT_THAT(opened, HasSubstr("subject=CN = Own"));
    EXPECT_THAT(opened, HasSubstr("BEGIN PRIVATE KEY"));
    // A wrong password makes openssl fail; "|| true" turns that into a successful shell command,
    // so only the output is judged.
    EXPECT_THAT(ShellOutput(Format("openssl pkcs12 -in %s -passin pass:wrong -nodes 2>&1 || true", pfx.string())),
                Not(HasSubstr("BEGIN PRIVATE KEY")));
}

TEST_F(CertRequestImportTest, WhatTheOperatorLeavesOutIsSaidOrSilent) {
    // Use from now on; then the save dialog is cancelled: the backup is missing, and that is said.
    Dialogs().Answer(1);
    ImportCertReqAnswer(Choices(std::nullopt));
    // Asks one second ahead, so that the moment lies after the start that the import has just set.
    EXPECT_EQ(OwnCertificate(Now() + std::chrono::seconds(1)), issued_.cert);
    EXPECT_THAT(Dialogs().Texts().back(),
                StartsWith("Saving a backup of the certificate including all keys has been aborted.\n"));

    // The same answer again: no request is left, so the import fails and says why.
    ImportCertReqAnswer(Choices(std::nullopt));
    EXPECT_THAT(Dialogs().Texts().back(), StartsWith("Certificate import failed.\n"));
}

TEST_F(CertRequestImportTest, ACertificateForARequestThatNoItemUsesIsImportedAndNamed) {
    // Removes the item's reference but leaves the request stored. The import can therefore still
    // match the answer to its key, but has no reference to replace and does not ask when to start.
    CertDB().SetOwnCertItem("oftp2", 0, {});
    ImportCertReqAnswer(Choices(Root() / "b.pfx", std::nullopt)); // the password dialog cancelled: nothing more
    EXPECT_THAT(
        Dialogs().Texts(),
        ElementsAre("Certificate import successful.\nNo request references for this certificate \"Own\" found."));
    EXPECT_TRUE(suggested_.empty());
    EXPECT_FALSE(FileExists(Root() / "b.pfx"));
}

// The name is cut at its first dot, so "my.answer.der" gives "my.pfx", and a name without a dot
// just gets the extension. The password check here asks only for two filled fields; "a" and "b"
// pass because equality is tested later, on OK.
TEST(CertDialogs, NamesAndEnabling) {
    for (const auto& [name, suggested] :
         {std::pair{"answer.cer", "answer.pfx"}, {"my.answer.der", "my.pfx"}, {"answer", "answer.pfx"}})
        EXPECT_EQ(PfxFileName(name), suggested) << name;
    EXPECT_FALSE(PasswordMayBeConfirmed("a", ""));
    EXPECT_FALSE(PasswordMayBeConfirmed("", "a"));
    EXPECT_TRUE(PasswordMayBeConfirmed("a", "b"));
}

class CertDialogsTest : public GuiTest {
protected:
    CertDialogsTest() { StartSecurity(GetServices()); }
    TestPki pki;
};

TEST_F(CertDialogsTest, ThePasswordDialogTakesOnlyTwoEqualTexts) {
    PasswordAndConfirmationDialog dialog;
    dialog.show();
    // Filling one field is not enough for OK. Different texts do enable it, and the click then
    // reports the mismatch and keeps the dialog open for correction.
    dialog.Password().setText("one");
    EXPECT_FALSE(dialog.Ok().isEnabled());
    dialog.Confirmation().setText("two");
    EXPECT_TRUE(dialog.Ok().isEnabled());
    Screenshot(dialog, "password-and-confirmation");
    dialog.Ok().click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_THAT(Dialogs().Texts(), ElementsAre("Password and confirmation are not equal."));
    dialog.Confirmation().setText("one");
    dialog.Ok().click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CertDialogsTest, TheUseFromDialogStartsAtNowToTheMinute) {
    UseFromDialog dialog;
    dialog.InitDlg();
    dialog.show();
    Screenshot(dialog, "use-from");
    const DateTimeParts now = Now().Parts();
    const DateTimeParts chosen = dialog.GetDateAndTime().Parts();
    // chosen.second stands on both sides, so this comparison ignores the seconds; the next line
    // requires them to be 0.
    EXPECT_EQ(std::tie(chosen.year, chosen.month, chosen.day, chosen.hour, chosen.minute, chosen.second),
              std::tie(now.year, now.month, now.day, now.hour, now.minute, chosen.second));
    EXPECT_EQ(chosen.second, 0);
}

TEST_F(CertDialogsTest, ThePreviewAsksWithAnAcceptButtonAsWideAsItsText) {
    CertificatePreviewDialog dialog(false);
    ASSERT_TRUE(dialog.Display(pki.Authority("Signer of the list").cert));
    // isVisibleTo tells whether the button would show together with the dialog. Before show(),
    // isVisible() is false for any child and would prove nothing.
    EXPECT_FALSE(dialog.AcceptButton().isVisibleTo(&dialog));
    EXPECT_EQ(dialog.CloseButton().text(), "Close");
    dialog.OfferAccept("Save certificate");
    dialog.show();
    EXPECT_TRUE(dialog.AcceptButton().isVisible());
    EXPECT_EQ(dialog.CloseButton().text(), "Cancel");
    Screenshot(dialog, "certificate-preview-query");

    const QFontMetrics metrics = dialog.fontMetrics();
    // Short texts get the minimum width of 75; longer ones get their text width plus 20.
    EXPECT_EQ(AcceptButtonWidth(metrics, "OK"), 75);
    const std::string longText = "Accept this certificate for the trusted issuers of every partner";
    EXPECT_EQ(AcceptButtonWidth(metrics, longText), metrics.horizontalAdvance(QString::fromStdString(longText)) + 20);
}

} // namespace
} // namespace qx5::test
