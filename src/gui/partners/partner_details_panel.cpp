/*
 * Shows a read-only summary of what is selected: nothing, one partner or an SSID group. The
 * constructor builds one page for each case into a stacked widget and keeps pointers to the value
 * widgets. ShowNothing, ShowPartner and ShowGroup then switch the page, set the caption and refill
 * those widgets from the partner database. The widgets are reused from one selection to the next,
 * so each method has to overwrite or reset what an earlier one left on its page.
 */
#include "gui/partners/partner_details_panel.h"

#include "common/partners/partners.h"
#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "partners/ssid_groups.h"
#include "platform/format.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// The values are positions in pctrlPartnerDetails_, so the constructor must add the pages in this
// order.
enum DetailPage { kNoPartner, kPartnerDetails, kGroupDetails };

/// A read-only grid or text in the colour of the page, not of an edit.
void PaintAsPage(QWidget& widget) {
    // The palette is copied, changed and set on this one widget, so other widgets keep their
    // colours. Base is the background role of text edits and item views, Window that of the page.
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Window));
    widget.setPalette(colours);
}

} // namespace

PartnerDetailsPanel::PartnerDetailsPanel()
    : pnlDetailsCaption_(new QLabel(Q(Tr("Partner details")))), pctrlPartnerDetails_(new QStackedWidget),
      lblDirIncoming_(new QLabel("-")), lblDirOutgoing_(new QLabel("-")), strgrDetails_(new QTableWidget(0, 2)),
      memoNotes_(new QPlainTextEdit), lblFirstPartnerValue_(new QLabel), lblNumOfDisabeldPartnersValue_(new QLabel),
      lblSSIDsValue_(new QLabel), lblDifferentConTypesValue_(new QLabel), lblNumOfPartnersValue_(new QLabel) {
    // The three addWidget calls give the pages the indexes 0, 1 and 2 that DetailPage names; a
    // page inserted between them would make the show methods open the wrong one.
    auto* noPartner = fixedTexts_.Label(TrNoop("<No partner selected>"));
    noPartner->setAlignment(Qt::AlignCenter);
    pctrlPartnerDetails_->addWidget(noPartner);
    pctrlPartnerDetails_->addWidget(BuildPartnerPage());
    pctrlPartnerDetails_->addWidget(BuildGroupPage());
    QFont bold = pnlDetailsCaption_->font();
    bold.setBold(true);
    pnlDetailsCaption_->setFont(bold);
    // The caption contains partner and group names. By default a QLabel guesses whether its text
    // is rich text, so a name with markup would be rendered instead of shown as typed. The
    // directory and summary labels are set to plain text for the same reason.
    pnlDetailsCaption_->setTextFormat(Qt::PlainText);
    pnlDetailsCaption_->setStyleSheet("QLabel { background: #d8e6f5; color: #1f3b5a; padding: 4px; }");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlDetailsCaption_);
    layout->addWidget(pctrlPartnerDetails_, 1);
}

