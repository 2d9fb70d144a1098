// The page that switches the client/server interface for remote client programs on and off.
#include "gui/options/more_pages.h"

#include "gui/options/page_helpers.h"
#include "platform/format.h"
#include "remote/message_hub.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qx5 {
namespace {

class ExternalControlPage final : public OptionPage {
public:
    ExternalControlPage() {
        auto* group = new QGroupBox(Q(Tr("Client / Server (TCP/IP)")));
        auto* form = new QFormLayout(group);
        form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint); // a port needs no full-width field
        form->addRow(&enabled_);
        port_.setRange(80, 32000);
        form->addRow(&portLabel_, &port_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(group);
        layout->addStretch();

        Bind(enabled_, kClientServerActive);
        Bind(port_, kClientServerPort);
        connect(&enabled_, &QCheckBox::toggled, this, [this] { Loaded(); });
    }

private:
    void Loaded() override {
        port_.setEnabled(enabled_.isChecked());
        portLabel_.setEnabled(enabled_.isChecked());
    }

    QCheckBox enabled_{Q(Tr("Enabled"))};
    QLabel portLabel_{Q(Tr("Port"))};
    QSpinBox port_;
};

} // namespace

OptionSheet ExternalControlOptionSheet() {
    return {.id = "ExtCtrl",
            .parentId = "QX5",
            .sortOrder = 0,
            .caption = [] { return Tr("Remote controls"); },
            .createFrame = [] { return std::make_unique<ExternalControlPage>(); }};
}

} // namespace qx5
