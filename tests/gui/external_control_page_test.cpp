/*
 * Drives the option page for external control through its real widgets, found by type because the
 * sheet's factory hands out only the base page. Stored settings have to show in the fields, edits
 * have to mark the page as modified, and saving has to write them back and clear that mark.
 */
#include "common/settings/settings.h"
#include "gui/options/more_pages.h"
#include "gui/support/gui_fixture.h"
#include "remote/message_hub.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

namespace qx5::test {
namespace {

class ExternalControlPageTest : public CoreTest {
protected:
    ExternalControlPageTest() { TestApplication(); }
};

TEST_F(ExternalControlPageTest, ThePortFollowsTheSwitchAndKeepsItsValueWhenOff) {
    Settings().Set(kClientServerPort, 12000);
    const OptionSheet sheet = ExternalControlOptionSheet();
    EXPECT_EQ(sheet.caption(), "Remote controls");
    std::unique_ptr<OptionPage> page = sheet.createFrame();
    page->LoadOptions();
    auto* enabled = page->findChild<QCheckBox*>();
    auto* port = page->findChild<QSpinBox*>();
    ASSERT_TRUE(enabled && port);
    EXPECT_FALSE(enabled->isChecked());
    EXPECT_EQ(port->value(), 12000);
    EXPECT_FALSE(port->isEnabled());
    EXPECT_FALSE(page->Modified());

    enabled->setChecked(true);
    EXPECT_TRUE(port->isEnabled());
    EXPECT_TRUE(page->Modified());
    port->setValue(12345);
    page->resize(420, 160);
    SaveScreenshot(*page, "external-control");
    page->SaveOptions();
    EXPECT_FALSE(page->Modified());
    EXPECT_TRUE(Settings().Get(kClientServerActive));
    EXPECT_EQ(Settings().Get(kClientServerPort), 12345);

    // Unchecking disables the spin box, yet setValue still works on a disabled one, and saving
    // stores 12346 beside the switched-off flag.
    enabled->setChecked(false);
    port->setValue(12346);
    page->SaveOptions();
    EXPECT_FALSE(Settings().Get(kClientServerActive));
    EXPECT_EQ(Settings().Get(kClientServerPort), 12346);
    // A QSpinBox clamps to its range: 99999 ends as the maximum.
    port->setValue(99999);
    EXPECT_EQ(port->value(), 32000);
}

} // namespace
} // namespace qx5::test