QWidget* PartnerDetailsPanel::BuildPartnerPage() {
    auto* directories = fixedTexts_.Group(TrNoop("Directories"));
    auto* dirGrid = new QGridLayout(directories);
    dirGrid->addWidget(fixedTexts_.Label(TrNoop("Incoming")), 0, 0);
    dirGrid->addWidget(lblDirIncoming_, 0, 1);
    dirGrid->addWidget(fixedTexts_.Label(TrNoop("Outgoing")), 1, 0);
    dirGrid->addWidget(lblDirOutgoing_, 1, 1);
    dirGrid->setColumnStretch(1, 1);
    for (QLabel* label : {lblDirIncoming_, lblDirOutgoing_})
        label->setTextFormat(Qt::PlainText);
    auto* details = fixedTexts_.Group(TrNoop("Details"));
    BuildGrid();
    auto* detailsGroupLayout = new QVBoxLayout(details);
    detailsGroupLayout->addWidget(strgrDetails_);
    detailsGroupLayout->addStretch();
    auto* notes = fixedTexts_.Group(TrNoop("Notes"));
    memoNotes_->setReadOnly(true);
    memoNotes_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoNotes_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PaintAsPage(*memoNotes_);
    (new QVBoxLayout(notes))->addWidget(memoNotes_);
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);
    layout->addWidget(directories, 0, 0);
    layout->addWidget(details, 1, 0);
    // The notes span both rows on the right, beside the directories and the details.
    layout->addWidget(notes, 0, 1, 2, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(1, 1);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setVerticalSpacing(4);
    auto* scroll = new QScrollArea;
    // The scroll area takes ownership of the page. Resizable lets the page fill the available
    // width, and scrolling starts when the page no longer fits, which the full-height grid relies
    // on.
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

void PartnerDetailsPanel::BuildGrid() {
    strgrDetails_->horizontalHeader()->hide();
    strgrDetails_->verticalHeader()->hide();
    strgrDetails_->setShowGrid(false);
    strgrDetails_->setFocusPolicy(Qt::NoFocus);
    strgrDetails_->setSelectionMode(QAbstractItemView::NoSelection);
    strgrDetails_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The value column takes the width left over by the label column, which ShowPartner sizes.
    strgrDetails_->horizontalHeader()->setStretchLastSection(true);
    strgrDetails_->horizontalHeader()->setMinimumSectionSize(100);
    // The grid is as high as its rows: the page scrolls, never the grid.
    strgrDetails_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strgrDetails_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed rows of one default height are what allow ShowPartner to compute the grid's height by
    // multiplication; rows that sized themselves would be cut off or leave a gap.
    strgrDetails_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    strgrDetails_->verticalHeader()->setDefaultSectionSize(strgrDetails_->fontMetrics().height() + 4);
    strgrDetails_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    strgrDetails_->setFrameShape(QFrame::NoFrame);
    PaintAsPage(*strgrDetails_);
}

QWidget* PartnerDetailsPanel::BuildGroupPage() {
    auto* summary = fixedTexts_.Group(TrNoop("Summary"));
    auto* grid = new QGridLayout(summary);
    const std::pair<const char*, QLabel*> rows[] = {
        {TrNoop("Main partner account:"), lblFirstPartnerValue_},
        {TrNoop("Number of disabled partners:"), lblNumOfDisabeldPartnersValue_},
        {TrNoop("Contains different SSIDs:"), lblSSIDsValue_},
        {TrNoop("Contains different connection types:"), lblDifferentConTypesValue_},
        {TrNoop("Number of partners:"), lblNumOfPartnersValue_}};
    int row = 0;
    // The pairs tie each caption to its value label. row is raised only after the value is placed,
    // so both land in the same grid row.
    for (const auto& [caption, value] : rows) {
        grid->addWidget(fixedTexts_.Label(caption), row, 0);
        grid->addWidget(value, row++, 1);
        value->setTextFormat(Qt::PlainText);
    }
    grid->setColumnStretch(1, 1);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(summary);
    layout->addStretch();
    return page;
}

void PartnerDetailsPanel::ShowNothing() {
    // The partner page is emptied as well as hidden, so no data of the last partner remains in it.
    // The group page needs no clearing, because ShowGroup sets all five of its values.
    pctrlPartnerDetails_->setCurrentIndex(kNoPartner);
    pnlDetailsCaption_->setText(Q(Tr("Partner details")));
    memoNotes_->clear();
    lblDirIncoming_->setText("-");
    lblDirOutgoing_->setText("-");
    strgrDetails_->setRowCount(0);
}

void PartnerDetailsPanel::ShowPartner(const TPartnerInfo& info) {
    const std::unique_ptr<TPartnerDB> record = Partners().CreatePartnerInstance(info.keyCode);
    // A key code that yields no record leaves the panel as it was; the check comes before the
    // first change, so caption and contents still belong together.
    if (!record)
        return;
    pctrlPartnerDetails_->setCurrentIndex(kPartnerDetails);
    pnlDetailsCaption_->setText(Q(Format(Tr("Partner details: %s"), record->GetName())));
    memoNotes_->setPlainText(Q(JoinStrings(record->GetNotes(), std::string_view("\n"))));
    lblDirIncoming_->setText(Q(record->GetDirIncoming()));
    lblDirOutgoing_->setText(Q(record->GetDirOutgoing()));
    const std::vector<PartnerDetail> details = record->GetPartnerDisplayDetails();
    // Shrinking the row count deletes the surplus items, and setItem below replaces the remaining
    // ones. The table owns the items it is given.
    strgrDetails_->setRowCount(static_cast<int>(details.size()));
    for (std::size_t i = 0; i < details.size(); ++i) {
        strgrDetails_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(Q(details[i].label)));
        strgrDetails_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(Q(details[i].value)));
    }
    // The label column is first fitted to the new texts, then widened by 10 and held to at least
    // 100: a column measured at 140 becomes 150.
    strgrDetails_->resizeColumnToContents(0);
    strgrDetails_->horizontalHeader()->resizeSection(
        0, std::max(100, strgrDetails_->horizontalHeader()->sectionSize(0) + 10));
    // The height is computed for each partner, since the number of details varies. Seven rows of
    // 20 give 140, plus the frame on both sides; the scroll bars are off, so a smaller height
    // would hide rows.
    const int rows = strgrDetails_->verticalHeader()->defaultSectionSize() * strgrDetails_->rowCount();
    strgrDetails_->setFixedHeight(rows + 2 * strgrDetails_->frameWidth());
}

void PartnerDetailsPanel::ShowGroup(const std::string& groupKey) {
    pctrlPartnerDetails_->setCurrentIndex(kGroupDetails);
    pnlDetailsCaption_->setText(Q(Format(Tr("SSID group details: %s"), Partners().KeyCodeToName(groupKey))));
    lblNumOfPartnersValue_->setText(QString::number(Partners().CountPartnerInGroup(groupKey)));
    // The second argument narrows the count to the disabled partners.
    lblNumOfDisabeldPartnersValue_->setText(QString::number(Partners().CountPartnerInGroup(groupKey, true)));
    const GroupVariety variety = CheckGroupSSIDConType(groupKey);
    const auto show = [](QLabel& label, int count) {
        // A count of 1 means all partners agree, so 0 and 1 both show as "None", while 2 shows as
        // a red "2". The style is also cleared, or the red of an earlier group would stay on the
        // label.
        label.setText(count > 1 ? QString::number(count) : Q(Tr("None")));
        label.setStyleSheet(count > 1 ? "color: red;" : "");
    };
    show(*lblSSIDsValue_, variety.ssids);
    show(*lblDifferentConTypesValue_, variety.partnerTypes);
    const std::string first = FindFirstPartnerOfGroup(groupKey);
    // An empty result, when no first partner is found, is shown as a dash.
    lblFirstPartnerValue_->setText(Q(first.empty() ? "-" : first));
}

} // namespace qx5
