#pragma once

#include "ediprocessing/msg_filter.h"
#include "gui/edi/msg_snapshot.h"

#include <QWidget>
#include <array>
#include <functional>
#include <set>

class QComboBox;
class QLabel;
class QToolButton;

namespace qx5 {

/// The filter bar above the message lists: it narrows the rows of the inbox, outbox or archive to a partner and a
/// message type. The partner and type lists hold what each box has shown since it was opened; they only grow. The
/// bar decides nothing by itself: the page asks `Accepts` for every row when the bar reports a change.
class MsgFilterBar final : public QWidget {
public:
    explicit MsgFilterBar(QWidget* parent = nullptr);

    /// Notes the partner and type of an entry whose rows were added; `shown` is the box the page shows.
    void AddToFilterList(const MsgSnapshot& entry, TEDIViewMode shown);
    /// Fills both lists for the box shown. With `resetSelection` the choice goes back to "<all>"; the archive's
    /// lists start afresh then, as another archive or month is read.
    void SetFilterList(TEDIViewMode shown, bool resetSelection);
    /// A node of the tree was chosen: type and content go; the partner goes with the view change that follows.
    void ResetFilter();
    void UpdateFilterCaption();
    void Retranslate();

    TEDIMsgFilter PrepareEDIFilter(TEDIViewMode shown) const;
    /// Whether the row of an entry passes: its box, type and partner. Compares the entry's own fields only.
    bool Accepts(const MsgSnapshot& entry, TEDIViewMode shown) const;

    /// Whether the operator opened the bar.
    bool FilterVisible() const;
    void SetFilterVisible(bool visible);

    /// The operator chose another partner or type.
    std::function<void()> onFilterChanged;

    QComboBox& FilterPartnerBox() { return *cbxFilterPartner_; }
    QComboBox& FilterTypesBox() { return *cbxFilterTypes_; }
    QToolButton& Caption() { return *caption_; }
    const std::string& FilterType() const { return filterType_; }
    const std::string& FilterPartner() const { return filterPartner_; }

private:
    struct BoxLists {
        std::set<std::string> partners; ///< key codes
        std::set<std::string> types;
    };
    BoxLists& ListsOf(TEDIViewMode box);
    static void InsertSorted(QComboBox& box, const QString& text);
    void cbxFilterPartnerChange(int index);
    void cbxFilterTypesChange(int index);

    std::string filterType_;
    std::string filterPartner_;
    std::array<BoxLists, 3> lists_; ///< inbox, outbox, archive
    bool filling_ = false;

    QToolButton* caption_;
    QWidget* panel_;
    QLabel* lblPartner_;
    QLabel* lblTypes_;
    QComboBox* cbxFilterPartner_;
    QComboBox* cbxFilterTypes_;
};

} // namespace qx5
