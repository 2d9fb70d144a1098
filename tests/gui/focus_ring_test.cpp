#include "gui/support/gui_fixture.h"
#include "gui/widgets/focus_ring.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

/// The rings drawn into `widget`: children that are no control of the form.
int Rings(const QWidget& widget) {
    int rings = 0;
    for (const QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        rings += child->isVisible() && child->testAttribute(Qt::WA_TransparentForMouseEvents) ? 1 : 0;
    return rings;
}

/// The focus arriving, as the application's filters see it, without depending on the window being active.
void Focus(QWidget& widget, Qt::FocusReason reason) {
    QFocusEvent event(QEvent::FocusIn, reason);
    QApplication::sendEvent(&widget, &event);
    QApplication::processEvents();
}

TEST(FocusRingTest, TheKeyboardsFocusIsRingedAndAClickTakesTheRingAway) {
    TestApplication();
    FocusRing::Install();
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* name = new QLineEdit;
    auto* enabled = new QCheckBox("Enabled");
    auto* port = new QSpinBox;
    for (QWidget* control : std::initializer_list<QWidget*>{name, enabled, port})
        layout->addWidget(control);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    Focus(*name, Qt::TabFocusReason);
    EXPECT_EQ(Rings(*name), 1);

    Focus(*enabled, Qt::TabFocusReason);
    EXPECT_EQ(Rings(*name), 0) << "one ring at a time";
    EXPECT_EQ(Rings(*enabled), 1);

    // The spin box is what the operator sees, not the line edit inside it.
    Focus(*port->findChild<QLineEdit*>(), Qt::TabFocusReason);
    EXPECT_EQ(Rings(*port), 1);

    Focus(*name, Qt::MouseFocusReason);
    EXPECT_EQ(Rings(*name) + Rings(*enabled) + Rings(*port), 0);
}

} // namespace
} // namespace qx5::test
