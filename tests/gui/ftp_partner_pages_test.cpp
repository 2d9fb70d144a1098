/*
 * Takes an FTP partner from the keys typed into its dialog to the stored record and on to a
 * transfer with a local FTP server. The fixture registers the edit pages and the partner table and
 * links the FTP handler with a fake manager. Modal dialogs block their caller, so what the
 * operator does in them is set up beforehand, through WhenDialogOpens or a timer, and runs once
 * they are open. The pages depend on each other: role and connection data pass between them as
 * shared data. Two tests without the fixture check download rules and path cleaning alone.
 */
#include "common/partners/partners.h"
#include "ftp/ftp_handler.h"
#include "ftp/support/ftp_server.h"
#include "gui/certificates/cert_wizard.h"
#include "gui/register_gui.h"
#include "gui/support/cert_wizard_pages.h"
#include "gui/support/dialog_driver.h"
#include "gui/support/gui_fixture.h"
#include "gui/transports/ftp_client_page.h"
#include "gui/transports/ftp_partner_pages.h"
#include "gui/transports/remote_download_rules.h"
#include "gui/widgets/browse_folder_dialog.h"
#include "jobs/list/odet_job.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "sftp/support/sftp_fixture.h"
#include "support/files.h"
#include "support/wait.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

/// The FTP engine against pyftpdlib, with the partner dialog of the screens.
class FTPPartnerPagesTest : public SftpTest {
protected:
    // The pages and the partner table have to be registered before a test builds a dialog:
    // NewDialog takes its page classes from the registry, and the records come from the table
    // registered here.
    FTPPartnerPagesTest() {
        TestApplication();
        RegisterPartnerEditPages(GetServices(), true);
        TFTPPartner::NewDatabase();
        Partners().RegisterPartnerDB<TFTPPartner>();
        manager_.SetHandler(handler_);
    }

    // Puts the errors first and the warnings after them, whichever the page found first, so the
    // expected lists below end with the warnings.
    static std::vector<std::string> Problems(TfrPartnerEditPage& page) {
        EditProblems errors, warnings;
        page.ValidateInput(errors, warnings);
        std::vector<std::string> texts;
        for (const EditProblem& error : errors)
            texts.push_back("error: " + error.text);
        for (const EditProblem& warning : warnings)
            texts.push_back("warning: " + warning.text);
        return texts;
    }

    /// A dialog for a new partner, not shown.
    std::unique_ptr<TfmPartnerEditDlg> NewDialog() {
        auto dialog = std::make_unique<TfmPartnerEditDlg>(TPartnerType::ptFTP, true);
        dialog->AddPages(PartnerEditPages().GetRegisteredPages(TPartnerType::ptFTP)->PageClasses());
        return dialog;
    }

    /// Fills the client page for the server, as the operator types it.
    static void EnterServer(TfrFTPPartner_Client& client, const FtpServer& server, const std::string& password) {
        // Key clicks add to what a field already holds and do not replace it, so this needs the
        // empty fields of a new partner.
        QTest::keyClicks(&client.Server(), QString::fromStdString(LoopbackAddress()));
        client.Port().setValue(server.Port());
        QTest::keyClicks(&client.User(), "edi");
        QTest::keyClicks(&client.Password(), QString::fromStdString(password));
        client.Encryption().setCurrentIndex(1); // explicit TLS
        // With encryption chosen, the client page reports a missing partner certificate as an
        // error, and the dialog's OK would be refused.
        ASSERT_TRUE(ImportIntoList(client.Certificates(), server.ServerCertificate()));
    }

