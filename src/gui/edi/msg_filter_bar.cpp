/*
 * Lets the user narrow a message list by partner, type and content, and keeps two states apart:
 * the filter in force, in four strings, and the content filter still being edited, in
 * `currentFilterValue_` and the edit. The user's choices in the boxes, the apply button and the
 * clear button change the strings and then call `Changed`, whose callback lets the page ask again
 * through `Accepts` and `PrepareEDIFilter`. `AddToFilterList` collects partners and types per view
 * mode in `lists_`, from which `SetFilterList` refills the boxes. Methods that take an empty
 * string as "no filter" rely on index 0 of both boxes being "<all>".
 */
#include "gui/edi/msg_filter_bar.h"

#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "edi/messages/message_type_list.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/model/model_params.h"
#include "foundation/text.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// A drop-down list whose list is as wide as its widest item, however narrow the box itself is.
class AutoWidthComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override {
        // At least the box's own width; otherwise the widest item of column 0 plus both frame
        // edges and 24 pixels. It is set before the base class opens the list, so that it applies
        // to this opening already.
        view()->setMinimumWidth(std::max(width(), view()->sizeHintForColumn(0) + 2 * view()->frameWidth() + 24));
        QComboBox::showPopup();
    }
};

QString AllText() {
    return Q(TrEdi("<all>"));
}

/// The type under which the recent filters of no chosen type are kept; never translated.
constexpr std::string_view kAllTypes = "<all>";

/// A field's name as the search-mode button shows it: a long one by its end.
std::string FieldCaption(const std::string& fieldName) {
    // Up to 20 characters the name stays whole; a longer one keeps its last 15. Both cases end at
    // 21 at the most: 20 + "=", or 5 for "[...]" + 15 + "=".
    if (fieldName.size() <= 20)
        return fieldName + "=";
    return "[...]" + fieldName.substr(fieldName.size() - 15) + "=";
}

} // namespace

