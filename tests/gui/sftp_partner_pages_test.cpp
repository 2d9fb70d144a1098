#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "common/support/scripted_dialogs.h"
#include "gui/edi_settings/partner_edi_page.h"
#include "gui/register_gui.h"
#include "gui/support/dialog_driver.h"
#include "gui/support/gui_fixture.h"
#include "gui/transports/sftp_client_page.h"
#include "gui/transports/sftp_option_page.h"
#include "gui/transports/sftp_partner_pages.h"
#include "gui/widgets/browse_folder_dialog.h"
#include "jobs/list/odet_job.h"
#include "platform/format.h"
#include "sftp/sftp_handler.h"
#include "sftp/sftp_server_connection.h"
#include "sftp/sftp_settings.h"
#include "sftp/support/sftp_fixture.h"
#include "support/files.h"
#include "support/shell.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The SFTP client against OpenSSH's server, with the partner dialog of the screens.
class SFTPPartnerPagesTest : public SftpTest {
protected:
    SFTPPartnerPagesTest() {
        TestApplication();
        RegisterPartnerEditPages(GetServices(), true);
        MyWin().SetBack(dialogs_);
        manager_.SetHandler(handler_);
    }
    ~SFTPPartnerPagesTest() override { MyWin().SetBack(nullptr); }

    std::unique_ptr<TfmPartnerEditDlg> NewDialog() {
        auto dialog = std::make_unique<TfmPartnerEditDlg>(TPartnerType::ptSFTP, true);
        dialog->AddPages(PartnerEditPages().GetRegisteredPages(TPartnerType::ptSFTP)->PageClasses());
        return dialog;
    }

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

    static std::vector<std::string> Lines(const SshKey& key) { return TSFTPPartner::SSHKeyToStringList(key); }

    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    FakeManager manager_;
    SFTPAbstractHandler handler_{manager_};
};

