#pragma once

#include "common/partners/partner_info.h"
#include "gui/partners/partner_manager_rules.h"
#include "gui/widgets/tree_list_view.h"

#include <set>
#include <string>
#include <string_view>

namespace qx5 {

class TPartnerDB;

/// What a partner row of the partner page carries: the partner's summary.
struct ManagedPartnerRow final : RowData {
    explicit ManagedPartnerRow(TPartnerInfo partner) : info(std::move(partner)) {}
    TPartnerInfo info;
};

/// What an SSID group's row carries.
struct ManagedGroupRow final : RowData {
    explicit ManagedGroupRow(std::string groupKey) : key(std::move(groupKey)) {}
    std::string key;
};

/// The list of the partner page: every partner of every table in one tree, the SSID groups as branches and the
/// disabled partners under a header of their own. It keeps every branch in the order of the sort column, the
/// disabled header last, and hides a group whose members are all disabled.
class PartnerTree {
public:
    PartnerTree();

    TreeListModel& Model() { return model_; }
    TreeListView& View() { return *view_; }

    /// Once, before the first `Fill`.
    void Init();
    /// Reads every partner and group again, keeping the selection.
    void Fill();
    void Retranslate();

    /// Shows the partner's record in its row, and moves the row under its group or the disabled header.
    void Update(TreeRow& row, const TPartnerDB& partner, bool select);
    /// A row for a partner just made, selected.
    void AddPartner(const TPartnerDB& partner, const std::string& caption);
    /// A row for a group just made, selected.
    void AddGroup(const std::string& groupKey, const std::string& name);
    void RenameGroup(TreeRow& row, const std::string& name);
    void RemoveGroup(std::string_view groupKey);
    /// Removes the row, and selects the next one, else the previous one (its last open descendant), else its parent.
    void RemoveRow(TreeRow& row);
    /// Shows or hides the group as its members say.
    void HideInactiveGroups(std::string_view groupKey);
    /// Sorts by the column: again on the same column turns the order round.
    void SortByColumn(int column);

    TreeRow* FindGroup(std::string_view groupKey) const;
    TreeRow* FindPartner(std::string_view keyCode) const;
    TreeRow* SelectedRow() const;
    void Select(const TreeRow& row);
    /// Selects the partner's or group's row.
    void SelectKey(const std::string& key);
    std::string SelectedKey() const;
    bool IsDisabledHeader(const TreeRow& row) const;

private:
    static std::string KeyOf(const TreeRow& row);
    /// The order of the list and of every branch: by the sort column, the disabled header last.
    std::function<bool(const TreeRow&, const TreeRow&)> ListOrder() const;
    RowRef GroupRow(const std::string& groupKey, const std::string& name);
    void ApplyHidden();
    void UpdateDisabledGroupCaption(bool sort);

    TreeListModel model_;
    TreeListView* view_;
    PartnerManagerRules rules_;
    WeakRow disabledGroup_;
    std::set<std::string> hiddenGroups_;
    bool filling_ = false;
};

} // namespace qx5