// Only the two menus get their parent here. The other widgets start without one and are taken over
// by `panel_` or the bar when the layouts below are attached, so a widget added to no layout would
// have no owner.
MsgFilterBar::MsgFilterBar(QWidget* parent)
    : QWidget(parent), caption_(new QToolButton), panel_(new QWidget), lblPartner_(new QLabel), lblTypes_(new QLabel),
      lblContent_(new QLabel), cbxFilterPartner_(new AutoWidthComboBox), cbxFilterTypes_(new AutoWidthComboBox),
      btnSearchMode_(new QToolButton), edtFilterFieldValue_(new QLineEdit), sbtnDoFilter_(new QToolButton),
      sbtnClearFilter_(new QToolButton), popupSearchMode_(new QMenu(this)), popupFilterValues_(new QMenu(this)) {
    caption_->setObjectName("filterCaption");
    caption_->setCheckable(true);
    caption_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    caption_->setArrowType(Qt::RightArrow);
    caption_->setAutoRaise(true);
    // A click on the caption and a call of `SetFilterVisible` end in the same method, so arrow,
    // check mark and panel stay in step.
    connect(caption_, &QToolButton::toggled, this, [this](bool open) { SetFilterVisible(open); });

    cbxFilterPartner_->setObjectName("cbxFilterPartner");
    cbxFilterTypes_->setObjectName("cbxFilterTypes");
    for (QComboBox* box : {cbxFilterPartner_, cbxFilterTypes_}) {
        box->setMinimumContentsLength(12);
        // The box keeps the width of its minimum contents length and does not grow with long
        // names; the opened list makes up for that with its own width.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->addItem(AllText());
    }
    // Room for a type's name, such as "EDIFACT DELFOR 96A".
    cbxFilterTypes_->setMinimumContentsLength(18);
    lblPartner_->setBuddy(cbxFilterPartner_);
    lblTypes_->setBuddy(cbxFilterTypes_);
    lblContent_->setBuddy(edtFilterFieldValue_);
    // `activated` comes from the user's choice only, not from `setCurrentIndex`. Code that sets an
    // index must therefore update the filter strings itself, as `ResetFilter` does.
    connect(cbxFilterPartner_, &QComboBox::activated, this, [this](int index) { cbxFilterPartnerChange(index); });
    connect(cbxFilterTypes_, &QComboBox::activated, this, [this](int index) { cbxFilterTypesChange(index); });

    edtFilterFieldValue_->setObjectName("edtFilterFieldValue");
    edtFilterFieldValue_->installEventFilter(this);
    recentButton_ =
        edtFilterFieldValue_->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    recentButton_->setObjectName("btnRecentFilters");
    recentButton_->setEnabled(false);
    connect(recentButton_, &QAction::triggered, this, [this] {
        if (filterValues_.empty())
            return;
        // The menu is built anew at each opening, so the indexes its actions hold fit the present
        // `filterValues_`.
        UpdateFilterPopupMenu();
        const QPoint corner = edtFilterFieldValue_->mapToGlobal(edtFilterFieldValue_->rect().bottomRight());
        // The menu's right edge meets the edit's right edge: with the corner at x 500 and a menu
        // 180 wide it opens at x 320.
        popupFilterValues_->popup({corner.x() - popupFilterValues_->sizeHint().width(), corner.y()});
    });
    btnSearchMode_->setObjectName("btnSearchMode");
    btnSearchMode_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(btnSearchMode_, &QToolButton::clicked, this, [this] { BtnContentFilterClick(); });
    plainTextSearch_ = popupSearchMode_->addAction(QString{}, this, [this] { Plaintextsearch1Click(); });
    searchFieldContent_ = popupSearchMode_->addAction(QString{}, this, [this] { Searchfieldcontent1Click(); });
    sbtnDoFilter_->setObjectName("sbtnDoFilter");
    sbtnDoFilter_->setIcon(Icon(Ico::filter));
    sbtnDoFilter_->setAutoRaise(true);
    connect(sbtnDoFilter_, &QToolButton::clicked, this, [this] { sbtnDoFilterClick(); });
    sbtnClearFilter_->setObjectName("sbtnClearFilter");
    sbtnClearFilter_->setIcon(Icon(Ico::remove));
    sbtnClearFilter_->setAutoRaise(true);
    sbtnClearFilter_->setEnabled(false);
    connect(sbtnClearFilter_, &QToolButton::clicked, this, [this] { sbtnClearFilterClick(); });
    // A default that opens the dialog; a caller may replace it after construction.
    selectField = [this](TDataMessage& message) { return TEDIFieldSelectDlg::Execute(this, message); };

    auto* content = new QHBoxLayout;
    content->setSpacing(2);
    content->addWidget(btnSearchMode_);
    content->addWidget(edtFilterFieldValue_, 1);
    content->addWidget(sbtnDoFilter_);
    content->addWidget(sbtnClearFilter_);
    auto* grid = new QGridLayout(panel_);
    grid->setContentsMargins(6, 0, 6, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->addWidget(lblPartner_, 0, 0);
    grid->addWidget(lblTypes_, 0, 1);
    grid->addWidget(lblContent_, 0, 2);
    grid->addWidget(cbxFilterPartner_, 1, 0);
    grid->addWidget(cbxFilterTypes_, 1, 1);
    grid->addLayout(content, 1, 2);
    grid->setColumnStretch(2, 1);
    panel_->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption_, 0, Qt::AlignLeft);
    layout->addWidget(panel_);
    // These two calls come last because they use the edit, the search-mode button, both menu
    // actions and item 0 of each box, which must all exist by then.
    SetCurrentFilterValueItem(nullptr);
    Retranslate();
}

// The enumerator's number is the index, so a mode passed here must lie within the three slots of
// `lists_`.
MsgFilterBar::BoxLists& MsgFilterBar::ListsOf(TEDIViewMode box) {
    return lists_[static_cast<std::size_t>(box)];
}