TEST_F(SFTPPartnerPagesTest, APartnerMadeInTheDialogLearnsTheHostKeyAndUploads) {
    TempDir sshFolder;
    const Path ppk = sshFolder / "client.ppk";
    // The operator's client key is a PuTTY file with a pass phrase.
    const Path phrase = Spit(sshFolder / "phrase", "Tor 4, Rampe 2\n");
    ShellOutput("puttygen -q -t ed25519 --new-passphrase " + ShellQuote(phrase.string()) + " -o " +
                ShellQuote(ppk.string()));
    OpenSshServer server(sshFolder.Get(),
                         ShellOutput("puttygen " + ShellQuote(ppk.string()) + " --old-passphrase " +
                                     ShellQuote(phrase.string()) + " -O public-openssh"),
                         "Authorised use only.\n");
    const Path remote = Root() / "remote";
    ForceDirectories(remote);
    const Path in = Root() / "In" / "DialogSftp", out = Root() / "Out" / "DialogSftp";

    WhenDialogOpens([&](TfmPartnerEditDlg& dialog) {
        auto& main = PageOf<TfrSFTPPartner_Main>(dialog);
        EXPECT_EQ(main.Rows().name.text(), "SFTP Partner");
        main.Rows().name.setText("Dialog SFTP");
        main.Rows().dirIn.setText(QString::fromStdString(in.native()));
        main.Rows().dirOut.setText(QString::fromStdString(out.native()));
        auto& client = PageOf<TfrSFTPPartner_Client>(dialog);
        EXPECT_EQ(client.Port().value(), 22);
        QTest::keyClicks(&client.Server(), QString::fromStdString(LoopbackAddress()));
        client.Port().setValue(server.Port());
        QTest::keyClicks(&client.User(), QString::fromStdString(OpenSshServer::User()));
        client.LoginMethod().setCurrentIndex(1);
        dialogs_->Answer(std::string("Tor 4"));
        client.LoadClientKeyFile(ppk);
        EXPECT_EQ(dialogs_->Texts().back(), "Error loading private key: Wrong password.");
        dialogs_->Answer(std::string("Tor 4, Rampe 2"));
        client.LoadClientKeyFile(ppk);
        EXPECT_EQ(dialogs_->Texts().back(), "Enter private key passphrase");
        // The first test meets a host key that no row has: the operator takes it.
        dialogs_->Answer(TModalResult::mrYes);
        const auto result = client.TestConnection();
        EXPECT_TRUE(result.success) << result.text << " " << result.detail;
        EXPECT_EQ(result.text, "SFTP connection and login successful.");
        EXPECT_EQ(result.detail, "Server banner:\nAuthorised use only.\n");
        EXPECT_EQ(client.ServerKeys().count(), 1);
        const auto& asked = dialogs_->Shown();
        const auto question = std::ranges::find_if(
            asked, [](const DialogMessage& shown) { return shown.text.starts_with("No server key is present"); });
        ASSERT_NE(question, asked.end());
        EXPECT_EQ(question->title, "Save server key?");
        client.Upload().setChecked(true);
        // The folder browser logs in the same way and offers the server's folders.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&poll] {
            auto* browser = dynamic_cast<BrowseFolderDialog*>(QApplication::activeModalWidget());
            if (!browser || browser->Tree().findItems("tmp", Qt::MatchRecursive).isEmpty())
                return;
            poll.stop();
            browser->Tree().setCurrentItem(browser->Tree().findItems("tmp", Qt::MatchRecursive).front());
            browser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        poll.start(10);
        for (QPushButton* button : client.findChildren<QPushButton*>())
            if (button->property("uploads").toBool())
                button->click();
        EXPECT_THAT(client.RemoteTarget().text().toStdString(), testing::EndsWith("tmp"));
        client.RemoteTarget().setText(QString::fromStdString(remote.string() + "/"));
        ScreenshotPages(dialog, "sftp_partner");
        QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible()) << testing::PrintToString(dialog.ShownMessages());
    });
    const auto dialog = TfmPartnerEditDlg::ExecuteNew(TPartnerType::ptSFTP);
    ASSERT_NE(dialog, nullptr);
    const auto record = Partners().GetNewPartner(TPartnerType::ptSFTP);
    dialog->SaveToDB(*record);
    record->SaveCurrentSet();
    auto& sftp = static_cast<TSFTPPartner&>(*record);
    EXPECT_TRUE(sftp.ValidateServerKey(SshKey::ParsePublic(server.HostKey())));
    EXPECT_EQ(sftp.GetRTarget(), remote.string());
    EXPECT_FALSE(sftp.HasServerPassword()); // a client-only partner gets no server password

    ForceDirectories(in);
    JobPtr job = TOdetJob::Create(sftp.GetKeyCode(), nullptr, Now());
    job->GetFileList().AddFile(Spit(out / "order.txt", "sent by the dialog's partner"));
    auto line = handler_.CreateActiveLine(job->GetPartnerDBRecord()->GetNetworkParams(), job->jobID);
    handler_.InitializeActiveConnection(manager_.Adopt(std::move(line)), {}, job, manager_);
    ASSERT_TRUE(RunUntil([&] { return manager_.ReleasePending() == 0; }));
    ProcessEvents();
    EXPECT_EQ(Slurp(remote / "order.txt"), "sent by the dialog's partner");
}

TEST_F(SFTPPartnerPagesTest, OpeningAndSavingWithoutAnEditChangesNothingAndCancelStoresNothing) {
    const SshKey rsa = SshKey::Generate(SshKeyAlgorithm::RSA, 2048);
    const SshKey client = SshKey::Generate(SshKeyAlgorithm::EDDSA);
    const auto partner = AddPartner("Stored SFTP", [&](TSFTPPartner& p) {
        p.SetSFTPPartnerMode(TSFTPPartnerMode::pmClientServer);
        p.SetServer("sftp.example.com");
        p.SetPort(2222);
        p.SetUserName("remote");
        p.SetPassword("remote-pw");
        p.SetClientKey(&client);
        EXPECT_TRUE(p.SetSeverKey(rsa));
        p.SetLocalUsername("edi01");
        p.SetServerPassword("local-pw");
        p.SetClientUpload(true);
        p.SetSFMode(TSendFileMode::sfmAddCounter);
        p.SetNotes({"line 1", "line 2"});
    });
    const auto stored = [&] {
        TSFTPPartner table;
        EXPECT_TRUE(table.SetPartner(partner.keyCode));
        return RecordValues(table);
    };
    const std::vector<std::string> before = stored();
    for (const bool ok : {true, false}) {
        WhenDialogOpens([ok](TfmPartnerEditDlg& dialog) {
            ScreenshotPages(dialog, "sftp_partner_stored");
            QTest::mouseClick(ok ? &dialog.OkButton() : &dialog.CancelButton(), Qt::LeftButton);
        });
        TSFTPPartner table(DBMode::Write);
        ASSERT_TRUE(table.SetPartner(partner.keyCode));
        const int result = TfmPartnerEditDlg::ExecuteEdit(table);
        ASSERT_EQ(result, ok ? 1 : 2) << "the dialog refused OK";
        if (result == 1)
            table.SaveCurrentSet();
        EXPECT_EQ(stored(), before) << (ok ? "OK" : "Cancel");
    }
    TSFTPPartner reread;
    ASSERT_TRUE(reread.SetPartner(partner.keyCode));
    EXPECT_TRUE(reread.ValidateServerPassword("local-pw"));
    EXPECT_EQ(reread.GetPassword(), "remote-pw");
    WhenDialogOpens([](TfmPartnerEditDlg& dialog) { QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton); });
    EXPECT_EQ(TfmPartnerEditDlg::ExecuteNew(TPartnerType::ptSFTP), nullptr);
    EXPECT_EQ(Partners().GetPartners({.types = {TPartnerType::ptSFTP}}).size(), 1u);
}

