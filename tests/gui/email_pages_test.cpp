#include "common/folders/dir_manager.h"
#include "email/mail_config.h"
#include "gui/email/email_pages.h"
#include "gui/email/select_receiver_dialog.h"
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

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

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
                             .secureAuthMethod = "GSSAPI",
                             .sender = "edi@example.com"});
        saver.AddReceiver("Anna Müller", "anna@werk.example", TMailServerType::msIntern);
        saver.AddReceiver("Einkauf Partner", "einkauf@partner.example", TMailServerType::msExtern);
        saver.AddReceiver("ENGDAT-Empfänger", "%EngRecv%", TMailServerType::msIntern);
        saver.SaveToFile();
    }

    std::unique_ptr<OptionPage> Page(std::string_view id) {
        for (OptionSheet& sheet : EmailOptionSheets([this] { return &saver; }))
            if (sheet.id == id) {
                std::unique_ptr<OptionPage> page = sheet.createFrame();
                page->LoadOptions();
                return page;
            }
        return nullptr;
    }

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

} // namespace
} // namespace qx5::test