// Starts at 1 to leave "<all>" on top, and expects the rest to be sorted without regard to case.
// With "<all>", "Adam", "Carl" in the box, "bert" passes "Adam", stops at "Carl" and goes in at 2.
// An equal text goes behind the one already there.
void MsgFilterBar::InsertSorted(QComboBox& box, const QString& text, const QVariant& data) {
    int at = 1;
    while (at < box.count() && box.itemText(at).compare(text, Qt::CaseInsensitive) <= 0)
        ++at;
    box.insertItem(at, text, data);
}

// Notes the entry under its own view mode even when another one is shown; the boxes change only
// for the mode shown. The `second` of `insert` is true just for the first occurrence, which keeps
// duplicates out of the boxes.
void MsgFilterBar::AddToFilterList(const MsgSnapshot& entry, TEDIViewMode shown) {
    BoxLists& lists = ListsOf(entry.key.viewMode);
    const bool showing = entry.key.viewMode == shown;
    if (lists.partners.insert(entry.partnerID).second && showing) {
        const std::string name = Partners().KeyCodeToName(entry.partnerID);
        // A partner without a name stays in the set but gets no item. Later entries do not try
        // again, since its key code is known by then; a refill by `SetFilterList` looks the name
        // up anew.
        if (!name.empty())
            InsertSorted(*cbxFilterPartner_, Q(name));
    }
    const std::string type = ToUtf8(entry.info.type);
    // The text is the name shown, the item's data is the type's key. Filter and selection go by
    // the data.
    if (lists.types.insert(type).second && showing)
        InsertSorted(*cbxFilterTypes_, Q(MsgTypList().TypeToShownName(type)), Q(type));
}

