#include "gui/partners/partner_page_actions.h"

#include "gui/jobs/job_list_frame.h"
#include "gui/partners/partner_wizard_entry.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QAction>
#include <QMenu>

namespace qx5 {

PartnerPageActions::PartnerPageActions(QWidget& owner)
    : popupMenu1_(new QMenu(&owner)), sendMenu_(new QMenu(Q(Tr("Send contact data or certificate")), &owner)),
      actEdit_(new QAction(Icon(Ico::partner), Q(Tr("Edit partner")), &owner)),
      actRemove_(new QAction(Icon(Ico::remove), Q(Tr("Delete partner")), &owner)),
      actAdd_(new QAction(Icon(Ico::add), Q(Tr("Add partner")), &owner)),
      actCopy_(new QAction(Icon(Ico::copy), Q(Tr("Copy partner")), &owner)),
      actAddPartnerGroup_(new QAction(Icon(Ico::partners), Q(Tr("Add SSID group")), &owner)),
      actSendTestFileToSelected_(new QAction(Q(Tr("Send a test file to selected partner")), &owner)),
      actSendPDXToSelected_(new QAction(Q(Tr("Send PDX data to this partner (PDX)")), &owner)),
      actCertJob_(new QAction(Q(Tr("Send or request certificates")), &owner)),
      actCertDeliverToSelected_(new QAction(Q(Tr("Send own certificates to this partner (ACX)")), &owner)),
      actCertRequestFromSelected_(new QAction(Q(Tr("Request certificates from this partner (ACX)")), &owner)) {
    actEdit_->setToolTip(Q(Tr("Edit the selected partner")));
    actRemove_->setToolTip(Q(Tr("Delete the selected partner")));
    actAdd_->setToolTip(Q(Tr("Add a new partner")));
    actCopy_->setToolTip(Q(Tr("Create a copy of the selected partner")));
    actAddPartnerGroup_->setToolTip(Q(Tr("Add SSID group")));
    actCertJob_->setToolTip(Q(Tr("Send or request certificates")));
    actAdd_->setVisible(static_cast<bool>(PartnerWizard().execute));
    actSendTestFileToSelected_->setVisible(static_cast<bool>(JobWizards().executeSendTestFile));
    // The general certificate job is reached from the job list; on this page it stays hidden.
    actCertJob_->setVisible(false);
    BuildMenus();
}

void PartnerPageActions::BuildMenus() {
    sendMenu_->addAction(actSendPDXToSelected_);
    sendMenu_->addAction(actCertDeliverToSelected_);
    sendMenu_->addAction(actCertRequestFromSelected_);
    popupMenu1_->addAction(actAdd_);
    popupMenu1_->addAction(actAddPartnerGroup_);
    popupMenu1_->addSeparator();
    popupMenu1_->addAction(actEdit_);
    popupMenu1_->addAction(actCopy_);
    popupMenu1_->addSeparator();
    popupMenu1_->addAction(actSendTestFileToSelected_);
    popupMenu1_->addMenu(sendMenu_);
    popupMenu1_->addSeparator();
    popupMenu1_->addAction(actRemove_);
}

std::vector<QAction*> PartnerPageActions::ToolActions() const {
    return {actEdit_, actRemove_, actAdd_, actCopy_, actAddPartnerGroup_, actCertJob_};
}

void PartnerPageActions::Apply(const PartnerActionStates& states) {
    actCopy_->setEnabled(states.copyEnabled);
    actAdd_->setVisible(static_cast<bool>(PartnerWizard().execute));
    actSendTestFileToSelected_->setVisible(static_cast<bool>(JobWizards().executeSendTestFile));
    actSendTestFileToSelected_->setEnabled(states.sendTestEnabled);
    const std::pair<QAction*, bool> sends[] = {
        {actSendPDXToSelected_, static_cast<bool>(JobWizards().executePDXJob)},
        {actCertDeliverToSelected_, static_cast<bool>(JobWizards().executeCertDeliver)},
        {actCertRequestFromSelected_, static_cast<bool>(JobWizards().executeCertRequest)}};
    bool anySend = false;
    for (const auto& [action, available] : sends) {
        action->setVisible(available);
        action->setEnabled(states.sendsEnabled);
        anySend = anySend || available;
    }
    sendMenu_->menuAction()->setVisible(anySend);
    actEdit_->setEnabled(states.editEnabled);
    actRemove_->setEnabled(states.removeEnabled);
    actEdit_->setText(Q(states.editCaption));
    actRemove_->setText(Q(states.removeCaption));
    actRemove_->setToolTip(Q(states.removeHint));
}

void PartnerPageActions::Retranslate() {
    const std::pair<QAction*, const char*> captions[] = {
        {actAdd_, TrNoop("Add partner")},
        {actCopy_, TrNoop("Copy partner")},
        {actAddPartnerGroup_, TrNoop("Add SSID group")},
        {actCertJob_, TrNoop("Send or request certificates")},
        {actSendPDXToSelected_, TrNoop("Send PDX data to this partner (PDX)")},
        {actSendTestFileToSelected_, TrNoop("Send a test file to selected partner")},
        {actCertRequestFromSelected_, TrNoop("Request certificates from this partner (ACX)")},
        {actCertDeliverToSelected_, TrNoop("Send own certificates to this partner (ACX)")}};
    for (const auto& [action, caption] : captions)
        action->setText(Q(Tr(caption)));
    sendMenu_->setTitle(Q(Tr("Send contact data or certificate")));
}

void PartnerPageActions::ShowContextMenu(const QPoint& at, bool sendEnabled) {
    sendMenu_->setEnabled(sendEnabled);
    popupMenu1_->exec(at);
}

} // namespace qx5
