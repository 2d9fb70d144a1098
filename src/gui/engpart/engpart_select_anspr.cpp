/*
 * Runs a modal dialog that pairs one own contact with one contact of the partner. Both combo boxes
 * are refilled on each call with the contacts that pass IsPartnerDataContact, and each such line
 * carries its record's index as item data. The result therefore holds positions in the caller's
 * two vectors and fits them only while their order stays the same.
 */
#include "gui/engpart/engpart_select_anspr.h"

#include "engdat/engpart/engpart_edit.h"
#include "gui/engpart/engpart_controls.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {

TSelectAnspr::TSelectAnspr(QWidget* parent) : QDialog(parent), own_(new QComboBox), partner_(new QComboBox) {
    setWindowTitle(Q(Tr("Contact persons")));
    own_->setObjectName("ComboAnspr");
    partner_->setObjectName("ComboFremd");
    auto* buttons = OkCancelButtons(*this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q(Tr("Contact person in own company"))));
    layout->addWidget(own_);
    layout->addWidget(new QLabel(Q(Tr("Contact person in partner company"))));
    layout->addWidget(partner_);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(360, 180);
}

bool TSelectAnspr::Fill(QComboBox& box, const std::vector<engpart::Ansprech3>& contacts) {
    box.clear();
    for (std::size_t i = 0; i < contacts.size(); ++i)
        if (engpart::IsPartnerDataContact(contacts[i]))
            box.addItem(Q(ToUtf8(contacts[i].Anspr)), static_cast<qulonglong>(i));
    // The placeholder line carries no item data and would read back as index 0, so the caller
    // needs this flag to keep it out of a result.
    const bool any = box.count() > 0;
    if (!any)
        box.addItem(Q(Tr("<No contact person found>")));
    box.setEnabled(any);
    box.setCurrentIndex(0);
    return any;
}

std::optional<ContactChoice> TSelectAnspr::Select(const std::vector<engpart::Ansprech3>& own,
                                                  const std::vector<engpart::Ansprech3>& partner) {
    const bool ownFound = Fill(*own_, own);
    const bool partnerFound = Fill(*partner_, partner);
    ok_->setEnabled(ownFound && partnerFound);
    if (exec() != QDialog::Accepted || !ownFound || !partnerFound)
        return std::nullopt;
    // The chosen lines' records, also where two contacts bear the same name.
    return ContactChoice{own_->currentData().toULongLong(), partner_->currentData().toULongLong()};
}

} // namespace qx5
