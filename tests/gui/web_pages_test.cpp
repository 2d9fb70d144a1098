/*
 * Runs the option pages for the web server, its users and its groups, and the dialog that edits a
 * user or group, against a real user database. The fixture registers the user services, defines
 * the web settings and stores one group with two members, which the tests count on. Pages are made
 * from their option sheet and loaded before anything is read or changed; widgets are found by type
 * or by their visible text. Messages go through Dialogs, which records them and gives the answer
 * that a test has set beforehand.
 */
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "gui/option_pages/http_server_page.h"
#include "gui/options/more_pages.h"
#include "gui/support/gui_fixture.h"
#include "gui/users/user_group_dialog.h"
#include "gui/users/users_pages.h"
#include "security/support/security_fixture.h"
#include "support/files.h"
#include "users/remote_user_db.h"
#include "web/web_settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class WebPagesTest : public SecurityTest {
protected:
    // The module is initialised before the database is used. EXPECT stands here because a fatal
    // ASSERT cannot be used in a constructor.
    WebPagesTest() {
        TestApplication();
        RegisterUsers(GetServices());
        EXPECT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
        DefineWebSettings();
        TRemoteUserDB& users = *RemoteUserDB();
        // Made and saved before the users, who are put into it by name.
        TRemoteUserGroup buyers = users.CreateNewGroup("buyers");
        buyers.SetDescription("Purchasing, plant 2");
        buyers.SetRight(GroupRight::LimitedPartners, true);
        buyers.Save();
        for (const auto& [name, mail] : {std::pair{"ann", "ann@example.com"}, std::pair{"bob", "bob@example.com"}}) {
            TRemoteUser user = users.CreateNewUser(name);
            user.SetDescription(std::string("Logistics ") + name);
            user.SetMailAddress(mail);
            user.SetTelephone("+49 711 4711");
            user.SetPassword("pw");
            user.Save();
            user.AddToGroup(kHTTPUsers);
            user.AddToGroup("buyers");
            user.Save();
        }
    }

    // Compares the whole text and returns the first match, or null if there is none. Callers use
    // the result at once, so a changed button text ends in a crash and not in a failed check.
    static QPushButton* Button(QWidget& parent, const QString& text) {
        for (QPushButton* button : parent.findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
    // The same search for a widget type of the caller's choice; the type needs a text() method, as
    // check boxes have.
    template <typename T>
    static T* Named(QWidget& parent, const QString& text) {
        for (T* widget : parent.findChildren<T*>()) {
            if (widget->text() == text)
                return widget;
        }
        return nullptr;
    }
};

TEST_F(WebPagesTest, TheWebServerPageKeepsOneTlsVersionAndAsksForARestartWhereNeeded) {
    const OptionSheet sheet = HttpServerOptionSheet();
    EXPECT_EQ(sheet.caption(), "HTTP Client settings");
    EXPECT_EQ(sheet.TreeCaption(), "HTTP Client");
    std::unique_ptr<OptionPage> page = sheet.createFrame();
    page->LoadOptions();
    EXPECT_FALSE(page->Modified());
    auto* port = page->findChild<QSpinBox*>();
    ASSERT_TRUE(port);
    EXPECT_EQ(port->value(), 8080);
    EXPECT_EQ(port->minimum(), 1);
    EXPECT_EQ(port->maximum(), 65535);
    EXPECT_FALSE(port->isEnabled()) << "off while the server is off";

    Named<QCheckBox>(*page, "Enable HTTP Client")->setChecked(true);
    EXPECT_TRUE(port->isEnabled());
    // Leaves HTTPS without a version to speak. After saving, TLS 1.3 must be on again, in the box
    // as well as in the settings, while TLS 1.2 stays off.
    for (const char* version : {"TLS 1.1", "TLS 1.2", "TLS 1.3"})
        Named<QCheckBox>(*page, version)->setChecked(false);
    Named<QCheckBox>(*page, "Enable HTTPS")->setChecked(true);
    // Takes a port from 18080 to 19079 by the process id, 18401 for process 4321, so that test
    // processes running side by side seldom meet on one.
    port->setValue(18080 + static_cast<int>(getpid() % 1000));
    page->resize(720, 760);
    SaveScreenshot(*page, "http-server-page");
    ASSERT_TRUE(page->ValidateInput());
    page->SaveOptions();
    EXPECT_FALSE(page->Modified());
    EXPECT_TRUE(Named<QCheckBox>(*page, "TLS 1.3")->isChecked());
    EXPECT_TRUE(Settings().Get(kHttpTls13));
    EXPECT_FALSE(Settings().Get(kHttpTls12));
    EXPECT_TRUE(Settings().Get(kHttpUseHttps));
    EXPECT_TRUE(Settings().Get(kHttpActive));
    EXPECT_THAT(Dialogs().Texts(), Contains(HasSubstr("Restart !QX5 for the changes to take effect!")));

    // The message from the first save stays in the record, so the second save is judged by the
    // count and not by searching the texts.
    const std::size_t shown = Dialogs().Shown().size();
    port->setValue(port->value() + 1);
    page->SaveOptions();
    EXPECT_EQ(Dialogs().Shown().size(), shown) << "a new port alone needs no restart";
}

TEST_F(WebPagesTest, TheDialogRefusesWhatCannotBeStoredAndKeepsAnUntouchedPassword) {
    struct Case {
        std::string name;
        std::string password;
        std::string confirmation;
        std::string error; ///< empty when the dialog closes
    };
    // Each refused row has one fault and is otherwise valid, so its message can be told from the
    // others; "ann" is taken because the fixture stores her. The euro sign, which is not in
    // Latin-1, is refused, while the sharp s, which is, passes. The literals of the last row are
    // split because the letter e is a hex digit and would otherwise be read as part of the escape
    // before it.
    const Case cases[] = {
        {"  ", "pw", "pw", "Username cannot be empty."},
        {"ann", "pw", "pw", "The username \"ann\" is already in use. Please choose another name."},
        {"carl", "", "", "The password cannot be empty."},
        {"carl", "a\xe2\x82\xac", "a\xe2\x82\xac", "Password contains illegal characters."},
        {"carl", "pw", "wp", "Password and password confirmation differ!"},
        {"carl",
         "Stra\xc3\x9f"
         "e 12!",
         "Stra\xc3\x9f"
         "e 12!",
         ""},
    };
    for (const Case& test : cases) {
        TfmUserGroupEdit dialog(TUserGroupMode::ugmNewUser);
        dialog.userName.setText(QString::fromStdString(test.name));
        dialog.password.setText(QString::fromStdString(test.password));
        dialog.confirmation.setText(QString::fromStdString(test.confirmation));
        // The record keeps the messages of earlier cases, so each case looks only at what its own
        // click adds.
        const std::size_t before = Dialogs().Shown().size();
        Button(dialog, "OK")->click();
        if (test.error.empty()) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << test.password;
            EXPECT_EQ(Dialogs().Shown().size(), before);
        } else {
            // A dialog that was never accepted has this result from the start; the recorded
            // message is what shows that the click was handled and why it was refused.
            EXPECT_NE(dialog.result(), QDialog::Accepted) << test.error;
            ASSERT_GT(Dialogs().Shown().size(), before);
            EXPECT_EQ(Dialogs().Shown().back().text, test.error);
        }
    }

    // Editing accepts the existing name that the new user case refuses. The password field opens
    // with a placeholder, and leaving it alone must not count as a change, or the placeholder
    // would replace the real password.
    TfmUserGroupEdit edit(TUserGroupMode::ugmEditUser);
    edit.userName.setText("ann");
    EXPECT_EQ(edit.password.text().toStdString(), PWDUMMYTEXT);
    Button(edit, "OK")->click();
    EXPECT_EQ(edit.result(), QDialog::Accepted);
    EXPECT_FALSE(edit.PasswordChanged());

    TfmUserGroupEdit changed(TUserGroupMode::ugmEditUser);
    changed.userName.setText("ann");
    changed.password.setText("new pw");
    changed.confirmation.setText("new pw");
    // The answer has to be set before the click, because the question is asked and answered while
    // click() runs.
    Dialogs().Answer(TModalResult::mrCancel);
    Button(changed, "OK")->click();
    EXPECT_NE(changed.result(), QDialog::Accepted) << "Cancel to the question stays in the dialog";
    // The same dialog is used again, which shows that a cancelled question leaves the entries in
    // place for another try.
    Dialogs().Answer(TModalResult::mrYes);
    Button(changed, "OK")->click();
    EXPECT_EQ(changed.result(), QDialog::Accepted);
    EXPECT_TRUE(changed.PasswordChanged());
}