    /// Opens the remote browser of the upload target (or of the download source) and chooses `folder` once it shows
    /// it beside `alsoShown`; gives the field's text afterwards.
    static std::string PickRemoteFolder(TfrFTPPartner_FileTransfer& files, bool uploads, const QString& folder,
                                        const QString& alsoShown) {
        // The browser's modal loop comes after the connection's progress box: act once it shows its folders.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* browser = dynamic_cast<BrowseFolderDialog*>(QApplication::activeModalWidget());
            // The progress box is a modal widget too, but the cast gives null for it. In that
            // case, and while the folder is not listed yet, the next tick tries again.
            if (!browser || browser->Tree().findItems(folder, Qt::MatchRecursive).isEmpty())
                return;
            // Stopped first, so that no further tick can enter this code while the picture is
            // taken or the dialog closes.
            poll.stop();
            EXPECT_EQ(browser->Tree().findItems(alsoShown, Qt::MatchRecursive).size(), 1);
            SaveScreenshot(*browser, "ftp_remote_folders");
            browser->Tree().setCurrentItem(browser->Tree().findItems(folder, Qt::MatchRecursive).front());
            browser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // Started before the click below, which does not return until the browser's modal loop has
        // ended.
        poll.start(10);
        // Both directions have a browse button, told apart by the property "uploads". A button
        // without that property reads as false, and the first match in the page's order is the one
        // clicked.
        QPushButton* browse = nullptr;
        for (QPushButton* button : files.findChildren<QPushButton*>())
            if (button->property("uploads").toBool() == uploads && !browse)
                browse = button;
        // A fatal assertion cannot be used in a function that returns a value, hence this check
        // and the separate condition before the click.
        EXPECT_NE(browse, nullptr);
        if (browse)
            browse->click();
        return (uploads ? files.RemoteTarget() : files.RemoteSource()).text().toStdString();
    }

    // Declared before handler_, whose initializer takes it. The link back is made in the
    // constructor, once both exist.
    FakeManager manager_;
    FTPAbstractHandler handler_{manager_};
};

TEST_F(FTPPartnerPagesTest, APartnerMadeInTheDialogSendsAndFetchesOverFtps) {
    TempDir folder;
    FtpServer server(folder.Get(), "explicit");
    Spit(server.RootFolder() / "in" / "a.edi", "fetched");
    const Path in = Root() / "In" / "DialogFtp", out = Root() / "Out" / "DialogFtp";
    // Sets up the steps only; they run inside ExecuteNew further down. What they capture by
    // reference has to be ready by then and stay alive until that call returns.
    WhenDialogOpens([&](TfmPartnerEditDlg& dialog) {
        auto& main = PageOf<TfrFTPPartner_Main>(dialog);
        EXPECT_EQ(main.Rows().name.text(), "FTP Partner");
        EXPECT_TRUE(main.Mode().client.isChecked());
        EXPECT_FALSE(main.Mode().server.isEnabled());
        main.Rows().name.setText("Dialog FTP");
        main.Rows().dirIn.setText(QString::fromStdString(in.native()));
        main.Rows().dirOut.setText(QString::fromStdString(out.native()));
        auto& client = PageOf<TfrFTPPartner_Client>(dialog);
        EXPECT_EQ(client.FtpMode().currentIndex(), 1); // passive for a new partner
        EnterServer(client, server, "pw-4711");
        auto& files = PageOf<TfrFTPPartner_FileTransfer>(dialog);
        files.Download().setChecked(true);
        // Not saved yet, the partner's server is trusted with the certificate in the client page's list.
        ForceDirectories(server.RootFolder() / "out");
        // "in" exists because a.edi was put there, and "out" was made just above, so the browser
        // has two folders to show.
        EXPECT_THAT(PickRemoteFolder(files, false, "in", "out"), testing::EndsWith("in"));
        files.RemoteSource().clear();
        // The picked text is cleared first because the keys would be added to it. Typed as \in\,
        // the folder has to arrive in the record as /in, which is checked after saving.
        QTest::keyClicks(&files.RemoteSource(), "\\in\\");
        files.Mask().setText("*.edi");
        files.AfterDownload().setCurrentIndex(1); // delete
        files.Upload().setChecked(true);
        ScreenshotPages(dialog, "ftp_partner");
        QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
        // A dialog that is still visible has refused OK; the messages it showed then explain the
        // failure.
        EXPECT_FALSE(dialog.isVisible()) << testing::PrintToString(dialog.ShownMessages());
    });
    const auto dialog = TfmPartnerEditDlg::ExecuteNew(TPartnerType::ptFTP);
    ASSERT_NE(dialog, nullptr);
    const auto record = Partners().GetNewPartner(TPartnerType::ptFTP);
    // ExecuteNew hands back the dialog and leaves the storing to its caller: SaveToDB carries the
    // fields into the record, and SaveCurrentSet writes it. The job below is created from the key
    // code alone, so the partner has to be stored before that.
    dialog->SaveToDB(*record);
    record->SaveCurrentSet();
    const std::string keyCode = record->GetKeyCode();
    auto& ftp = static_cast<TFTPPartner&>(*record);
    EXPECT_EQ(ftp.GetRSource(), "/in");
    EXPECT_EQ(ftp.GetSSLMode(), TFTPSSLMode::sslmExplicit);
    EXPECT_EQ(ftp.GetPassword(), "pw-4711");

    ForceDirectories(in);
    JobPtr job = TOdetJob::Create(keyCode, nullptr, Now());
    job->GetFileList().AddFile(Spit(out / "order.txt", "sent by the dialog's partner"));
    auto line = handler_.CreateActiveLine(job->GetPartnerDBRecord()->GetNetworkParams(), job->jobID);
    handler_.InitializeActiveConnection(manager_.Adopt(std::move(line)), {}, job, manager_);
    // The transfer goes on during this wait. The files on either side mean something only after
    // the manager has no release pending.
    ASSERT_TRUE(RunUntil([&] { return manager_.ReleasePending() == 0; }));
    ProcessEvents();
    // No remote target was entered, so the upload lands in the server's root folder. The download
    // took a.edi from /in through the mask *.edi, and the choice "delete" removed it from the
    // server afterwards.
    EXPECT_EQ(Slurp(server.RootFolder() / "order.txt"), "sent by the dialog's partner");
    EXPECT_EQ(Slurp(in / "a.edi"), "fetched");
    EXPECT_FALSE(FileExists(server.RootFolder() / "in" / "a.edi"));
}

