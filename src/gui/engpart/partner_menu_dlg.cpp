#include "gui/engpart/partner_menu_dlg.h"

#include "gui/engpart/engpart_controls.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qx5 {

TPartnerMenuDlg::TPartnerMenuDlg(QWidget* parent)
    : QDialog(parent), partner_(new QLabel), actions_(new QButtonGroup(this)),
      active_(new QCheckBox(Q(Tr("Send engineering file(s) using EngPart")))) {
    setWindowTitle(Q(Tr("Partner data administration")));
    partner_->setObjectName("Partner");
    partner_->setTextFormat(Qt::PlainText);
    QFont bold = partner_->font();
    bold.setBold(true);
    partner_->setFont(bold);
    active_->setObjectName("CheckEngpartAktiv");

    struct Choice {
        const char* name;
        const char* caption;
        PartnerMenuAction action;
    };
    const Choice choices[] = {
        {"RadioPartnerFirst", TrNoop("First partner setup"), PartnerMenuAction::PartnerFirst},
        {"RadioSend", TrNoop("Send own data to partner"), PartnerMenuAction::Send},
        {"RadioPartnerEdit", TrNoop("Edit partner data"), PartnerMenuAction::PartnerEdit},
        {"RadioLoadEngpart", TrNoop("Load EngPart from file"), PartnerMenuAction::LoadEngpart},
        {"RadioPrintOwn", TrNoop("Print own data for partner"), PartnerMenuAction::PrintOwn},
        {"RadioPrintReceived", TrNoop("Print received data"), PartnerMenuAction::PrintReceived},
    };
    auto* group = new QGroupBox(Q(Tr("Settings")));
    auto* groupLayout = new QVBoxLayout(group);
    for (const Choice& choice : choices) {
        auto* button = new QRadioButton(Q(Tr(choice.caption)));
        button->setObjectName(choice.name);
        actions_->addButton(button, static_cast<int>(choice.action));
        groupLayout->addWidget(button);
    }
    SetAction(PartnerMenuAction::PartnerFirst);

    auto* buttons = OkCancelButtons(*this, TrNoop("Close"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(partner_);
    layout->addWidget(group);
    layout->addWidget(active_);
    layout->addWidget(buttons);
}

void TPartnerMenuDlg::SetPartner(const std::string& name) {
    partner_->setText(Q(name));
}

void TPartnerMenuDlg::SetEngpartActive(bool active) {
    active_->setChecked(active);
}

bool TPartnerMenuDlg::EngpartActive() const {
    return active_->isChecked();
}

PartnerMenuAction TPartnerMenuDlg::Action() const {
    return static_cast<PartnerMenuAction>(actions_->checkedId());
}

void TPartnerMenuDlg::SetAction(PartnerMenuAction action) {
    actions_->button(static_cast<int>(action))->setChecked(true);
}

} // namespace qx5
