#pragma once

#include "gui/partners/partner_manager_rules.h"

#include <vector>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace qx5 {

/// The actions of the partner page: those of its tool bar, its context menu and the send menu in that. An action
/// whose wizard the program lacks stays hidden.
class PartnerPageActions {
public:
    explicit PartnerPageActions(QWidget& owner);

    /// What the actions offer for the selection.
    void Apply(const PartnerActionStates& states);
    void Retranslate();
    void ShowContextMenu(const QPoint& at, bool sendEnabled);
    /// The actions of the tool bar and menu while the page is shown.
    std::vector<QAction*> ToolActions() const;

    QAction& Edit() { return *actEdit_; }
    QAction& Remove() { return *actRemove_; }
    QAction& Add() { return *actAdd_; }
    QAction& Copy() { return *actCopy_; }
    QAction& AddGroup() { return *actAddPartnerGroup_; }
    QAction& SendTestFile() { return *actSendTestFileToSelected_; }
    QAction& SendPDX() { return *actSendPDXToSelected_; }
    QAction& CertJob() { return *actCertJob_; }
    QAction& CertDeliver() { return *actCertDeliverToSelected_; }
    QAction& CertRequest() { return *actCertRequestFromSelected_; }
    QMenu& SendMenu() { return *sendMenu_; }

private:
    void BuildMenus();

    QMenu* popupMenu1_;
    QMenu* sendMenu_;
    QAction* actEdit_;
    QAction* actRemove_;
    QAction* actAdd_;
    QAction* actCopy_;
    QAction* actAddPartnerGroup_;
    QAction* actSendTestFileToSelected_;
    QAction* actSendPDXToSelected_;
    QAction* actCertJob_;
    QAction* actCertDeliverToSelected_;
    QAction* actCertRequestFromSelected_;
};

} // namespace qx5
