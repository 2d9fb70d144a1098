#include "gui/partner_edit/partner_edit_page.h"

namespace qx5 {

TfrPartnerEditPage::TfrPartnerEditPage(QWidget* parent) : QWidget(parent) {}

void TfrPartnerEditPage::NotifyChanges(std::unique_ptr<TPartnerChange> change) {
    if (parentDialog)
        parentDialog->NotifyChanges(*this, std::move(change));
}

TPartnerSharedData* TfrPartnerEditPage::SharedData() const {
    return parentDialog ? parentDialog->SharedData() : nullptr;
}

void TfrPartnerEditPage::SetAllEnabled(bool enabled) {
    // Each control gets the state of its own, so that one enabled again shows as enabled whatever its parent was.
    setEnabled(enabled);
    for (QWidget* child : findChildren<QWidget*>())
        child->setEnabled(enabled);
}

} // namespace qx5