TEST_F(FTPPartnerPagesTest, OpeningAndSavingWithoutAnEditChangesNothingAndCancelStoresNothing) {
    std::string keyCode;
    {
        TFTPPartner table(DBMode::Write);
        table.GetNewSet();
        keyCode = table.GetKeyCode();
        table.SetName("Stored FTP");
        table.SetDirIncoming("/data/in");
        table.SetDirOutgoing("/data/out");
        table.SetServer("ftp.example.com");
        table.SetPort(2121);
        table.SetUserName("edi");
        table.SetPassword("secret");
        // Differs from a new partner, which starts as passive, so a dialog that fell back to its
        // defaults would show up in the comparison.
        table.SetPassiveMode(false);
        table.SetClientUpload(true);
        table.SetSFMode(TSendFileMode::sfmAddCounter); // not offered by the list
        table.SetUploadName("tmp_*");
        table.SetNotes({"a note"});
        table.SaveCurrentSet();
    }
    // Reads through a fresh table each time, so the comparison sees what was stored and not what
    // the edited table holds in memory.
    const auto stored = [&] {
        TFTPPartner table;
        EXPECT_TRUE(table.SetPartner(keyCode));
        return RecordValues(table);
    };
    const std::vector<std::string> before = stored();
    for (const bool ok : {true, false}) {
        WhenDialogOpens([ok](TfmPartnerEditDlg& dialog) {
            ScreenshotPages(dialog, "ftp_partner_stored");
            QTest::mouseClick(ok ? &dialog.OkButton() : &dialog.CancelButton(), Qt::LeftButton);
        });
        TFTPPartner table(DBMode::Write);
        ASSERT_TRUE(table.SetPartner(keyCode));
        const int result = TfmPartnerEditDlg::ExecuteEdit(table);
        // ExecuteEdit gives 1 for OK and 2 for Cancel. Only after 1 does the caller save, and even
        // then the stored values have to equal those from before.
        ASSERT_EQ(result, ok ? 1 : 2) << "the dialog refused OK";
        if (result == 1)
            table.SaveCurrentSet();
        EXPECT_EQ(stored(), before) << (ok ? "OK" : "Cancel");
        EXPECT_EQ(table.GetPassword(), "secret");
    }
    WhenDialogOpens([](TfmPartnerEditDlg& dialog) { QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton); });
    EXPECT_EQ(TfmPartnerEditDlg::ExecuteNew(TPartnerType::ptFTP), nullptr);
    // The one partner left is "Stored FTP" from the start of the test; the cancelled dialog added
    // none.
    EXPECT_EQ(Partners().GetPartners({.types = {TPartnerType::ptFTP}}).size(), 1u);
}