TEST_F(WebPagesTest, ASystemGroupShowsItsConnectRightAndCannotBeDeleted) {
    TfmUserGroupEdit dialog(TUserGroupMode::ugmEditGroup);
    dialog.groupName.setText("HTTP-Users");
    // The five rights sit one box further on, because box 0 holds the fixed connect right: the
    // second right, index 1, appears in rights[2]. GroupRights leaves box 0 out again and returns
    // the same five values.
    dialog.SetGroupRights("HTTP-Users", {false, true, false, false, false});
    EXPECT_EQ(dialog.rights[0].text().toStdString(), "Users can connect via HTTP Client");
    EXPECT_FALSE(dialog.rights[0].isEnabled());
    EXPECT_TRUE(dialog.rights[0].isChecked());
    EXPECT_TRUE(dialog.rights[2].isChecked()) << "the rights follow in boxes two to six";
    EXPECT_EQ(dialog.GroupRights(), (std::array<bool, 5>{false, true, false, false, false}));
    dialog.show();
    SaveScreenshot(dialog, "user-group-dialog");

    const OptionSheet sheet = UserGroupsOptionSheet();
    EXPECT_FALSE(sheet.showSaveButton);
    std::unique_ptr<OptionPage> page = sheet.createFrame();
    page->LoadOptions();
    auto* list = page->findChild<QTreeWidget*>();
    ASSERT_TRUE(list);
    page->resize(640, 300);
    SaveScreenshot(*page, "user-groups-page");
    const QList<QTreeWidgetItem*> rows = list->findItems("HTTP-Users", Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    // The delete action has no argument and works on the current row, so the row is chosen first.
    list->setCurrentItem(rows.front());
    for (QAction* action : page->findChildren<QAction*>()) {
        if (action->text() == "Delete selected group")
            action->trigger();
    }
    // If no action had the text sought above, nothing would be triggered and this message would be
    // missing, so the loop cannot pass by finding nothing.
    EXPECT_THAT(Dialogs().Texts(), Contains(HasSubstr("\"HTTP-Users\" is a system group and cannot be deleted.")));
    EXPECT_TRUE(RemoteUserDB()->GetGroup("HTTP-Users"));
}

TEST_F(WebPagesTest, ADeletedUserIsGoneFromTheFileAtOnce) {
    const OptionSheet sheet = UsersOptionSheet();
    EXPECT_EQ(sheet.parentId, "QX5");
    EXPECT_EQ(UserGroupsOptionSheet().parentId, "Users");
    std::unique_ptr<OptionPage> page = sheet.createFrame();
    page->LoadOptions();
    auto* list = page->findChild<QTreeWidget*>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(2).toStdString(), "ann@example.com");
    // The groups stand one to a line with "buyers" first, although the fixture adds the users to
    // it last.
    EXPECT_EQ(list->topLevelItem(0)->text(4).toStdString(), "buyers\nHTTP-Users");
    page->resize(760, 300);
    SaveScreenshot(*page, "users-page");
    // Row 0 was found to be ann, so row 1 is bob. Yes is set in advance for the question that the
    // deletion asks.
    list->setCurrentItem(list->topLevelItem(1));
    Dialogs().Answer(TModalResult::mrYes);
    for (QAction* action : page->findChildren<QAction*>()) {
        if (action->text() == "Delete selected user")
            action->trigger();
    }
    EXPECT_EQ(list->topLevelItemCount(), 1);
    // Read as the file stands, not through the database: a crash now must not bring the account back.
    const std::string onDisk = Slurp(DirMan().Decode(std::string(kRemoteUsersFile)));
    // Finding ann shows that the file was read and holds names in plain text; without that, an
    // empty file would pass the check for bob. SaveOptions is not called before this, so the
    // deletion itself must have written the file.
    EXPECT_THAT(onDisk, HasSubstr("ann"));
    EXPECT_THAT(onDisk, Not(HasSubstr("bob")));
}

} // namespace
} // namespace qx5::test
