#include "common/folders/dir_manager.h"
#include "email/mail_config.h"
#include "email/support/smtp_server.h"
#include "gui/email/select_receiver_dialog.h"
#include "gui/support/email_page.h"
#include "gui/support/gui_fixture.h"
#include "support/files.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kShownPassword = "%%!NV7%Nbdgt&&";

class EmailPagesTest : public CoreTest {
protected:
    EmailPagesTest() {
        TestApplication();
        TMailServer local{.typ = TMailServerType::msIntern,
                          .connectSecurity = "none",
                          .host = "mail.werk.local",
                          .loginRequired = true,
                          .maxFileSize = 0,
                          .port = 25,
                          .secureAuthMethod = "login",
                          .sender = "QX5 Werk Süd <edi@werk.example>",
                          .userID = "edi"};
        local.SetPassword("pw-4711");
        saver.SetMailServer(local);
        saver.SetMailServer({.typ = TMailServerType::msExtern,
                             .connectSecurity = "starttls",
                             .host = "smtp.example.com",
                             .port = 587,
                             .sender = "edi@example.com"});
        saver.AddReceiver("Anna Müller", "anna@werk.example", TMailServerType::msIntern);
        saver.AddReceiver("Einkauf Partner", "einkauf@partner.example", TMailServerType::msExtern);
        saver.AddReceiver("ENGDAT-Empfänger", "%EngRecv%", TMailServerType::msIntern);
        saver.SaveToFile();
    }

    std::unique_ptr<OptionPage> Page(std::string_view id) { return LoadedEmailPage(saver, id); }

    std::string MailFile() const { return Slurp(DirMan().Decode("$PREF$\\mail.xml")); }

    /// Fills the recipient window that opens next and closes it with OK.
    static void AnswerRecipient(const QString& name, const QString& address, bool internet,
                                const std::string& screenshot = {}) {
        QTimer::singleShot(0, [=] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            const QList<QLineEdit*> edits = window->findChildren<QLineEdit*>();
            edits[0]->setText(name);
            edits[1]->setText(address);
            window->findChildren<QRadioButton*>()[internet ? 1 : 0]->setChecked(true);
            if (!screenshot.empty())
                SaveScreenshot(*window, screenshot);
            window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
    }

    TMailSaver saver;
};

TEST_F(EmailPagesTest, TheServerPageShowsTheEntriesAndSavingUntouchedChangesNothing) {
    const std::string before = MailFile();
    std::unique_ptr<OptionPage> page = Page("EmailServer");
    ASSERT_TRUE(page);
    const auto edit = [&](const char* name) { return page->findChild<QLineEdit*>(name); };
    const auto combo = [&](const char* name) { return page->findChild<QComboBox*>(name); };
    EXPECT_EQ(edit("edtIntern_Password")->text(), kShownPassword);
    EXPECT_EQ(edit("edtExtern_Password")->text(), "");
    EXPECT_EQ(edit("edtIntern_Sender")->text(), "QX5 Werk Süd <edi@werk.example>");
    EXPECT_EQ(combo("cbxIntern_ConnSec")->currentText(), "no security");
    EXPECT_EQ(combo("cbxIntern_SecAuthMethod")->currentText(), "LOGIN");
    EXPECT_EQ(combo("cbxExtern_ConnSec")->currentText(), "STARTTLS");
    EXPECT_EQ(combo("cbxExtern_SecAuthMethod")->currentText(), "<automatic>");
    EXPECT_EQ(page->findChild<QSpinBox*>("sedtMaxAttachmentSize")->value(), 0);
    EXPECT_FALSE(page->Modified());
    page->resize(520, 620);
    page->show();
    SaveScreenshot(*page, "email-server-page");
    page->SaveOptions();
    EXPECT_EQ(MailFile(), before);
    EXPECT_EQ(saver.GetMailServer(TMailServerType::msIntern).GetPassword(), "pw-4711");

    EXPECT_FALSE(edit("edtExtern_User")->isVisible()); // no login: its rows are hidden
    EXPECT_TRUE(edit("edtIntern_User")->isVisible());
    combo("cbxIntern_ConnSec")->setCurrentIndex(1);
    combo("cbxIntern_ConnSec")->activated(1); // as a click does
    EXPECT_EQ(page->findChild<QSpinBox*>("sedtIntern_Port")->value(), 465);
    EXPECT_TRUE(page->Modified());
    edit("edtIntern_Password")->clear();
    page->SaveOptions();
    const TMailServer local = saver.GetMailServer(TMailServerType::msIntern);
    EXPECT_EQ(local.connectSecurity, "tls");
    EXPECT_EQ(local.port, 465);
    EXPECT_EQ(local.secureAuthMethod, "login"); // not touched
    EXPECT_EQ(local.GetPassword(), "");
    EXPECT_EQ(local.maxFileSize, 0);
    combo("cbxExtern_SecAuthMethod")->setCurrentIndex(2);
    page->SaveOptions();
    EXPECT_EQ(saver.GetMailServer(TMailServerType::msExtern).secureAuthMethod, "LOGIN");
    EXPECT_NE(MailFile(), before);

    TMailServer internet = saver.GetMailServer(TMailServerType::msExtern);
    internet.secureAuthMethod = "GSSAPI";
    saver.SetMailServer(internet);
    page->LoadOptions();
    EXPECT_EQ(combo("cbxExtern_SecAuthMethod")->currentText(), "<automatic>");
    page->SaveOptions();
    EXPECT_EQ(saver.GetMailServer(TMailServerType::msExtern).secureAuthMethod, ""); // unknown, so automatic
}

TEST_F(EmailPagesTest, AServerNeverSetUpGetsNoMadeUpPortWhenTheOtherIsSaved) {
    std::filesystem::remove(DirMan().Decode("$PREF$\\mail.xml"));
    TMailSaver fresh; // a first start: only the notification server exists
    std::unique_ptr<OptionPage> page = LoadedEmailPage(fresh, "EmailServer");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->findChild<QSpinBox*>("sedtExtern_Port")->value(), 0);
    auto* host = page->findChild<QLineEdit*>("edtIntern_Server");
    host->setText("mail.werk.local");
    host->textEdited(host->text());
    page->SaveOptions();
    EXPECT_EQ(fresh.GetMailServer(TMailServerType::msIntern).host, "mail.werk.local");
    EXPECT_THAT(MailFile(), Not(HasSubstr("type=\"extern\"")));
}