void MsgFilterBar::SetFilterList(TEDIViewMode shown, bool resetSelection) {
    // Both change handlers return at once while this is set, so each way out of the method must
    // reset it.
    filling_ = true;
    // The archive's boxes are not refilled from `lists_`: they are either emptied here or, without
    // `resetSelection`, left as they are.
    if (shown == TEDIViewMode::evmDBase) {
        if (resetSelection) {
            for (QComboBox* box : {cbxFilterPartner_, cbxFilterTypes_}) {
                box->clear();
                box->addItem(AllText());
                box->setCurrentIndex(0);
            }
            // The sets must be emptied along with the boxes. Otherwise `AddToFilterList` would
            // take a partner or type as known and never put it back into its emptied box.
            ListsOf(shown) = {};
            filterType_.clear();
            filterField_.clear();
            filterValue_.clear();
            filterPartner_.clear();
            SetCurrentFilterValueItem(nullptr);
        }
        filling_ = false;
        return;
    }
    const BoxLists& lists = ListsOf(shown);
    std::vector<QString> names;
    for (const std::string& keyCode : lists.partners)
        if (std::string name = Partners().KeyCodeToName(keyCode); !name.empty())
            names.push_back(Q(name));
    // The set is ordered by key code, not by name. This is the order `InsertSorted` relies on when
    // entries arrive later.
    std::ranges::sort(names, [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    cbxFilterPartner_->clear();
    cbxFilterPartner_->addItem(AllText());
    for (const QString& name : names)
        cbxFilterPartner_->addItem(name);
    if (resetSelection)
        filterPartner_.clear();
    // The chosen partner is found again by its name, as these items carry no data. `findText`
    // gives -1 for a name not listed, which `std::max` below turns into 0, "<all>".
    const int partner =
        filterPartner_.empty() ? 0 : cbxFilterPartner_->findText(Q(Partners().KeyCodeToName(filterPartner_)));
    cbxFilterPartner_->setCurrentIndex(std::max(partner, 0));

    // Must be read before `clear` drops the items. "<all>" has no data and gives an invalid
    // QVariant, which leads to index 0 below.
    const QVariant previousType = cbxFilterTypes_->currentData();
    cbxFilterTypes_->clear();
    cbxFilterTypes_->addItem(AllText());
    // The set is ordered by the type's key, so each type is put in its place by the name shown.
    for (const std::string& type : lists.types)
        InsertSorted(*cbxFilterTypes_, Q(MsgTypList().TypeToShownName(type)), Q(type));
    if (resetSelection)
        filterType_.clear();
    const int type = resetSelection || !previousType.isValid() ? 0 : cbxFilterTypes_->findData(previousType);
    cbxFilterTypes_->setCurrentIndex(std::max(type, 0));
    filling_ = false;
}

// Leaves the partner alone and does not call `Changed`; the caller has to see to the rows.
void MsgFilterBar::ResetFilter() {
    filterType_.clear();
    filterField_.clear();
    filterValue_.clear();
    // The index must be 0 before the recent filters are loaded, because `FilterListType` looks at
    // the box first.
    cbxFilterTypes_->setCurrentIndex(0);
    // The recent filters go with the type: those of another type must not be stored as those of all types.
    UpdateFilterFieldValueCbx();
    UpdateFilterCaption();
}

// The edit and `currentFilterValue_` keep their contents, so the user can apply the same filter
// again. `Changed` is not called.
void MsgFilterBar::DropContentFilter() {
    filterField_.clear();
    filterValue_.clear();
    UpdateFilterCaption();
}

// Describes the filter in force, not what is being typed. With only the text ABC applied, the
// untranslated caption reads: Filter: Text: "ABC".
void MsgFilterBar::UpdateFilterCaption() {
    std::string text = TrEdi("Filter:") + " ";
    bool any = false;
    if (!filterType_.empty()) {
        text += Format(TrEdi("Type: %s"), MsgTypList().TypeToShownName(filterType_)) + " ";
        any = true;
    }
    if (!filterPartner_.empty()) {
        text += Format(TrEdi("Partner: %s"), Partners().KeyCodeToName(filterPartner_, filterPartner_)) + " ";
        any = true;
    }
    if (!filterField_.empty()) {
        text += Format(TrEdi("Field: \"%s\" / Value: \"%s\""), filterField_, filterValue_) + " ";
        any = true;
    } else if (!filterValue_.empty()) {
        text += Format(TrEdi("Text: \"%s\""), filterValue_) + " ";
        any = true;
    }
    if (!any)
        text += TrEdi("none");
    caption_->setText(Q(text));
    // The clear button removes content filters only, so a chosen type or partner does not enable
    // it.
    sbtnClearFilter_->setEnabled(!filterField_.empty() || !filterValue_.empty());
}

void MsgFilterBar::Retranslate() {
    lblPartner_->setText(Q(TrEdi("Partner")));
    lblTypes_->setText(Q(TrEdi("Message type")));
    lblContent_->setText(Q(TrEdi("Content filter")));
    sbtnDoFilter_->setToolTip(Q(TrEdi("Apply content filter")));
    sbtnClearFilter_->setToolTip(Q(TrEdi("Clear content filter")));
    plainTextSearch_->setText(Q(TrEdi("Text search")));
    searchFieldContent_->setText(Q(TrEdi("Search for field content")));
    // With a field chosen, the button shows that field's name, which must not be overwritten.
    if (currentFilterValue_.FieldName.empty())
        btnSearchMode_->setText(Q(TrEdi("Text search")));
    // The first item is ours; the others are partner names and type IDs, never translated.
    cbxFilterPartner_->setItemText(0, AllText());
    cbxFilterTypes_->setItemText(0, AllText());
    UpdateFilterCaption();
}

// The value goes into `fullText` for both kinds of search; `filterField` is empty for a plain text
// search.
TEDIMsgFilter MsgFilterBar::PrepareEDIFilter(TEDIViewMode shown) const {
    return {.typ = filterType_,
            .partnerID = filterPartner_,
            .fullText = filterValue_,
            .filterField = filterField_,
            .viewMode = shown};
}

// An empty type or partner lets everything pass: with no type and partner "P1", each entry of "P1"
// in the shown mode is accepted, whatever its type.
bool MsgFilterBar::Accepts(const MsgSnapshot& entry, TEDIViewMode shown) const {
    return entry.key.viewMode == shown && (filterType_.empty() || ToUtf8(entry.info.type) == filterType_) &&
           (filterPartner_.empty() || entry.partnerID == filterPartner_);
}

bool MsgFilterBar::FilterVisible() const {
    return caption_->isChecked();
}

void MsgFilterBar::SetFilterVisible(bool visible) {
    // `setChecked` emits `toggled` only on a change, so the call back into this method through the
    // connection ends after one round.
    caption_->setChecked(visible);
    caption_->setArrowType(visible ? Qt::DownArrow : Qt::RightArrow);
    panel_->setVisible(visible);
}

void MsgFilterBar::Changed() {
    if (onFilterChanged)
        onFilterChanged();
}

void MsgFilterBar::cbxFilterPartnerChange(int index) {
    if (filling_)
        return;
    // The items hold only the name, so it is translated back into the key code by which entries
    // are compared. The content filter stays in force, unlike on a change of type.
    filterPartner_ =
        index <= 0 ? std::string{} : Partners().NameToKeyCode(cbxFilterPartner_->itemText(index).toStdString());
    Changed();
}

void MsgFilterBar::cbxFilterTypesChange(int index) {
    if (filling_)
        return;
    // A field is chosen from the structure of one type, so the content filter does not outlive a
    // change of type.
    filterField_.clear();
    filterValue_.clear();
    // The list names the types; the filter and the recent filters go by the type's key.
    filterType_ = index <= 0 ? std::string{} : cbxFilterTypes_->itemData(index).toString().toStdString();
    // Needs the new `filterType_`, since the recent filters are loaded under it.
    UpdateFilterFieldValueCbx();
    Changed();
}

std::string MsgFilterBar::FilterListType() const {
    return cbxFilterTypes_->currentIndex() <= 0 ? std::string(kAllTypes) : filterType_;
}

// Replaces the list in memory without saving it; `sbtnDoFilterClick` has stored it at each change.
void MsgFilterBar::UpdateFilterFieldValueCbx() {
    filterValues_ = LoadFilterList(FilterListType());
    recentButton_->setEnabled(!filterValues_.empty());
    SetCurrentFilterValueItem(nullptr);
}

// Sets only what is being edited: the edit, the button's caption and its tool tip. The filter in
// force changes when `sbtnDoFilterClick` copies the item over. Null means an empty text search.
void MsgFilterBar::SetCurrentFilterValueItem(const TFilterValueItem* item) {
    if (!item) {
        currentFilterValue_ = {};
        edtFilterFieldValue_->clear();
        btnSearchMode_->setText(Q(TrEdi("Text search")));
        btnSearchMode_->setToolTip({});
        return;
    }
    currentFilterValue_ = *item;
    edtFilterFieldValue_->setText(Q(item->SearchValue));
    if (item->FieldName.empty()) {
        btnSearchMode_->setText(Q(TrEdi("Text search")));
        btnSearchMode_->setToolTip({});
        return;
    }
    btnSearchMode_->setText(Q(FieldCaption(item->FieldName)));
    btnSearchMode_->setToolTip(Q(item->LongName.empty()
                                     ? Format(TrEdi("Internal field name: %s"), item->FieldName)
                                     : Format(TrEdi("Field name: %s"), item->LongName) + "\n" +
                                           Format(TrEdi("Internal field name: %s"), item->FieldName)));
}

void MsgFilterBar::BtnContentFilterClick() {
    // A field can only be picked from a type's structure, so without a type the menu does not open
    // at all.
    if (cbxFilterTypes_->currentIndex() <= 0) {
        MyWin().ShowMessage(TrEdi("To filter by field content please first select a message type filter."));
        return;
    }
    popupSearchMode_->popup(edtFilterFieldValue_->mapToGlobal(edtFilterFieldValue_->rect().bottomLeft()));
}

void MsgFilterBar::Plaintextsearch1Click() {
    TFilterValueItem item = currentFilterValue_;
    item.FieldName.clear();
    item.LongName.clear();
    // The typed text must be taken over first, because `SetCurrentFilterValueItem` overwrites the
    // edit with the item's value.
    item.SearchValue = edtFilterFieldValue_->text().toStdString();
    SetCurrentFilterValueItem(&item);
}

// Without a type, an instance for it or its structure file nothing happens, and a dialog left
// without a choice changes nothing either. A chosen field is only prepared; rows are filtered once
// it is applied.
void MsgFilterBar::Searchfieldcontent1Click() {
    if (filterType_.empty() || !MsgTypList().CreateInstance(filterType_))
        return;
    const Path structure = StructurePath(PrefMsgStructFile(filterType_));
    if (!FileExists(structure))
        return;
    TDataMessage message = CreateDataMsg(structure, ReadingParams(false));
    if (const std::optional<TFieldName> field = selectField(message)) {
        TFilterValueItem item = currentFilterValue_;
        item.FieldName = field->FieldName;
        item.LongName = field->LongName;
        item.SearchValue = edtFilterFieldValue_->text().toStdString();
        SetCurrentFilterValueItem(&item);
        edtFilterFieldValue_->setFocus();
    }
}

void MsgFilterBar::sbtnDoFilterClick() {
    // Blanks at the ends do not count: "  4711 " is applied as "4711", and blanks alone lift the
    // content filter like an empty edit.
    const std::string text(Trim(edtFilterFieldValue_->text().toStdString()));
    if (!text.empty()) {
        currentFilterValue_.SearchValue = text;
        // The item is recorded with its field, so a recent filter later brings back the search
        // mode too. The list is saved under the type chosen now.
        AddToRecentFilters(filterValues_, currentFilterValue_);
        filterField_ = currentFilterValue_.FieldName;
        filterValue_ = currentFilterValue_.SearchValue;
        SaveFilterList(FilterListType(), filterValues_);
        recentButton_->setEnabled(!filterValues_.empty());
    } else {
        filterField_.clear();
        filterValue_.clear();
    }
    // Reported even if the filter is the same as before, so Enter can be used to run it again.
    Changed();
}

void MsgFilterBar::sbtnClearFilterClick() {
    filterField_.clear();
    filterValue_.clear();
    // Also puts the search mode back to plain text; type and partner stay.
    SetCurrentFilterValueItem(nullptr);
    Changed();
}

std::vector<std::string> MsgFilterBar::RecentFilterCaptions() const {
    std::vector<std::string> captions;
    // One caption for each filter, in the same order, as the menu passes the position back as
    // index. Field "A" with value "4711" gives "A = 4711"; a text search gives the text alone.
    for (const TFilterValueItem& item : filterValues_)
        captions.push_back(item.FieldName.empty() ? item.SearchValue : item.FieldName + " = " + item.SearchValue);
    return captions;
}

void MsgFilterBar::UpdateFilterPopupMenu() {
    popupFilterValues_->clear();
    const std::vector<std::string> captions = RecentFilterCaptions();
    // `index` is captured by value, as the loop variable is gone when the action is triggered.
    for (std::size_t index = 0; index < captions.size(); ++index)
        popupFilterValues_->addAction(Q(captions[index]), this, [this, index] { PopupFilterItemClicked(index); });
}

void MsgFilterBar::PopupFilterItemClicked(std::size_t index) {
    if (index < filterValues_.size()) {
        // Works on a copy, so the item shown does not depend on the list staying unchanged.
        const TFilterValueItem chosen = filterValues_[index];
        SetCurrentFilterValueItem(&chosen);
    }
}

// Returning true consumes Enter and Escape, so neither the edit nor a window around it acts on
// them as well. Other keys and events take their usual way through the base class.
bool MsgFilterBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtFilterFieldValue_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sbtnDoFilterClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            sbtnClearFilterClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qx5
