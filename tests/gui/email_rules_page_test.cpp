/*
 * Runs the mail rules page, the rule editor and the mailer on one stored mail configuration. The
 * fixture puts receivers and three rules into a TMailSaver; pages and editor frames built from
 * that saver are then driven by clicks, header sorting and modal windows. Results are read back
 * from the widgets, the rules, the bytes of mail.xml or a mail that reaches a local SMTP server.
 * Edits stay in the page until SaveOptions, so the tests look at the saver both before and after
 * it. A modal window blocks whoever opens it, so the code that answers it has to be queued on a
 * timer beforehand.
 */
#include "common/folders/dir_manager.h"
#include "email/mail_config.h"
#include "email/mailer.h"
#include "email/support/smtp_server.h"
#include "gui/email/mail_rule_frame.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/support/email_page.h"
#include "gui/support/gui_fixture.h"
#include "support/files.h"
#include "support/wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class EmailRulesPageTest : public GuiTest {
protected:
    // Receivers come first because the rules refer to them by id. The third one is deleted again
    // before the rules are stored, yet its id still goes into the first rule. That rule thus holds
    // a recipient that no longer exists and, with "NO-SUCH-PARTNER", a key code without a partner.
    // The list and the editor must cope with both.
    EmailRulesPageTest() : nord_(AddOFTPPartner("Zulieferer Nord")) {
        anna_ = saver.AddReceiver("Anna Müller", "anna@werk.example", TMailServerType::msIntern);
        einkauf_ = saver.AddReceiver("einkauf", "einkauf@partner.example", TMailServerType::msExtern);
        const std::int32_t gone = saver.AddReceiver("Gone", "gone@werk.example", TMailServerType::msIntern);
        saver.DeleteReceiver(gone);
        // Kind of match and event keep their defaults here; the list shows the rule as "File(s)
        // received from".
        TMailRule received{.attachFiles = true,
                           .body = {"Neue Dateien von %PARTNER%:", "%FILENAMES%"},
                           .subject = "Eingang von %PARTNER%",
                           .adrKeyCodes = {nord_.keyCode, "NO-SUCH-PARTNER", partner_.keyCode}};
        // Stored as einkauf, deleted, Anna, while the list shows Anna before einkauf. The editor
        // test relies on this order to see that a rule keeps its own sequence and not the one on
        // display.
        for (const std::int32_t id : {einkauf_, gone, anna_})
            received.AddRecipient(id);
        // Excluding partners without naming one leaves nobody out, hence "File(s) sent to anyone"
        // in the list.
        TMailRule sent{.adrType = TEventMatchType::emtExcludePartners, .eventType = TEventType::etFilesSent};
        sent.AddRecipient(anna_);
        TMailRule ready{.adrType = TEventMatchType::emtEngdatFilename,
                        .eventType = TEventType::etFilesReady,
                        .subject = "Abholbereit",
                        .adrKeyCodes = {"*.stp"}};
        saver.ReplaceRules({received, sent, ready});
    }

    std::unique_ptr<OptionPage> Page(std::string_view id) { return LoadedEmailPage(saver, id); }

    // Cells that name several partners or receivers hold them separated by line breaks, so one
    // text per column is enough to compare a whole row.
    static std::vector<std::string> Row(const QTreeWidgetItem& row) {
        std::vector<std::string> texts;
        for (int column = 0; column < row.columnCount(); ++column)
            texts.push_back(row.text(column).toStdString());
        return texts;
    }

    /// Acts on the modal window that opens next, then presses its OK.
    static void WhenWindowOpens(std::function<void(QDialog&)> act) {
        // Call this before the click that opens the window: the timer fires inside that window's
        // own event loop, while the click is still waiting to return. The action is moved into the
        // lambda because it runs after this function has returned; whatever it captures by
        // reference must still be alive then.
        QTimer::singleShot(0, [act = std::move(act)] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            act(*window);
            // The action may have closed the window itself; OK is pressed only if it is still
            // open.
            if (window->isVisible())
                window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
    }

    std::string MailFile() const { return Slurp(DirMan().Decode("$PREF$\\mail.xml")); }

    // Pages, editor frames and the mailer are built on this one saver, so a rule saved on the page
    // reaches a mailer that already exists.
    TMailSaver saver;
    TestPartner nord_;
    std::int32_t anna_ = 0;
    std::int32_t einkauf_ = 0;
};

