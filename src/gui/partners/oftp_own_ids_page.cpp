#include "gui/partners/oftp_own_ids_page.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qx5 {

OftpOwnIdsPage::OftpOwnIdsPage() : cbOwnSSID_(new QComboBox), cbOwnSFID_(new QComboBox) {
    auto* group = new QGroupBox(Q(Tr("Own Odette IDs")));
    for (const OwnIDEntry& id : OwnIDEntries()) {
        cbOwnSSID_->addItem(Q(id.text), id.index);
        cbOwnSFID_->addItem(Q(id.text), id.index);
    }
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(Q(Tr("SSID"))), 0, 0);
    grid->addWidget(cbOwnSSID_, 0, 1);
    grid->addWidget(new QLabel(Q(Tr("SFID"))), 1, 0);
    grid->addWidget(cbOwnSFID_, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
}

void OftpOwnIdsPage::Load(const OftpOwnIdValues& v) {
    cbOwnSSID_->setCurrentIndex(std::max(cbOwnSSID_->findData(v.ownSSIDIdx), 0));
    cbOwnSFID_->setCurrentIndex(std::max(cbOwnSFID_->findData(v.ownSFIDIdx), 0));
}

OftpOwnIdValues OftpOwnIdsPage::Values() const {
    return {.ownSSIDIdx = cbOwnSSID_->currentData().toInt(), .ownSFIDIdx = cbOwnSFID_->currentData().toInt()};
}

} // namespace qx5
