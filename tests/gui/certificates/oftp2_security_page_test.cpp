/*
 * Drives the OFTP2 security option page through its widgets, with security services started on the
 * fixture's services. A page is built from the option sheet factory and loaded from the settings,
 * so a test that needs particular stored values writes them before calling Page(). The tests then
 * change boxes, the level or a certificate list and read the result from the widgets, the recorded
 * dialogs or the settings. Saving is a separate step after validation, and the questions belong to
 * validation.
 */
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "gui/certificates/oftp2_security_page.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/support/dialog_driver.h"
#include "gui/support/gui_fixture.h"
#include "oftp/line/own_tls_certificate.h"
#include "security/support/security_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Oftp2SecurityPageTest : public GuiTest {
protected:
    Oftp2SecurityPageTest() { StartSecurity(GetServices()); }

    // LoadOptions runs here, so settings changed after this call do not show in the returned page.
    // The caller owns the page, and the references from Box and Level are valid only while it
    // lives.
    std::unique_ptr<OptionPage> Page() {
        auto page = Oftp2SecurityOptionSheet().createFrame();
        page->LoadOptions();
        return page;
    }
    static QCheckBox& Box(QWidget& page, const char* text) {
        for (QCheckBox* box : page.findChildren<QCheckBox*>())
            if (box->text() == text)
                return *box;
        // A missing caption throws, which fails the test with that caption as the message instead
        // of returning a dangling reference.
        throw std::runtime_error(text);
    }
    static QComboBox& Level(QWidget& page) { return *page.findChildren<QComboBox*>().front(); }
};

TEST_F(Oftp2SecurityPageTest, TheLevelDecidesOnTheOldVersions) {
    // Both old versions are stored as enabled, yet the default level shows them unchecked and
    // disabled. That difference between store and display must not count as a change, hence the
    // Modified check below.
    Settings().Set(kTLS10, true);
    Settings().Set(kTLS11, true);
    Settings().Set(kTLSLevel, std::string());
    auto page = Page();
    EXPECT_EQ(Level(*page).currentIndex(), 1) << "an empty level is the default";
    EXPECT_FALSE(Box(*page, "TLS 1.1 (not recommended)").isEnabled());
    EXPECT_FALSE(Box(*page, "TLS 1.1 (not recommended)").isChecked());
    EXPECT_FALSE(Box(*page, "TLS 1.0 (not recommended)").isChecked());
    EXPECT_FALSE(page->Modified());
    page->resize(700, 760);
    page->show();
    Screenshot(*page, "oftp2-security-page");

    // Index 3 brings the stored true values back into the boxes, so forcing them off under the
    // default level has not lost them. Index 2 lies between: TLS 1.1 can be edited, TLS 1.0
    // cannot.
    Level(*page).setCurrentIndex(3);
    EXPECT_TRUE(Box(*page, "TLS 1.0 (not recommended)").isChecked());
    EXPECT_TRUE(Box(*page, "TLS 1.1 (not recommended)").isChecked());
    EXPECT_TRUE(page->Modified());
    Level(*page).setCurrentIndex(2);
    EXPECT_FALSE(Box(*page, "TLS 1.0 (not recommended)").isEnabled());
    EXPECT_TRUE(Box(*page, "TLS 1.1 (not recommended)").isEnabled());
}

TEST_F(Oftp2SecurityPageTest, VersionsAreCheckedBeforeSaving) {
    EXPECT_FALSE(ValidateTlsVersions({}));
    EXPECT_THAT(Dialogs().Texts(), ElementsAre("At least one TLS version must be enabled"));
    // An answer is queued before each call that asks a question. The empty selection above is
    // refused outright with a message and needs no queued answer.
    Dialogs().Answer(TModalResult::mrCancel);
    EXPECT_FALSE(ValidateTlsVersions({.tls10 = true, .tls12 = true}));
    Dialogs().Answer(TModalResult::mrCancel);
    EXPECT_FALSE(ValidateTlsVersions({.tls11 = true}));

    auto page = Page();
    Box(*page, "TLS 1.2").setChecked(false);
    Box(*page, "TLS 1.3").setChecked(true);
    Dialogs().Answer(TModalResult::mrYes);
    ASSERT_TRUE(page->ValidateInput());
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("TLS 1.3 may not be supported by all partners."));
    // The count is taken after validation, so an equal count after SaveOptions proves that saving
    // does not repeat the question.
    const std::size_t asked = Dialogs().Shown().size();
    page->SaveOptions();
    EXPECT_EQ(Dialogs().Shown().size(), asked);
    EXPECT_FALSE(Settings().Get(kTLS12));
    EXPECT_TRUE(Settings().Get(kTLS13));
    EXPECT_FALSE(Settings().Get(kTLS11));
    EXPECT_EQ(Settings().Get(kTLSLevel), "default");
}

// The TLS listener takes no calls without a certificate of its own; the page says so until its list has one.
TEST_F(Oftp2SecurityPageTest, ATlsListWithoutCertificateIsWarnedOf) {
    auto page = Page();
    page->resize(700, 800);
    page->show();
    const auto warned = [&] {
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text().toStdString() == TlsWithoutCertificateWarning())
                return label->isVisibleTo(page.get());
        return false;
    };
    EXPECT_TRUE(warned());
    Screenshot(*page, "oftp2-security-without-tls-certificate");
    std::vector<TfrSimpleCertList*> lists;
    for (QWidget* child : page->findChildren<QWidget*>())
        if (auto* list = dynamic_cast<TfrSimpleCertList*>(child))
            lists.push_back(list);
    // The index below relies on the order of the lists in the page: the second one takes the TLS
    // usage. The assertion stops the test before an out-of-range access.
    ASSERT_EQ(lists.size(), 2u);
    TestPki pki;
    const Identity own = pki.SelfSigned({"tls.example.com"});
    lists[1]->List().setCurrentItem(lists[1]->List().topLevelItem(0));
    ASSERT_TRUE(ImportIntoList(*lists[1], own.cert, {TCertUsage::cuOFTP2_TLS}));
    EXPECT_FALSE(warned());
}

} // namespace
} // namespace qx5::test