TEST_F(SFTPPartnerPagesTest, TheFirstKeyInAStoredPasswordStartsANewOne) {
    // Wherever the cursor stands and whatever the key, nothing of the placeholder ends up in a stored password; keys
    // that do not edit (Tab) leave it, and so the stored password.
    const auto partner = AddPartner("Both SFTP", [](TSFTPPartner& p) {
        p.SetSFTPPartnerMode(TSFTPPartnerMode::pmClientServer);
        p.SetServer("sftp.example.com");
        p.SetUserName("remote");
        p.SetLocalUsername("edi02");
    });
    const auto reset = [&] {
        TSFTPPartner table(DBMode::Write);
        ASSERT_TRUE(table.SetPartner(partner.keyCode));
        table.SetPassword("old-client");
        table.SetServerPassword("old-pw");
        table.SaveCurrentSet();
    };
    // Home stands for typing into the middle of it, End for typing after it.
    for (const Qt::Key first : {Qt::Key_Home, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_End, Qt::Key_Tab}) {
        reset();
        WhenDialogOpens([first](TfmPartnerEditDlg& dialog) {
            for (const int page : {2, 4}) {
                dialog.SelectPage(page);
                QLineEdit& password = page == 2 ? PageOf<TfrSFTPPartner_Client>(dialog).Password()
                                                : PageOf<TfrSFTPPartner_Server>(dialog).Password();
                password.setFocus();
                password.setCursorPosition(first == Qt::Key_End ? static_cast<int>(password.text().size()) : 4);
                if (first == Qt::Key_Tab) {
                    QTest::keyClick(&password, first);
                    continue;
                }
                if (first != Qt::Key_Home && first != Qt::Key_End)
                    QTest::keyClick(&password, first);
                QTest::keyClicks(&password, "new-pw");
            }
            QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
        });
        TSFTPPartner table(DBMode::Write);
        ASSERT_TRUE(table.SetPartner(partner.keyCode));
        ASSERT_EQ(TfmPartnerEditDlg::ExecuteEdit(table), 1);
        table.SaveCurrentSet();
        TSFTPPartner reread;
        ASSERT_TRUE(reread.SetPartner(partner.keyCode));
        const bool kept = first == Qt::Key_Tab;
        EXPECT_EQ(reread.GetPassword(), kept ? "old-client" : "new-pw") << "first key " << first;
        EXPECT_TRUE(reread.ValidateServerPassword(kept ? "old-pw" : "new-pw")) << "first key " << first;
    }
}

TEST_F(SFTPPartnerPagesTest, TheRoleSwitchesThePagesAndTheirChecks) {
    const auto dialog = NewDialog();
    auto& main = PageOf<TfrSFTPPartner_Main>(*dialog);
    auto& client = PageOf<TfrSFTPPartner_Client>(*dialog);
    auto& server = PageOf<TfrSFTPPartner_Server>(*dialog);
    dialog->show();

    // Client only: the server page is off and unchecked, and the client page checks.
    // The pages: main, notes, client, EDI, server.
    dialog->SelectPage(4);
    EXPECT_FALSE(server.User().isEnabled());
    EXPECT_THAT(Problems(server), IsEmpty());
    EXPECT_THAT(Problems(client), ElementsAre("error: Missing Host / IP address.",
                                              "warning: A server key for at least one algorithm is required in order "
                                              "to be able to connect to the server.",
                                              "warning: Missing username."));
    // Server only: the other way round.
    dialog->SelectPage(0);
    main.Mode().server.setChecked(true);
    dialog->SelectPage(2);
    EXPECT_FALSE(client.Server().isEnabled());
    EXPECT_THAT(Problems(client), IsEmpty());
    dialog->SelectPage(4);
    EXPECT_TRUE(server.User().isEnabled());
    EXPECT_THAT(Problems(server), ElementsAre("error: Empty passwords are not allowed!",
                                              testing::StartsWith("warning: The username is")));

    // The placeholder is not a password the server could be asked for.
    dialog->SelectPage(0);
    main.Mode().clientServer.setChecked(true);
    dialog->SelectPage(2);
    EXPECT_TRUE(client.Server().isEnabled());
}