TEST_F(FTPPartnerPagesTest, ChecksOfTheClientAndFileTransferPages) {
    const auto dialog = NewDialog();
    auto& main = PageOf<TfrFTPPartner_Main>(*dialog);
    auto& client = PageOf<TfrFTPPartner_Client>(*dialog);
    auto& files = PageOf<TfrFTPPartner_FileTransfer>(*dialog);
    client.Encryption().setCurrentIndex(3);
    EXPECT_THAT(Problems(client),
                ElementsAre("error: Missing Host / IP address.",
                            "error: Encryption requires a valid partner certificate!", "warning: Missing username."));
    // The import wizard learns where the server is, and that explicit TLS needs an FTP dialogue first.
    client.Server().setText(" ftp.example.com ");
    client.Encryption().setCurrentIndex(2);
    // The host was entered with a blank on either side and arrives without them. Nothing is saved
    // or switched between the edit and this check, so the list's values have to follow the fields
    // at once.
    EXPECT_EQ(client.Certificates().gdHost, "ftp.example.com");
    EXPECT_EQ(client.Certificates().gdPort, 21u);
    EXPECT_EQ(client.Certificates().gdFlags, 1u);
    // One character more than the 50 allowed. With encryption set back to the first entry, the
    // certificate error from above no longer appears.
    client.Server().setText(QString(51, 'h'));
    client.Encryption().setCurrentIndex(0);
    EXPECT_EQ(client.Certificates().gdFlags, 0u);
    EXPECT_THAT(Problems(client), ElementsAre(testing::HasSubstr("longer than the 50"), "warning: Missing username."));

    // A partner in the server role has no client connection to check.
    main.Mode().server.setChecked(true);
    // The role travels in two steps: the main page passes it on as shared data, then the client
    // page takes it over in BeforeShow. The order matters, since the client page can only pick up
    // what has already been passed on.
    main.UpdateSharedData();
    client.BeforeShow();
    EXPECT_FALSE(client.Server().isEnabled());
    EXPECT_THAT(Problems(client), IsEmpty());

    EXPECT_THAT(Problems(files), ElementsAre("error: Neither upload nor downlowd is activated!"));
    files.Download().setChecked(true);
    // A mask of blanks counts as missing. The third choice after a download needs a target folder;
    // source and target are both empty here and therefore equal, which brings the error about
    // equal folders as well as the warning about the empty target.
    files.Mask().setText(" ");
    files.AfterDownload().setCurrentIndex(2);
    EXPECT_THAT(Problems(files),
                ElementsAre(testing::StartsWith("error: A remote file mask must be specified"),
                            "error: The remote source directory and remote target directory for downloaded files "
                            "must be different.",
                            "warning: the remote target directory for downloaded files is empty."));
    files.Upload().setChecked(true);
    files.UploadName().setCurrentIndex(1);
    EXPECT_THAT(Problems(files), testing::Contains("error: The upload name must not be empty!"));
    // The dialog is never shown, so isVisible would be false for each of its fields. isVisibleTo
    // tells whether the field would appear together with its page.
    EXPECT_TRUE(files.UploadNameEdit().isVisibleTo(&files));
}