TEST_F(EmailRulesPageTest, TheListShowsEachRuleAndSavingUntouchedChangesNothing) {
    // Read before the page is built, so that a write caused by merely loading it would show up as
    // well.
    const std::string before = MailFile();
    std::unique_ptr<OptionPage> page = Page("EmailRules");
    ASSERT_TRUE(page);
    auto* list = page->findChild<QTreeWidget*>("elvMailRules");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // By the first column: "File(s) received from", "File(s) sent to anyone", "Matching ENGDAT ..."
    EXPECT_THAT(Row(*list->topLevelItem(0)),
                ElementsAre("File(s) received from", "Werk\nZulieferer Nord", "Anna Müller\neinkauf", "yes"));
    EXPECT_THAT(Row(*list->topLevelItem(1)), ElementsAre("File(s) sent to anyone", "-", "Anna Müller", "no"));
    EXPECT_THAT(Row(*list->topLevelItem(2)),
                ElementsAre("Matching ENGDAT file(s) ready for pickup", "ENGDAT \"*.stp\"", "<none>", "no"));
    EXPECT_EQ(list->topLevelItem(0)->toolTip(2),
              "Subject: Eingang von %PARTNER%\r\n---------------\r\nNeue Dateien von %PARTNER%:\r\n%FILENAMES%");
    // Used by position: 0 opens the editor for a new rule, 1 is enabled only with a current row, 2
    // deletes the current rule after a question.
    const QList<QAction*> actions = list->actions();
    EXPECT_FALSE(actions[1]->isEnabled());
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(actions[1]->isEnabled());

    // The section positions below are needed in real pixels, so the page gets a fixed size and is
    // shown before the header is clicked. Ten pixels in from the section's left edge keeps the
    // click off the border, where the header would take it as a resize.
    page->resize(760, 300);
    page->show();
    QHeaderView& header = *list->header();
    const QPoint third(header.sectionViewportPosition(2) + 10, header.height() / 2);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(list->topLevelItem(0)->text(2), "<none>");
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(header.sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(list->topLevelItem(0)->text(2), "Anna Müller\neinkauf");
    EXPECT_EQ(list->topLevelItem(2)->text(2), "<none>");
    SaveScreenshot(*page, "email-rules-page");
    // The rows are still sorted by the third column. Equal bytes show that the order on screen
    // does not become the order of the rules in the file.
    page->SaveOptions();
    EXPECT_EQ(MailFile(), before);

    // The answer has to be waiting before the action runs, as the deletion asks its question at
    // once.
    Dialogs().Answer(TModalResult::mrYes);
    actions[2]->trigger();
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_TRUE(page->Modified());
    EXPECT_EQ(saver.Rules().size(), 3u) << "the mailer sees a change only once the page is saved";
    page->SaveOptions();
    // A new saver has to load the rules itself, so the count comes from what was stored and not
    // from the page or the shared saver.
    EXPECT_EQ(TMailSaver().Rules().size(), 2u);
}

// Follows a rule the whole way: editor, page, saver, mailer and SMTP server. The mailer gets the
// same job before and after the page is saved, and only the second may lead to a mail.
TEST_F(EmailRulesPageTest, ARuleMadeOnThePageSendsItsMailWhenAFileIsReceived) {
    // Without the fixture's rules, the rule made below is the only one that can want the file.
    saver.ReplaceRules({});
    // Started before the settings are filled in, because they need the port it listens on.
    SmtpServer server(Root(), "plain");
    TMailServer local{.typ = TMailServerType::msIntern,
                      .host = LoopbackAddress(),
                      .loginRequired = true,
                      .maxFileSize = 1,
                      .port = server.Port(),
                      .sender = "edi@werk.example",
                      .userID = "edi"};
    local.SetPassword("pw-4711");
    saver.SetMailServer(local);
    std::unique_ptr<OptionPage> page = Page("EmailRules");
    auto* list = page->findChild<QTreeWidget*>("elvMailRules");

    // This runs inside the editor's event loop, and the two pickers open further modal windows
    // from there. Each picker therefore needs its own timer before its button is clicked, as the
    // click returns only when the picker has closed.
    WhenWindowOpens([&](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), "Edit mail rule");
        // This picker is looked up by its own class, since the test needs its Frame and OkButton;
        // the recipients' picker below is a plain dialog to the helper.
        QTimer::singleShot(0, [&] {
            auto* picker = dynamic_cast<TDlgSelectPartner*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            picker->Frame().SetChecked(nord_.keyCode);
            picker->OkButton().click();
        });
        window.findChild<QToolButton*>("btnPartnersOrPattern")->click();
        WhenWindowOpens([](QDialog& picker) {
            auto* recipients = picker.findChild<QTreeWidget*>();
            recipients->topLevelItem(0)->setCheckState(0, Qt::Checked); // Anna Müller
        });
        window.findChild<QToolButton*>("btnReceiver")->click();
        window.findChild<QLineEdit*>("edtSubject")->setText("Eingang von %PARTNER%");
        auto* message = window.findChild<QPlainTextEdit*>("memoMessage");
        message->setPlainText("Neu: ");
        // Setting the text leaves the cursor at the start, so without this move the placeholder
        // would land before "Neu: ". textCursor() returns a copy, but inserting through it still
        // changes the document.
        message->moveCursor(QTextCursor::End);
        message->textCursor().insertText("%FILENAMES%");
        window.findChild<QCheckBox*>("chbAttachFiles")->setChecked(true);
        // Checked while the editor is still open: the picks have to appear as names, not as key
        // codes or ids, before OK is pressed.
        EXPECT_EQ(window.findChild<QLineEdit*>("sedtPartnersOrPattern")->text(), "Zulieferer Nord");
        EXPECT_EQ(window.findChild<QLineEdit*>("sedtReceiver")->text(), "Anna Müller");
        SaveScreenshot(window, "email-rule-editor");
    });
    // Returns only after the editor has closed, so the new row can be checked straight away.
    list->actions()[0]->trigger();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_THAT(Row(*list->currentItem()),
                ElementsAre("File(s) received from", "Zulieferer Nord", "Anna Müller", "yes"));

    // The content is 15 bytes long, the size the job states below.
    Spit(Root() / "in" / "Lieferschein ä.edi", "UNB+UNOC:3+A+B'");
    // Add takes over the job it is given, so a fresh one is built for each of the two calls.
    const auto received = [&] {
        auto job = std::make_unique<TMailJob>();
        job->files = {{"Lieferschein ä.edi", 15}};
        job->fileDir = (Root() / "in").native();
        job->keyCode = nord_.keyCode;
        job->partner = "Zulieferer Nord";
        return job;
    };
    TMailer mailer(saver);
    mailer.Add(received());
    EXPECT_EQ(mailer.Pending(), 0u) << "not saved yet: no rule wants the file";
    page->SaveOptions();
    mailer.Add(received());
    // The mail goes out in the background. The test stops here if none arrives, as the next line
    // reads the first one.
    ASSERT_TRUE(WaitUntil([&] { return server.Mails().size() == 1; }));
    const std::string mail = server.Mails()[0];
    EXPECT_THAT(mail, HasSubstr("To: anna@werk.example"));
    // Only the part of the name before the blank and the ä is looked for, which leaves open how
    // the mail encodes the rest.
    EXPECT_THAT(mail, HasSubstr("Lieferschein"));
    EXPECT_THAT(mail, HasSubstr("Content-Disposition: attachment"));
}