TEST_F(EmailPagesTest, RecipientsAreAddedEditedAndDeletedAtOnceAndNamesStayUnique) {
    std::unique_ptr<OptionPage> page = Page("EmailAddresses");
    auto* list = page->findChild<QTreeWidget*>();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Anna Müller");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "internet");
    const QList<QAction*> actions = list->actions();
    EXPECT_FALSE(actions[1]->isEnabled());

    AnswerRecipient("Versand", "versand@werk.example", false, "email-recipient-dialog");
    actions[0]->trigger();
    ASSERT_EQ(saver.Receivers().size(), 4u);
    EXPECT_EQ(list->currentItem()->text(0), "Versand");

    AnswerRecipient("anna müller", "x@y.example", true);
    actions[1]->trigger(); // renaming "Versand" to another's name in other case
    EXPECT_THAT(Dialogs().Texts(), ElementsAre("Another recipient using this name already exists."));
    EXPECT_FALSE(saver.ReceiverNameExists("x@y.example"));
    EXPECT_EQ(saver.Receivers().back().name, "Versand");

    AnswerRecipient("Versand Halle 2", "versand2@werk.example", true);
    actions[1]->trigger();
    EXPECT_EQ(saver.Receivers().back().server, TMailServerType::msExtern);
    EXPECT_EQ(list->currentItem()->text(0), "Versand Halle 2");
    page->resize(560, 260);
    page->show();
    SaveScreenshot(*page, "email-recipients-page");

    Dialogs().Answer(TModalResult::mrYes);
    actions[2]->trigger();
    EXPECT_EQ(list->topLevelItemCount(), 3);
    TMailSaver reread;
    EXPECT_EQ(reread.Receivers().size(), 3u);
}

TEST_F(EmailPagesTest, ThePickerChecksThePresetRecipientsAndGivesTheCheckedInListOrder) {
    const std::vector<TMailRecipient> all = saver.Receivers();
    TDlgSelectRecevier dialog(saver);
    dialog.PresetSelected({all[2].id, 999});
    auto* list = dialog.findChild<QTreeWidget*>();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked); // sorted by name: Anna, Einkauf, ENGDAT
    EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Checked);
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    dialog.show();
    SaveScreenshot(dialog, "email-select-recipients");
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_THAT(dialog.SelectedIDs(), ElementsAre(all[0].id, all[2].id));
}