TEST_F(FTPPartnerPagesTest, TheImportWizardAsksAnExplicitFtpsServerForItsCertificate) {
    TempDir folder;
    FtpServer server(folder.Get(), "explicit");
    const auto dialog = NewDialog();
    auto& client = PageOf<TfrFTPPartner_Client>(*dialog);
    client.Server().setText(QString::fromStdString(LoopbackAddress()));
    client.Port().setValue(server.Port());
    client.Encryption().setCurrentIndex(1);
    // The wizard as the server certificate list opens it.
    TfmSelectCertWizard wizard;
    wizard.Values().mode = TSelectCertMode::smoPublicCerts;
    wizard.Values().selectMethods = WizardMethods(TSimpleCertListMode::sclmFTPSPartner);
    wizard.Values().isFTP = true;
    // Host, port and flags come from the page's certificate list and not from the server object,
    // so the test also covers that the page keeps them up to date.
    wizard.Values().gdHost = client.Certificates().gdHost;
    wizard.Values().gdPort = client.Certificates().gdPort;
    wizard.Values().gdFlags = client.Certificates().gdFlags;
    wizard.show();
    ASSERT_TRUE(Pages(wizard).Methods().Shows(TSelectCertMethod::scmDirectConnection));
    wizard.ChooseMethod(TSelectCertMethod::scmDirectConnection);
    // Choosing the method starts the connection. Success leaves the fetch page, while a failure
    // stays on it and enables the Back button, so the wait ends either way. The assertion after it
    // tells the two apart and prints the status text.
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return wizard.Page() != WizardPage::tshGetDirect || wizard.BackButton().isEnabled();
    }));
    ASSERT_EQ(wizard.Page(), WizardPage::tshCertPreview) << Pages(wizard).Fetch().Status().text().toStdString();
    EXPECT_EQ(*wizard.Values().cert, server.ServerCertificate());
    SaveScreenshot(wizard, "ftp_fetched_certificate");
}

TEST(RemoteDownloadRules, FtpAndSftpCheckTheDownloadAlikeInTheirOwnWords) {
    using enum TReceivedFileMode;
    // Turns each problem into one string with its severity in front and the box it belongs to
    // behind, so a single comparison covers all three.
    const auto check = [](const RemoteDownloadValues& values, RemoteDownloadWording wording) {
        std::vector<std::string> found;
        for (const RemoteDownloadProblem& problem : CheckRemoteDownload(values, wording))
            found.push_back((problem.warning ? "warning: " : "error: ") + problem.text +
                            (problem.box == RemoteDownloadBox::mask ? " [mask]" : " [target]"));
        return found;
    };
    // Passes under both wordings; the cases below leave out or change single values to bring out
    // one problem at a time.
    const RemoteDownloadValues fine{
        .download = true, .source = "/out", .mask = "*", .afterDownload = rfmMove, .moveTarget = "/done"};
    for (const RemoteDownloadWording wording : {RemoteDownloadWording::ftp, RemoteDownloadWording::sftp}) {
        EXPECT_THAT(check(fine, wording), IsEmpty());
        // With downloads off nothing is checked, although mask, source and move target are all
        // empty.
        EXPECT_THAT(check({.download = false, .afterDownload = rfmMove}, wording), IsEmpty()) << "downloads off";
        // Deleting needs no target folder, so the missing mask is the only problem.
        EXPECT_THAT(check({.download = true, .afterDownload = rfmDelete}, wording),
                    ElementsAre(HasSubstr("A remote file mask must be specified")));
    }
    RemoteDownloadValues same = fine;
    same.moveTarget = "/out";
    EXPECT_THAT(check(same, RemoteDownloadWording::ftp),
                ElementsAre("error: The remote source directory and remote target directory for downloaded files must "
                            "be different. [target]"));
    EXPECT_THAT(check(same, RemoteDownloadWording::sftp),
                ElementsAre("error: Remote source directory and remote target directory for downloaded files must be "
                            "different. [target]"));
    // An empty target is only warned of, and where the source is empty too, it is the source.
    EXPECT_THAT(check({.download = true, .mask = "*", .afterDownload = rfmMove}, RemoteDownloadWording::ftp),
                ElementsAre("warning: the remote target directory for downloaded files is empty. [target]",
                            HasSubstr("must be different")));
    // Now the source is /out and the empty target differs from it, so the warning stands alone.
    EXPECT_THAT(
        check({.download = true, .source = "/out", .mask = "*", .afterDownload = rfmMove}, RemoteDownloadWording::sftp),
        ElementsAre("warning: Remote target directory for downloaded files is empty. [target]"));
}