// Uses the editor frame without its dialog. SetFromRule takes the rule in, UpdateFrame fills the
// controls, and UpdateRule writes them to the rule it is given; the saver's own rules stay as they
// are.
TEST_F(EmailRulesPageTest, TheEditorKeepsThePatternAndDropsWhatNoLongerExists) {
    TMailRule rule = saver.Rules()[0];
    TfrEditMailRule frame(saver);
    frame.SetFromRule(rule);
    frame.UpdateFrame();
    auto* partners = frame.findChild<QLineEdit*>("sedtPartnersOrPattern");
    auto* match = frame.findChild<QComboBox*>("cbxAdrType");
    EXPECT_EQ(partners->text(), "Werk, Zulieferer Nord");
    EXPECT_TRUE(partners->isReadOnly());
    EXPECT_EQ(frame.findChild<QLineEdit*>("sedtReceiver")->text(), "Anna Müller, einkauf");
    // The unknown key code is gone and the other two keep the rule's order, although the edit
    // above shows the names with "Werk" first.
    EXPECT_THAT(frame.GetPartnerKeyCodes(), ElementsAre(nord_.keyCode, partner_.keyCode));

    // One edit serves both uses: at index 2 it takes a typed pattern, at index 1 it shows the
    // excluded partners read-only. The frame has to remember both contents, so going 2, 1, 2, 1
    // brings back "*.CATPart" and the partner names in turn.
    match->setCurrentIndex(2);
    EXPECT_FALSE(partners->isReadOnly());
    partners->setText("*.CATPart");
    match->setCurrentIndex(1);
    EXPECT_EQ(partners->text(), "Werk, Zulieferer Nord");
    match->setCurrentIndex(2);
    EXPECT_EQ(partners->text(), "*.CATPart");
    match->setCurrentIndex(1);
    frame.findChild<QComboBox*>("cbxRuleType")->setCurrentIndex(2);
    frame.UpdateRule(rule);
    EXPECT_EQ(rule.adrType, TEventMatchType::emtExcludePartners);
    EXPECT_EQ(rule.eventType, TEventType::etFilesReady);
    // The pattern typed in between must not end up among the key codes, because the rule is saved
    // with partners chosen.
    EXPECT_THAT(rule.adrKeyCodes, ElementsAre(nord_.keyCode, partner_.keyCode));
    EXPECT_THAT(rule.recipients, ElementsAre(einkauf_, anna_)) << "the deleted recipient is dropped";
    EXPECT_THAT(rule.body, ElementsAre("Neue Dateien von %PARTNER%:", "%FILENAMES%"));

    TMailRule engdat = saver.Rules()[2];
    TfrEditMailRule again(saver);
    again.SetFromRule(engdat);
    again.UpdateFrame();
    // As the copy starts out equal, the comparison catches any field that UpdateRule writes back
    // differently, such as the pattern or the empty list of recipients.
    TMailRule copy = engdat;
    again.UpdateRule(copy);
    EXPECT_EQ(copy, engdat) << "an untouched rule comes back as it went in";
}

TEST_F(EmailRulesPageTest, CancellingANewRuleLeavesNothingAndColumnWidthsAreKept) {
    std::unique_ptr<OptionPage> page = Page("EmailRules");
    auto* list = page->findChild<QTreeWidget*>("elvMailRules");
    // Queued first, since triggering the action returns only once the editor is closed.
    QTimer::singleShot(0, [] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    list->actions()[0]->trigger();
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_FALSE(page->Modified());

    for (const auto& [id, name] : {std::pair{"EmailRules", "elvMailRules"}, {"EmailAddresses", "elvMailReceivers"}}) {
        SCOPED_TRACE(id);
        {
            // The block destroys the page before the next one is built, so the width can only come
            // from what BeforeExit stored. SaveOptions is left out on purpose of the check: widths
            // are kept even when no option is saved.
            std::unique_ptr<OptionPage> shown = Page(id);
            shown->findChild<QTreeWidget*>(name)->header()->resizeSection(1, 123);
            shown->BeforeExit();
        }
        std::unique_ptr<OptionPage> next = Page(id);
        EXPECT_EQ(next->findChild<QTreeWidget*>(name)->header()->sectionSize(1), 123);
    }
}

} // namespace
} // namespace qx5::test
