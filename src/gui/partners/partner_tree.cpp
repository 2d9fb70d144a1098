#include "gui/partners/partner_tree.h"

#include "common/partners/partners.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QApplication>
#include <QHeaderView>

namespace qx5 {
namespace {

/// What a disabled partner's texts are drawn in.
QColor DisabledTextColour() {
    return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

} // namespace

PartnerTree::PartnerTree() : view_(new TreeListView(model_)) {
    model_.SetFirstHeader(Tr("Partner"));
    model_.SetHeaders({Tr("Type"), Tr("Features")});
    view_->setRootIsDecorated(false);
    QHeaderView& header = *view_->header();
    header.setSectionResizeMode(0, QHeaderView::Stretch);
    header.resizeSection(1, 100);
    header.resizeSection(2, 100);
    header.setStretchLastSection(false);
    header.setSectionsClickable(true);
    header.setSortIndicatorShown(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
}

void PartnerTree::Init() {
    model_.SetOrder(model_.Root(), ListOrder());
    view_->header()->setSortIndicator(0, Qt::AscendingOrder);
}

void PartnerTree::Retranslate() {
    model_.SetFirstHeader(Tr("Partner"));
    model_.SetHeaders({Tr("Type"), Tr("Features")});
    UpdateDisabledGroupCaption(false);
}

bool PartnerTree::IsDisabledHeader(const TreeRow& row) const {
    const RowRef header = disabledGroup_.lock();
    return header && header.get() == &row;
}

std::function<bool(const TreeRow&, const TreeRow&)> PartnerTree::ListOrder() const {
    return [this](const TreeRow& a, const TreeRow& b) {
        // The disabled header stands last whichever way the list is sorted.
        if (IsDisabledHeader(a) || IsDisabledHeader(b))
            return IsDisabledHeader(b) && !IsDisabledHeader(a);
        const int column = rules_.SortColumn();
        const auto text = [&](const TreeRow& row) {
            return column == 0 ? row.Content().caption : row.Content().texts[static_cast<std::size_t>(column - 1)];
        };
        return rules_.Before(text(a), text(b));
    };
}

TreeRow* PartnerTree::FindGroup(std::string_view groupKey) const {
    for (const RowRef& row : const_cast<TreeListModel&>(model_).Root().Children())
        if (const ManagedGroupRow* group = row->Data<ManagedGroupRow>(); group && group->key == groupKey)
            return row.get();
    return nullptr;
}

TreeRow* PartnerTree::FindPartner(std::string_view keyCode) const {
    const std::function<TreeRow*(const TreeRow&)> walk = [&](const TreeRow& parent) -> TreeRow* {
        for (const RowRef& row : parent.Children()) {
            if (const ManagedPartnerRow* partner = row->Data<ManagedPartnerRow>();
                partner && partner->info.keyCode == keyCode)
                return row.get();
            if (TreeRow* found = walk(*row))
                return found;
        }
        return nullptr;
    };
    return walk(const_cast<TreeListModel&>(model_).Root());
}

RowRef PartnerTree::GroupRow(const std::string& groupKey, const std::string& name) {
    RowRef group = model_.Add(
        model_.Root(), {.caption = name, .image = Ico::partners, .data = std::make_shared<ManagedGroupRow>(groupKey)});
    model_.SetOrder(*group, ListOrder());
    model_.SetExpanded(*group, true);
    return group;
}

void PartnerTree::Fill() {
    const std::string selected = SelectedKey();
    model_.BeginUpdate();
    model_.SetSortingBlocked(true);
    model_.RemoveChildren(model_.Root());
    disabledGroup_.reset();
    hiddenGroups_.clear();
    const std::vector<std::string> keys = Partners().GetGroupKeys();
    for (const std::string& key : keys)
        GroupRow(key, Partners().KeyCodeToName(key));
    filling_ = true;
    Partners().ForEachPartnerRecord([&](const TPartnerDB& record) {
        RowRef row = model_.Add(model_.Root(), {.caption = record.GetName()});
        Update(*row, record, false);
    });
    filling_ = false;
    UpdateDisabledGroupCaption(false);
    for (const std::string& key : keys)
        HideInactiveGroups(key);
    model_.SetSortingBlocked(false);
    model_.SortAll();
    model_.EndUpdate();
    view_->expandAll();
    ApplyHidden();
    if (!selected.empty())
        SelectKey(selected);
}

void PartnerTree::Update(TreeRow& row, const TPartnerDB& partner, bool select) {
    const TPartnerInfo info = partner.GetPartnerInfo();
    model_.Update(row, [&](RowContent& content) {
        content.caption = PartnerManagerRules::Caption(partner);
        content.texts = {PartnerTypeToString(info.typ), PartnerFeaturesToString(info.features)};
        content.image = Ico::partner;
        content.data = std::make_shared<ManagedPartnerRow>(info);
        content.text = {};
        content.foreground = info.enabled ? std::nullopt : std::optional(DisabledTextColour());
    });
    TreeRow* target = &model_.Root();
    if (!info.enabled) {
        RowRef header = disabledGroup_.lock();
        if (!header) {
            header =
                model_.Add(model_.Root(), {.caption = {}, .span = RowContent::kColumns, .painter = RowPainter::header});
            disabledGroup_ = header;
            model_.SetOrder(*header, ListOrder());
            model_.SetExpanded(*header, true);
        }
        target = header.get();
    } else if (!info.group.empty()) {
        if (TreeRow* group = FindGroup(info.group))
            target = group;
    }
    if (row.Parent() != target)
        model_.Move(row, *target);
    if (filling_)
        return; // the list is sorted and its groups hidden once it is full
    UpdateDisabledGroupCaption(true);
    HideInactiveGroups(info.group);
    if (select) {
        if (target != &model_.Root())
            view_->Expand(*target);
        ApplyHidden();
        Select(row);
    }
}

void PartnerTree::AddPartner(const TPartnerDB& partner, const std::string& caption) {
    RowRef added = model_.Add(
        model_.Root(), {.caption = caption, .data = std::make_shared<ManagedPartnerRow>(partner.GetPartnerInfo())});
    Update(*added, partner, true);
}

void PartnerTree::AddGroup(const std::string& groupKey, const std::string& name) {
    const RowRef row = GroupRow(groupKey, name);
    ApplyHidden();
    Select(*row);
}

void PartnerTree::RenameGroup(TreeRow& row, const std::string& name) {
    model_.Update(row, [&](RowContent& content) { content.caption = name; });
    model_.Sort(model_.Root());
    ApplyHidden();
    Select(row);
}

void PartnerTree::RemoveGroup(std::string_view groupKey) {
    if (TreeRow* group = FindGroup(groupKey))
        model_.Remove(*group);
}

void PartnerTree::RemoveRow(TreeRow& row) {
    const TreeRow* next = nullptr;
    const auto& siblings = row.Parent()->Children();
    const auto at = static_cast<std::size_t>(row.Index());
    if (at + 1 < siblings.size()) {
        next = siblings[at + 1].get();
    } else if (at > 0) {
        next = siblings[at - 1].get();
        while (next->Expanded() && !next->Children().empty())
            next = next->Children().back().get();
    } else if (row.Parent() != &model_.Root()) {
        next = row.Parent();
    }
    const std::string nextKey = next ? KeyOf(*next) : std::string();
    const bool nextIsHeader = next && IsDisabledHeader(*next);
    model_.Remove(row);
    UpdateDisabledGroupCaption(false);
    ApplyHidden();
    if (!nextKey.empty())
        SelectKey(nextKey);
    else if (const RowRef header = disabledGroup_.lock(); header && nextIsHeader)
        Select(*header);
}

void PartnerTree::UpdateDisabledGroupCaption(bool sort) {
    const RowRef header = disabledGroup_.lock();
    if (!header)
        return;
    if (header->Children().empty()) {
        model_.Remove(*header);
        return;
    }
    model_.Update(*header, [&](RowContent& content) {
        content.caption = Format(Tr("Disabled partners (%d)"), static_cast<int>(header->Children().size()));
    });
    if (sort)
        model_.Sort(model_.Root());
}

void PartnerTree::HideInactiveGroups(std::string_view groupKey) {
    if (groupKey.empty())
        return;
    if (PartnerManagerRules::HidesGroup(groupKey))
        hiddenGroups_.insert(std::string(groupKey));
    else
        hiddenGroups_.erase(std::string(groupKey));
    ApplyHidden();
}

void PartnerTree::ApplyHidden() {
    for (const RowRef& row : model_.Root().Children())
        if (const ManagedGroupRow* group = row->Data<ManagedGroupRow>())
            view_->setRowHidden(row->Index(), QModelIndex(), hiddenGroups_.contains(group->key));
}

void PartnerTree::SortByColumn(int column) {
    rules_.SortBy(column);
    view_->header()->setSortIndicator(column, rules_.Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    const std::string selected = SelectedKey();
    model_.SortAll();
    ApplyHidden();
    if (!selected.empty())
        SelectKey(selected);
}

TreeRow* PartnerTree::SelectedRow() const {
    return model_.RowAt(view_->currentIndex());
}

void PartnerTree::Select(const TreeRow& row) {
    view_->setCurrentIndex(model_.IndexOf(row));
    view_->scrollTo(model_.IndexOf(row));
}

void PartnerTree::SelectKey(const std::string& key) {
    if (TreeRow* row = FindPartner(key))
        Select(*row);
    else if (TreeRow* group = FindGroup(key))
        Select(*group);
}

std::string PartnerTree::KeyOf(const TreeRow& row) {
    if (const ManagedPartnerRow* partner = row.Data<ManagedPartnerRow>())
        return partner->info.keyCode;
    if (const ManagedGroupRow* group = row.Data<ManagedGroupRow>())
        return group->key;
    return {};
}

std::string PartnerTree::SelectedKey() const {
    const TreeRow* row = SelectedRow();
    return row ? KeyOf(*row) : std::string();
}

} // namespace qx5