TEST_F(EmailPagesTest, TheNotificationPageTestsWithWhatItShowsAndSavesOnlyWhatChanged) {
    SmtpServer server(Root(), "plain");
    TMailServer notification{.typ = TMailServerType::msNotification,
                             .connectSecurity = "none",
                             .host = LoopbackAddress(),
                             .loginRequired = true,
                             .port = server.Port(),
                             .secureAuthMethod = "plain",
                             .sender = "qx5@werk.example",
                             .userID = "edi"};
    notification.SetPassword("pw-4711");
    saver.SetMailServer(notification);
    TErrorMailConfig config{.enabled = true, .recipient = "ops@werk.example"};
    config.notifyOn[static_cast<int>(TNotificationEvent::nfyOFTPMaxRetries)] = true;
    saver.SetErrorMailConfig(config);
    saver.SaveToFile();
    const std::string before = MailFile();

    std::unique_ptr<OptionPage> page = Page("ErrorMail");
    ASSERT_TRUE(page);
    const auto edit = [&](const char* name) { return page->findChild<QLineEdit*>(name); };
    EXPECT_EQ(edit("edtPassword")->text(), kShownPassword);
    EXPECT_EQ(page->findChild<QComboBox*>("cbxSecAuthMethod")->currentText(), "PLAIN");
    auto* events = page->findChild<QTreeWidget*>();
    ASSERT_EQ(events->topLevelItemCount(), 5);
    int rows = 0;
    std::vector<std::string> checked;
    for (int g = 0; g < events->topLevelItemCount(); ++g)
        for (int i = 0; i < events->topLevelItem(g)->childCount(); ++i, ++rows)
            if (events->topLevelItem(g)->child(i)->checkState(0) == Qt::Checked)
                checked.push_back(events->topLevelItem(g)->child(i)->text(0).toStdString());
    EXPECT_EQ(rows, 29);
    EXPECT_THAT(checked, ElementsAre("Maximum number of connection retries reached"));
    page->resize(560, 820);
    page->show();
    SaveScreenshot(*page, "email-notification-page");
    page->SaveOptions();
    EXPECT_EQ(MailFile(), before);

    auto* test = page->findChild<QPushButton*>();
    test->click(); // with the stored password
    ASSERT_EQ(server.Mails().size(), 1u) << Dialogs().Shown().back().extendedText;
    notification.SetPassword("changed-meanwhile");
    edit("edtPassword")->setText("pw-4711"); // typed: used, and not stored
    test->click();
    ASSERT_EQ(server.Mails().size(), 2u);
    page->findChild<QSpinBox*>()->setValue(server.Port() + 1); // nobody listens there
    test->click();
    ASSERT_EQ(Dialogs().Shown().size(), 3u);
    EXPECT_EQ(Dialogs().Shown()[0].text, "Email sent successfully.");
    EXPECT_EQ(Dialogs().Shown()[2].text, "Error sending email");
    EXPECT_THAT(Dialogs().Shown()[2].extendedText, HasSubstr("Error connecting to SMTP server"));
    for (const DialogMessage& shown : {Dialogs().Shown()[0], Dialogs().Shown()[1]}) {
        EXPECT_THAT(shown.extendedText, HasSubstr("> AUTH "));
        EXPECT_THAT(shown.extendedText, Not(HasSubstr("pw-4711")));
        for (const char* base64 : {"AGVkaQBwdy00NzEx", "cHctNDcxMQ"}) // PLAIN, LOGIN
            EXPECT_THAT(shown.extendedText, Not(HasSubstr(base64)));
    }
    EXPECT_EQ(saver.GetMailServer(TMailServerType::msNotification).GetPassword(), "changed-meanwhile");
    EXPECT_EQ(MailFile(), before);

    edit("edtSender")->clear();
    page->findChild<QCheckBox*>()->click(); // notifications off: no address needed
    EXPECT_FALSE(edit("edtServer")->isEnabled());
    EXPECT_TRUE(page->ValidateInput());
    page->findChild<QCheckBox*>()->click();
    EXPECT_FALSE(page->ValidateInput());
    EXPECT_EQ(Dialogs().Shown().back().text, "A sender address is required.");
}

} // namespace
} // namespace qx5::test
