#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "gui/certificates/oftp2_security_page.h"
#include "gui/support/gui_fixture.h"
#include "security/support/security_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Oftp2SecurityPageTest : public GuiTest {
protected:
    Oftp2SecurityPageTest() { StartSecurity(GetServices()); }

    std::unique_ptr<OptionPage> Page() {
        auto page = Oftp2SecurityOptionSheet().createFrame();
        page->LoadOptions();
        return page;
    }
    static QCheckBox& Box(QWidget& page, const char* text) {
        for (QCheckBox* box : page.findChildren<QCheckBox*>())
            if (box->text() == text)
                return *box;
        throw std::runtime_error(text);
    }
    static QComboBox& Level(QWidget& page) { return *page.findChildren<QComboBox*>().front(); }
};

TEST_F(Oftp2SecurityPageTest, TheLevelDecidesOnTheOldVersions) {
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
    const std::size_t asked = Dialogs().Shown().size();
    page->SaveOptions();
    EXPECT_EQ(Dialogs().Shown().size(), asked);
    EXPECT_FALSE(Settings().Get(kTLS12));
    EXPECT_TRUE(Settings().Get(kTLS13));
    EXPECT_FALSE(Settings().Get(kTLS11));
    EXPECT_EQ(Settings().Get(kTLSLevel), "default");
}

} // namespace
} // namespace qx5::test
