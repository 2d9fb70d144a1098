/*
 * Lists the stations of a setup document with a tick for each and tells the wizard which are
 * ticked. Fill builds the rows and stores a station's identity in each row that can be ticked;
 * Chosen reads these back and hands them over. While Fill or TickAll changes many rows, filling_
 * holds back the item signals, and one call of Chosen at the end reports the result.
 */
#include "gui/partner_wizard/partner_station_page.h"

#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Holds the connection type and substation index of a station row, in that order; a header row has
// no such data.
constexpr int kStationRole = Qt::UserRole + 1;

/// A remark of the validator in lines of about this many characters, broken between words, so that the station
/// list seldom needs scrolling sideways.
constexpr int kRemarkWidth = 72;

QStringList WrapWords(const QString& text) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        // The 1 is the joining space: a line of 40 characters takes a word of 31, since 40 + 1 +
        // 31 = 72, but not one of 32. A word longer than 72 is not split and gets a line of its
        // own.
        if (!line.isEmpty() && line.size() + 1 + word.size() > kRemarkWidth) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QString(' ')) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

} // namespace

PartnerStationPage::PartnerStationPage(PartnerWizardHost& host)
    : NewPartnerPage(host), importAll_(new QCheckBox(Q(Tr("Import all")))), stations_(new QTreeWidget) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stations_->setHeaderHidden(true);
    stations_->setRootIsDecorated(false);
    // Long validator texts scroll rather than being cut.
    stations_->setTextElideMode(Qt::ElideNone);
    stations_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    stations_->header()->setStretchLastSection(false);
    layout->addWidget(stations_, 1);
    layout->addWidget(importAll_);
    // clicked comes from the operator's click and not from setChecked, so Enter can set the box
    // without starting TickAll.
    connect(importAll_, &QCheckBox::clicked, this, [this](bool on) { TickAll(on); });
    connect(stations_, &QTreeWidget::itemChanged, this, [this] {
        if (!filling_)
            Chosen();
    });
}

void PartnerStationPage::Enter() {
    // Set before Fill, which takes the first state of the ticks from this box.
    importAll_->setChecked(Settings().Get(kPDXImportAllSubstations));
    Fill();
}

QWidget* PartnerStationPage::Box(PartnerWizardBox box) {
    return box == PartnerWizardBox::stations ? stations_ : nullptr;
}

void PartnerStationPage::TickAll(bool on) {
    filling_ = true;
    // Headers are not checkable; giving them a check state would draw a tick box on them.
    for (QTreeWidgetItemIterator it(stations_); *it; ++it)
        if ((*it)->flags() & Qt::ItemIsUserCheckable)
            (*it)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
    Chosen();
}

void PartnerStationPage::Fill() {
    filling_ = true;
    stations_->clear();
    const bool all = importAll_->isChecked();
    for (const StationListRow& row : BuildStationRows(*Steps().Setup())) {
        auto* item = new QTreeWidgetItem(stations_);
        QStringList lines;
        for (const std::string& line : row.lines)
            lines << Q(line);
        for (const std::string& warning : row.warnings)
            for (const QString& line : WrapWords(Q(warning)))
                lines << "    " + line;
        item->setText(0, lines.join('\n'));
        item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
        item->setToolTip(0, lines.join('\n'));
        // The continue leaves a header without role data and tick box, and row.station is not
        // touched for it.
        if (row.header) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            item->setFlags(Qt::ItemIsEnabled);
            continue;
        }
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(0, all ? Qt::Checked : Qt::Unchecked);
        item->setData(
            0, kStationRole,
            QVariant::fromValue(QList<int>{static_cast<int>(row.station->Connection), row.station->SubStationIdx}));
        if (!row.warnings.empty())
            item->setIcon(0, Icon(Ico::warning));
    }
    filling_ = false;
    // Needed even with no row ticked: Show has just enabled Next, and this report disables it
    // again for an empty choice.
    Chosen();
}

void PartnerStationPage::Chosen() {
    std::vector<TStationInfo> chosen;
    for (int i = 0; i < stations_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = stations_->topLevelItem(i);
        const QVariant data = item->data(0, kStationRole);
        if (!data.isValid() || item->checkState(0) != Qt::Checked)
            continue;
        const QList<int> values = data.value<QList<int>>();
        chosen.push_back({static_cast<TL3Type>(values[0]), values[1]});
    }
    Host().ChooseStations(std::move(chosen));
}

} // namespace qx5
