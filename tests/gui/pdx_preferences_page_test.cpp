/*
 * Checks how a primary cipher suite and the list of accepted suites are read from stored text,
 * limited by each other and written back, first with the plain functions and then through the
 * options page. The page tests load settings into the widgets, change these as a user would, and
 * look at the validation result or the saved settings. Widgets are found by their order among the
 * page's children, so a new combo box ahead of them shifts the indexes used here.
 */
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "gui/contact/pdx_preferences_page.h"
#include "gui/support/gui_fixture.h"
#include "platform/files.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

TEST(CipherChoice, ThePrimarySuiteIsAlwaysAcceptedAndNoneMeansAll) {
    struct Case {
        std::string primary, suites;
        std::string accepted; ///< a digit for each accepted suite
        std::string savedPrimary, savedSuites;
    };
    // Without a usable primary the suite list is ignored: "" with "04" accepts all seven and saves
    // two empty texts. "x" and "-3" count as no primary. With primary "04" and list "01" the
    // primary is added, which gives "14" and is saved as "01,04".
    for (const Case& c : {Case{"", "", "1234567", "", ""}, Case{"", "04", "1234567", "", ""},
                          Case{"07", "01,07", "17", "07", "01,07"}, Case{"04", "01", "14", "04", "01,04"},
                          Case{"x", "02", "1234567", "", ""}, Case{"-3", "", "1234567", "", ""}}) {
        const CipherChoice choice = LoadCipherChoice(c.primary, c.suites);
        std::string accepted;
        // Suites are numbered from 1 but stored from index 0.
        for (int suite = 1; suite <= CipherChoice::kSuites; ++suite)
            if (choice.accepted[suite - 1])
                accepted += char('0' + suite);
        EXPECT_EQ(accepted, c.accepted) << c.primary << "/" << c.suites;
        const StoredCipherChoice saved = SaveCipherChoice(choice);
        EXPECT_EQ(saved.primary, c.savedPrimary);
        EXPECT_EQ(saved.suites, c.savedSuites);
    }
    // A number above the last suite raises an exception, unlike text that is no number or a
    // negative one.
    EXPECT_THROW(LoadCipherChoice("08", ""), Exception);
    const CipherChoice seven = LoadCipherChoice("07", "01,07");
    // The primary itself can't be unchecked, the others can. With no primary everything is
    // accepted and suite 1 can't be changed either.
    EXPECT_FALSE(seven.Checkable(7));
    EXPECT_TRUE(seven.Checkable(1));
    EXPECT_FALSE(LoadCipherChoice("", "").Checkable(1));
}

class PDXPreferencesPageTest : public GuiTest {
protected:
    PDXPreferencesPageTest() : page_(PDXPreferencesOptionSheet().createFrame()) {
        // The setting has to be in place before LoadOptions, which fills the widgets from it.
        Settings().Set(kPDXDefaultPassword, "KELVINOR");
        page_->LoadOptions();
        primary_ = page_->findChildren<QComboBox*>().at(1);
        ciphers_ = page_->findChild<QListWidget*>();
        password_ = page_->findChild<QLineEdit*>();
    }

    std::unique_ptr<OptionPage> page_;
    // These widgets belong to the page and live only as long as page_.
    QComboBox* primary_;
    QListWidget* ciphers_;
    QLineEdit* password_;
};

TEST_F(PDXPreferencesPageTest, APrimarySuiteNarrowsTheListAndThePasswordStaysSecret) {
    EXPECT_EQ(password_->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ciphers_->item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(ciphers_->item(0)->flags() & Qt::ItemIsEnabled) << "without a primary, all are accepted";
    EXPECT_FALSE(page_->Modified());

    // Entry 0 of the combo box is "None", so entry 4 is suite 4, which sits in row 3 of the list.
    // That row becomes locked and bold.
    primary_->setCurrentIndex(4); // RSA-AES256-SHA256
    EXPECT_TRUE(page_->Modified());
    EXPECT_FALSE(ciphers_->item(3)->flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(ciphers_->item(3)->font().bold());
    // Unchecks every row but the locked one, so "04" alone is left to save.
    for (int row : {0, 1, 2, 4, 5, 6})
        ciphers_->item(row)->setCheckState(Qt::Unchecked);
    password_->setText("  NEWPASS ");
    page_->resize(500, 700);
    Screenshot(*page_, "options-pdx-preferences");
    page_->SaveOptions();
    EXPECT_EQ(Settings().Get(kPDXPrimaryCipherSuite), "04");
    EXPECT_EQ(Settings().Get(kPDXCipherSuites), "04");
    EXPECT_EQ(Settings().Get(kPDXDefaultPassword), "NEWPASS");
    EXPECT_EQ(Settings().Get(kPDXSignedOutbound), "optional");

    // Going back to no primary empties both settings; the single suite accepted before isn't kept.
    primary_->setCurrentIndex(0);
    page_->SaveOptions();
    EXPECT_EQ(Settings().Get(kPDXPrimaryCipherSuite), "");
    EXPECT_EQ(Settings().Get(kPDXCipherSuites), "");
}

TEST_F(PDXPreferencesPageTest, SecuredFilesWithoutAPrimaryCipherOrALongPasswordAreRefused) {
    // The usage lists follow the primary cipher: inbound encrypted, signed, compressed, EERPs, then outbound.
    const QList<QComboBox*> boxes = page_->findChildren<QComboBox*>();
    // The cases below address the boxes by index, so a changed count has to stop the test here.
    ASSERT_EQ(boxes.size(), 10);
    struct Case {
        int box;     ///< position among the combo boxes
        int primary; ///< 0 for "None"
        bool refused;
    };
    // Encrypted and signed files need a primary in both directions (boxes 2, 3, 6 and 7).
    // Compression and EERPs (4 and 5) don't, and box 2 passes once suite 4 is the primary.
    for (const Case& c : {Case{2, 0, true}, Case{3, 0, true}, Case{6, 0, true}, Case{7, 0, true}, Case{4, 0, false},
                          Case{5, 0, false}, Case{2, 4, false}}) {
        // Reloading undoes the previous case. The dialog texts pile up over the cases, so the
        // count is compared with the one taken here.
        page_->LoadOptions();
        const std::size_t shown = Dialogs().Texts().size();
        primary_->setCurrentIndex(c.primary);
        // The enum value serves as the row, so the entries must stand in the enum's order.
        boxes[c.box]->setCurrentIndex(int(TOFTPUsageCode::ouRequired));
        EXPECT_EQ(page_->ValidateInput(), !c.refused) << c.box << "/" << c.primary;
        ASSERT_EQ(Dialogs().Texts().size(), shown + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_EQ(Dialogs().Texts().back(),
                      "You must select a primary cipher when encrypted or signed files are required.");
        }
    }
    // Surrounding blanks don't count towards the length: " NINECHARS " has nine characters after
    // trimming and is refused, " EIGHTCHR " has eight and passes although ten were entered.
    page_->LoadOptions();
    password_->setText(" NINECHARS ");
    EXPECT_FALSE(page_->ValidateInput()) << "an OFTP password has eight characters at most";
    password_->setText(" EIGHTCHR ");
    EXPECT_TRUE(page_->ValidateInput());
}

} // namespace
} // namespace qx5::test
