#include "gui/edi/msg_filter_bar.h"
#include "common/partners/partners.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// A drop-down list whose list is as wide as its widest item, however narrow the box itself is.
class AutoWidthComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override {
        view()->setMinimumWidth(std::max(width(), view()->sizeHintForColumn(0) + 2 * view()->frameWidth() + 24));
        QComboBox::showPopup();
    }
};

QString AllText() {
    return Q(TrEdi("<all>"));
}

} // namespace

MsgFilterBar::MsgFilterBar(QWidget* parent)
    : QWidget(parent), caption_(new QToolButton), panel_(new QWidget), lblPartner_(new QLabel), lblTypes_(new QLabel),
      cbxFilterPartner_(new AutoWidthComboBox), cbxFilterTypes_(new AutoWidthComboBox) {
    caption_->setObjectName("filterCaption");
    caption_->setCheckable(true);
    caption_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    caption_->setArrowType(Qt::RightArrow);
    caption_->setAutoRaise(true);
    connect(caption_, &QToolButton::toggled, this, [this](bool open) { SetFilterVisible(open); });

    cbxFilterPartner_->setObjectName("cbxFilterPartner");
    cbxFilterTypes_->setObjectName("cbxFilterTypes");
    for (QComboBox* box : {cbxFilterPartner_, cbxFilterTypes_}) {
        box->setMinimumContentsLength(16);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->addItem(AllText());
    }
    lblPartner_->setBuddy(cbxFilterPartner_);
    lblTypes_->setBuddy(cbxFilterTypes_);
    connect(cbxFilterPartner_, &QComboBox::activated, this, [this](int index) { cbxFilterPartnerChange(index); });
    connect(cbxFilterTypes_, &QComboBox::activated, this, [this](int index) { cbxFilterTypesChange(index); });

    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(6, 0, 6, 4);
    row->addWidget(lblPartner_);
    row->addWidget(cbxFilterPartner_);
    row->addSpacing(12);
    row->addWidget(lblTypes_);
    row->addWidget(cbxFilterTypes_);
    row->addStretch();
    panel_->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption_, 0, Qt::AlignLeft);
    layout->addWidget(panel_);
    Retranslate();
}

MsgFilterBar::BoxLists& MsgFilterBar::ListsOf(TEDIViewMode box) {
    return lists_[static_cast<std::size_t>(box)];
}

void MsgFilterBar::InsertSorted(QComboBox& box, const QString& text) {
    int at = 1;
    while (at < box.count() && box.itemText(at).compare(text, Qt::CaseInsensitive) <= 0)
        ++at;
    box.insertItem(at, text);
}

void MsgFilterBar::AddToFilterList(const MsgSnapshot& entry, TEDIViewMode shown) {
    BoxLists& lists = ListsOf(entry.key.viewMode);
    const bool showing = entry.key.viewMode == shown;
    if (lists.partners.insert(entry.partnerID).second && showing) {
        const std::string name = Partners().KeyCodeToName(entry.partnerID);
        if (!name.empty())
            InsertSorted(*cbxFilterPartner_, Q(name));
    }
    const std::string type = ToUtf8(entry.info.type);
    if (lists.types.insert(type).second && showing)
        InsertSorted(*cbxFilterTypes_, Q(type));
}

void MsgFilterBar::SetFilterList(TEDIViewMode shown, bool resetSelection) {
    filling_ = true;
    if (shown == TEDIViewMode::evmDBase) {
        if (resetSelection) {
            for (QComboBox* box : {cbxFilterPartner_, cbxFilterTypes_}) {
                box->clear();
                box->addItem(AllText());
                box->setCurrentIndex(0);
            }
            ListsOf(shown) = {};
            filterType_.clear();
            filterPartner_.clear();
        }
        filling_ = false;
        return;
    }
    const BoxLists& lists = ListsOf(shown);
    std::vector<QString> names;
    for (const std::string& keyCode : lists.partners)
        if (std::string name = Partners().KeyCodeToName(keyCode); !name.empty())
            names.push_back(Q(name));
    std::ranges::sort(names, [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    cbxFilterPartner_->clear();
    cbxFilterPartner_->addItem(AllText());
    for (const QString& name : names)
        cbxFilterPartner_->addItem(name);
    if (resetSelection)
        filterPartner_.clear();
    const int partner =
        filterPartner_.empty() ? 0 : cbxFilterPartner_->findText(Q(Partners().KeyCodeToName(filterPartner_)));
    cbxFilterPartner_->setCurrentIndex(std::max(partner, 0));

    const QString previousType = cbxFilterTypes_->currentText();
    cbxFilterTypes_->clear();
    cbxFilterTypes_->addItem(AllText());
    for (const std::string& type : lists.types)
        cbxFilterTypes_->addItem(Q(type));
    if (resetSelection)
        filterType_.clear();
    const int type = resetSelection ? 0 : cbxFilterTypes_->findText(previousType);
    cbxFilterTypes_->setCurrentIndex(std::max(type, 0));
    filling_ = false;
}

void MsgFilterBar::ResetFilter() {
    filterType_.clear();
    cbxFilterTypes_->setCurrentIndex(0);
    UpdateFilterCaption();
}

void MsgFilterBar::UpdateFilterCaption() {
    std::string text = TrEdi("Filter:") + " ";
    bool any = false;
    if (!filterType_.empty()) {
        text += Format(TrEdi("Type: %s"), filterType_) + " ";
        any = true;
    }
    if (!filterPartner_.empty()) {
        text += Format(TrEdi("Partner: %s"), Partners().KeyCodeToName(filterPartner_, filterPartner_)) + " ";
        any = true;
    }
    if (!any)
        text += TrEdi("none");
    caption_->setText(Q(text));
}

void MsgFilterBar::Retranslate() {
    lblPartner_->setText(Q(TrEdi("Partner")));
    lblTypes_->setText(Q(TrEdi("Message type")));
    // The first item is ours; the others are partner names and type IDs, never translated.
    cbxFilterPartner_->setItemText(0, AllText());
    cbxFilterTypes_->setItemText(0, AllText());
    UpdateFilterCaption();
}

TEDIMsgFilter MsgFilterBar::PrepareEDIFilter(TEDIViewMode shown) const {
    return {.typ = filterType_, .partnerID = filterPartner_, .viewMode = shown};
}

bool MsgFilterBar::Accepts(const MsgSnapshot& entry, TEDIViewMode shown) const {
    return entry.key.viewMode == shown && (filterType_.empty() || ToUtf8(entry.info.type) == filterType_) &&
           (filterPartner_.empty() || entry.partnerID == filterPartner_);
}

bool MsgFilterBar::FilterVisible() const {
    return caption_->isChecked();
}

void MsgFilterBar::SetFilterVisible(bool visible) {
    caption_->setChecked(visible);
    caption_->setArrowType(visible ? Qt::DownArrow : Qt::RightArrow);
    panel_->setVisible(visible);
}

void MsgFilterBar::cbxFilterPartnerChange(int index) {
    if (filling_)
        return;
    filterPartner_ =
        index <= 0 ? std::string{} : Partners().NameToKeyCode(cbxFilterPartner_->itemText(index).toStdString());
    if (onFilterChanged)
        onFilterChanged();
}

void MsgFilterBar::cbxFilterTypesChange(int index) {
    if (filling_)
        return;
    filterType_ = index <= 0 ? std::string{} : cbxFilterTypes_->itemText(index).toStdString();
    if (onFilterChanged)
        onFilterChanged();
}

} // namespace qx5