TEST(RemotePaths, AreStoredWithSlashesAndWithoutATrailingOne) {
    // In the first pair the blanks go, backslashes become slashes and the last slash is cut, which
    // gives /out/orders. Only one trailing slash is taken off: "a//" keeps one, and "/" becomes
    // empty.
    for (const auto& [typed, stored] : std::vector<std::pair<std::string, std::string>>{
             {" \\out\\orders\\ ", "/out/orders"}, {"/", ""}, {"in", "in"}, {"", ""}, {"a//", "a/"}})
        EXPECT_EQ(SanitizeRemotePath(typed), stored) << typed;
}

TEST_F(FTPPartnerPagesTest, TheConnectionTestTellsLoginFromConnectionFailures) {
    TempDir folder;
    FtpServer server(folder.Get(), "explicit");
    // A stored partner whose list holds the server's certificate.
    TFTPPartner table(DBMode::Write);
    // The record is saved first because the certificate list below is filed under its key code.
    table.GetNewSet();
    table.SetName("Tested FTP");
    table.SaveCurrentSet();
    const Certificate& certificate = server.ServerCertificate();
    // The certificate goes into the partner store before the list refers to it there.
    CertDB().AddCertificate(certificate, TCertDBStore::csPartner);
    CertDB().SetPartnerCertItem(
        cert_item::kFtps, table.GetKeyCode(),
        {.refs = {TCertReference::CreateFromCert(certificate, TCertDBStore::csPartner, {TCertUsage::cuOFTP2_TLS})}});
    TfmPartnerEditDlg dialog(TPartnerType::ptFTP, false);
    dialog.AddPages(PartnerEditPages().GetRegisteredPages(TPartnerType::ptFTP)->PageClasses());
    dialog.LoadFromDB(table);
    auto& client = PageOf<TfrFTPPartner_Client>(dialog);
    client.Server().setText(QString::fromStdString(LoopbackAddress()));
    client.Port().setValue(server.Port());
    client.User().setText("edi");
    client.Password().setText("wrong");
    client.Encryption().setCurrentIndex(1);
    // Tests the fields as they stand in the dialog; nothing has been saved since LoadFromDB.
    auto result = client.TestConnection();
    EXPECT_FALSE(result.success);
    // Connection and encryption are in order here, so the wrong password has to be reported as a
    // failed login and not as a connection error.
    EXPECT_EQ(result.text, "FTP connection successful, login failed.");
    client.Password().setText("pw-4711");
    result = client.TestConnection();
    EXPECT_TRUE(result.success) << result.text << ": " << result.detail;
    EXPECT_EQ(result.text, "FTP connection, login and data connection successful.");

    // The folder browser connects as the client page says and offers the server's folders.
    ForceDirectories(server.RootFolder() / "outbox");
    ForceDirectories(server.RootFolder() / "inbox");
    // Passes the fields set above on to the other pages before the folder browser is opened from
    // one of them.
    client.UpdateSharedData();
    auto& files = PageOf<TfrFTPPartner_FileTransfer>(dialog);
    files.Upload().setChecked(true);
    EXPECT_THAT(PickRemoteFolder(files, true, "outbox", "inbox"), testing::EndsWith("outbox"));

    // A server certificate that is not in the partner's list ends the test before the login.
    client.Certificates().InitFrame(TSimpleCertListMode::sclmFTPSPartner, std::string());
    // The password is still the right one from above, so the emptied certificate list alone
    // accounts for the different result.
    result = client.TestConnection();
    EXPECT_EQ(result.text, "FTP connection error.");
}

} // namespace
} // namespace qx5::test