TEST_F(SFTPPartnerPagesTest, AHostKeyGoesOnlyIntoTheRowOfItsAlgorithm) {
    const auto dialog = NewDialog();
    auto& client = PageOf<TfrSFTPPartner_Client>(*dialog);
    EXPECT_FALSE(client.AddServerKey(0, Lines(SshKey::Generate(SshKeyAlgorithm::EDDSA))));
    EXPECT_EQ(dialogs_->Texts().back(), "The key entered is a EDDSA key, not a RSA key.");
    EXPECT_FALSE(client.AddServerKey(3, {"no key at all"}));
    EXPECT_EQ(client.ServerKeys().count(), 0);
    ASSERT_TRUE(client.AddServerKey(3, Lines(SshKey::Generate(SshKeyAlgorithm::EDDSA))));
    ASSERT_TRUE(client.AddServerKey(0, Lines(SshKey::Generate(SshKeyAlgorithm::RSA, 2048))));
    ASSERT_TRUE(client.AddServerKey(2, Lines(SshKey::Generate(SshKeyAlgorithm::ECDSA, 256))));
    EXPECT_THAT(client.MissingAlgorithms(), ElementsAre(1));
    EXPECT_TRUE(client.AddKeyButton().isEnabled());
    EXPECT_EQ(client.ServerKeys().item(0)->text(), "ECDSA algorithm key"); // sorted by text
    dialog->show();
    ScreenshotPages(*dialog, "sftp_partner");
}

TEST_F(SFTPPartnerPagesTest, HostKeyPairsAreDescribedAsTheServerWillLoadThem) {
    struct Case {
        SshKeyAlgorithm algorithm;
        int bits;
        std::string status, details;
    };
    for (const Case& c :
         std::vector<Case>{{SshKeyAlgorithm::EDDSA, 0, "Keys present", "Elliptic curve: curve25519"},
                           {SshKeyAlgorithm::ECDSA, 256, "Keys present and valid", "Elliptic curve: nistp256"},
                           {SshKeyAlgorithm::RSA, 3072, "Keys present and valid", "Key length (Bit): 3072"}}) {
        const std::string stored = StoredKeyPair(SshKey::Generate(c.algorithm, c.bits));
        const KeyPairInfo info = DescribeKeyPair(stored);
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(info.details, c.details);
        EXPECT_TRUE(info.present);
    }
    EXPECT_EQ(DescribeKeyPair("").status, "No keys");
    EXPECT_EQ(DescribeKeyPair("garbage").status, "Error loading key data");

    // The fingerprints are those that ssh-keygen gives for the public key.
    TempDir folder;
    const SshKey key = SshKey::Generate(SshKeyAlgorithm::EDDSA);
    Spit(folder / "key.pub", key.ExportPublicLine() + "\n");
    const std::string report = PublicKeyReport(*LoadKeyPair(StoredKeyPair(key)));
    for (const char* hash : {"md5", "sha256"}) {
        const std::string line =
            ShellOutput(Format("ssh-keygen -l -E %s -f %s", hash, ShellQuote((folder / "key.pub").string())));
        const std::string fingerprint =
            line.substr(line.find(' ') + 1, line.find(' ', line.find(' ') + 1) - line.find(' ') - 1);
        EXPECT_NE(report.find(fingerprint), std::string::npos) << hash << ": " << fingerprint << "\n" << report;
    }

    // What the page stores, the server offers.
    Settings().Set(kSFTPHostKeys[3].privateKey, StoredKeyPair(key));
    Settings().Set(kSFTPHostKeys[3].enabled, true);
    const auto offered = LoadSFTPHostKeys();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered.front().SamePublicKey(key));
}

