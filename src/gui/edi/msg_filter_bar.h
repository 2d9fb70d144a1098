#pragma once

#include "ediprocessing/msg_filter.h"
#include "gui/edi/field_select_dialog.h"
#include "gui/edi/filter_values.h"
#include "gui/edi/msg_snapshot.h"

#include <QVariant>
#include <QWidget>
#include <array>
#include <functional>
#include <set>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace qx5 {

class TDataMessage;

/// The filter bar above the message lists: it narrows the rows of the inbox, outbox or archive to a partner, a
/// message type and a content, a text anywhere in the message or in one field of its structure. The partner and type
/// lists hold what each box has shown since it was opened; they only grow. The last ten content filters of each type
/// are kept for the user. The bar decides nothing by itself: the page asks for every row when the bar reports a change.
class MsgFilterBar final : public QWidget {
public:
    explicit MsgFilterBar(QWidget* parent = nullptr);

    /// Notes the partner and type of an entry whose rows were added; `shown` is the box the page shows.
    void AddToFilterList(const MsgSnapshot& entry, TEDIViewMode shown);
    /// Fills both lists for the box shown. With `resetSelection` the choice goes back to "<all>"; the archive's
    /// lists start afresh then, as another archive or month is read, and its content filter goes.
    void SetFilterList(TEDIViewMode shown, bool resetSelection);
    /// A node of the tree was chosen: type and content go; the partner goes with the view change that follows.
    void ResetFilter();
    void UpdateFilterCaption();
    void Retranslate();

    TEDIMsgFilter PrepareEDIFilter(TEDIViewMode shown) const;
    /// Whether the row of an entry passes the box, type and partner. Compares the entry's own fields only: the
    /// content, when a content filter is on, is for `MessageContentMatches`.
    bool Accepts(const MsgSnapshot& entry, TEDIViewMode shown) const;
    /// Whether rows must also hold a content.
    bool HasContentFilter() const { return !filterValue_.empty(); }
    /// The content filter did not come into force (its search was cancelled): only partner and type narrow the rows.
    void DropContentFilter();

    /// Whether the operator opened the bar.
    bool FilterVisible() const;
    void SetFilterVisible(bool visible);

    /// The operator changed the partner, type or content filter.
    std::function<void()> onFilterChanged;
    /// Asks for a field of the message's structure; tests answer it themselves.
    std::function<std::optional<TFieldName>(TDataMessage& message)> selectField;

    QComboBox& FilterPartnerBox() { return *cbxFilterPartner_; }
    QComboBox& FilterTypesBox() { return *cbxFilterTypes_; }
    QLineEdit& FilterFieldValue() { return *edtFilterFieldValue_; }
    QToolButton& SearchModeButton() { return *btnSearchMode_; }
    QToolButton& ClearFilterButton() { return *sbtnClearFilter_; }
    QToolButton& Caption() { return *caption_; }
    const std::string& FilterValue() const { return filterValue_; }
    const TFilterValueItem& CurrentFilterValue() const { return currentFilterValue_; }
    const std::vector<TFilterValueItem>& FilterValues() const { return filterValues_; }

    /// The search-mode button: the information, or the menu of "Text search" and "Search for field content".
    void BtnContentFilterClick();
    void Plaintextsearch1Click();
    void Searchfieldcontent1Click();
    /// The apply button, also Enter in the edit.
    void sbtnDoFilterClick();
    /// The clear button, also Escape in the edit.
    void sbtnClearFilterClick();
    /// The recent filters as the menu of the edit's button offers them.
    std::vector<std::string> RecentFilterCaptions() const;
    /// A recent filter was chosen from the menu: it shows in the edit, to be applied.
    void PopupFilterItemClicked(std::size_t index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BoxLists {
        std::set<std::string> partners; ///< key codes
        std::set<std::string> types;
    };
    BoxLists& ListsOf(TEDIViewMode box);
    static void InsertSorted(QComboBox& box, const QString& text, const QVariant& data = {});
    void cbxFilterPartnerChange(int index);
    void cbxFilterTypesChange(int index);
    /// The type under which the recent filters are kept: the chosen one, or "<all>".
    std::string FilterListType() const;
    /// Loads the recent filters of the chosen type and clears the content filter being edited.
    void UpdateFilterFieldValueCbx();
    void SetCurrentFilterValueItem(const TFilterValueItem* item);
    void UpdateFilterPopupMenu();
    void Changed();

    std::string filterType_;
    std::string filterPartner_;
    std::string filterField_;
    std::string filterValue_;
    TFilterValueItem currentFilterValue_;
    std::vector<TFilterValueItem> filterValues_;
    std::array<BoxLists, 3> lists_; ///< inbox, outbox, archive
    bool filling_ = false;

    QToolButton* caption_;
    QWidget* panel_;
    QLabel* lblPartner_;
    QLabel* lblTypes_;
    QLabel* lblContent_;
    QComboBox* cbxFilterPartner_;
    QComboBox* cbxFilterTypes_;
    QToolButton* btnSearchMode_;
    QLineEdit* edtFilterFieldValue_;
    QAction* recentButton_;
    QToolButton* sbtnDoFilter_;
    QToolButton* sbtnClearFilter_;
    QMenu* popupSearchMode_;
    QAction* plainTextSearch_;
    QAction* searchFieldContent_;
    QMenu* popupFilterValues_;
};

} // namespace qx5