TEST_F(SFTPPartnerPagesTest, TheServerPageAsksAboutAlgorithmsWithoutKeys) {
    Settings().Set(kSFTPServerPort, 2222);
    const OptionSheet sheet = SFTPServerOptionSheet();
    const auto page = sheet.createFrame();
    page->LoadOptions();
    auto& keys = *page->findChild<QTreeWidget*>();
    ASSERT_EQ(keys.topLevelItemCount(), 4);
    EXPECT_EQ(keys.topLevelItem(0)->text(0), "RSA");
    EXPECT_EQ(keys.topLevelItem(0)->text(1), "No keys");
    keys.topLevelItem(0)->setCheckState(0, Qt::Checked);
    dialogs_->Answer(TModalResult::mrCancel);
    EXPECT_FALSE(page->ValidateInput());
    EXPECT_TRUE(page->Modified());
    dialogs_->Answer(TModalResult::mrYes); // disable it
    EXPECT_TRUE(page->ValidateInput());
    EXPECT_EQ(keys.topLevelItem(0)->checkState(0), Qt::Unchecked);

    page->findChild<QCheckBox*>()->setChecked(true); // the server, with no algorithm
    Settings().Set(kSFTPServerEnabled, true);        // so that no port question comes
    EXPECT_FALSE(page->ValidateInput());
    EXPECT_EQ(dialogs_->Texts().back(),
              "At least one authentication algorithm must be enabled in order to enable the SFTP server.");

    // A pair that is stored shows with its details.
    Settings().Set(kSFTPHostKeys[3].privateKey, StoredKeyPair(SshKey::Generate(SshKeyAlgorithm::EDDSA)));
    const auto again = sheet.createFrame();
    again->LoadOptions();
    auto& rows = *again->findChild<QTreeWidget*>();
    EXPECT_EQ(rows.topLevelItem(3)->text(1), "Keys present");
    EXPECT_EQ(rows.topLevelItem(3)->child(0)->text(1), "Elliptic curve: curve25519");
    again->resize(640, 420);
    again->show();
    if (const char* shots = std::getenv("QX5_SCREENSHOTS")) {
        QApplication::processEvents();
        again->grab().save(QString::fromStdString(std::string(shots) + "/sftp_server_options.png"));
    }
}

TEST_F(SFTPPartnerPagesTest, TheMenuGeneratesAKeyPairForTheSelectedRow) {
    const auto page = SFTPServerOptionSheet().createFrame();
    page->LoadOptions();
    page->show();
    auto& keys = *page->findChild<QTreeWidget*>();
    keys.setCurrentItem(keys.topLevelItem(1)); // ECDSA
    dialogs_->Answer(256);                     // the curve
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == "Generate new key pair")
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    Q_EMIT keys.customContextMenuRequested({5, 5});
    EXPECT_EQ(keys.topLevelItem(1)->text(1), "Keys present and valid");
    EXPECT_EQ(keys.topLevelItem(1)->child(0)->text(1), "Elliptic curve: nistp256");
    EXPECT_TRUE(page->Modified());
}

} // namespace
} // namespace qx5::test

namespace qx5::test {
namespace {

TEST_F(SFTPPartnerPagesTest, TheEdiPageStartsWithEveryFileAndKeepsWhatIsStored) {
    const auto dialog = NewDialog();
    auto& edi = PageOf<TfrPartner_EDI>(*dialog);
    EXPECT_EQ(edi.FileMask().text(), "*");
    EXPECT_FALSE(edi.FileMask().isEnabled()) << "until EDI processing is enabled";
    edi.EvaluateIncoming().setChecked(true);
    EXPECT_TRUE(edi.Prefilter().isEnabled());

    const auto partner = AddPartner("EDI SFTP", [](TSFTPPartner& p) {
        p.SetEDISettings({.ediActive = true, .fileMask = "", .filter = "gone", .ebcdic = EDICharset::Ebcdic});
    });
    TSFTPPartner table(DBMode::Write);
    ASSERT_TRUE(table.SetPartner(partner.keyCode));
    edi.LoadFromDB(table);
    EXPECT_EQ(edi.Prefilter().currentIndex(), 0) << "a filter that is gone shows as none";
    edi.SaveToDB(table);
    EXPECT_EQ(table.GetEDISettings().filter, "") << "and is saved as none";
    edi.FileMask().setText("*.edi");
    edi.SaveToDB(table);
    EXPECT_EQ(
        table.GetEDISettings(),
        (TPartnerEDISettings{.ediActive = true, .fileMask = "*.edi", .filter = "", .ebcdic = EDICharset::Ebcdic}));
}

} // namespace
} // namespace qx5::test
