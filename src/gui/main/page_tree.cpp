/*
 * Keeps the window's tree of pages together with a map from each item to what it leads to. AddNode
 * enters a node in both and Clear empties both, so the keys stay valid as long as nobody else
 * deletes those items. Captions, counts and selection work from the map. Items that a hosted page
 * adds by itself have no entry and are traced to an ancestor by HostData and SelectedId.
 */
#include "gui/main/page_tree.h"

#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QScrollBar>
#include <QTreeWidgetItemIterator>
#include <set>

namespace qx5 {
namespace {

/// The node of a settings page, which sorts among its siblings as the pages do.
class SheetItem final : public QTreeWidgetItem {
public:
    // The sheet is held by reference and must outlive the node.
    explicit SheetItem(const OptionSheet& sheet) : sheet_(sheet) {}
    // Sorting the tree calls this. Next to an item that is no settings page, it falls back to Qt's
    // comparison by text.
    bool operator<(const QTreeWidgetItem& other) const override {
        const auto* sheet = dynamic_cast<const SheetItem*>(&other);
        return sheet ? SheetBefore(sheet_, sheet->sheet_) : QTreeWidgetItem::operator<(other);
    }

private:
    const OptionSheet& sheet_;
};

} // namespace

// The tree is created without a parent and PageTree does not delete it, so it belongs to the
// widget it is placed in.
PageTree::PageTree() : tree_(new QTreeWidget) {
    tree_->setHeaderHidden(true);
    tree_->setIconSize({20, 20});
    tree_->setIndentation(23);
    tree_->setRootIsDecorated(true);
    tree_->setAccessibleName(Q(Tr("Pages")));
}

void PageTree::Clear() {
    // Without the blocker, clearing would signal changes of the current item while nodes are being
    // removed.
    const QSignalBlocker blocker(tree_);
    tree_->clear();
    // hostedCounts_ is left as it is, so a rebuilt tree shows the last reported counts again.
    nodeData_.clear();
}

const PageTree::Node* PageTree::NodeData(const QTreeWidgetItem* item) const {
    const auto found = nodeData_.find(item);
    return found == nodeData_.end() ? nullptr : &found->second;
}

// Climbs to the first node that has data and decides there. The item's own data is returned
// whatever it shows; an ancestor's counts only if it is a hosted page with onSelectBranch.
// Otherwise the result is null, and no higher ancestor is tried.
const PageTree::Node* PageTree::HostData(const QTreeWidgetItem* item) const {
    for (const QTreeWidgetItem* node = item; node; node = node->parent())
        if (const Node* data = NodeData(node))
            return node == item || (data->hosted && data->hosted->onSelectBranch) ? data : nullptr;
    return nullptr;
}

QTreeWidgetItem* PageTree::AddNode(QTreeWidgetItem* parent, const std::string& captionEn, Ico icon, Node data) {
    // The kind of item is fixed at creation, so `optionsTab` must be set in `data` beforehand for
    // the node to sort as a settings page.
    QTreeWidgetItem* item = data.optionsTab ? new SheetItem(*data.optionsTab) : new QTreeWidgetItem;
    if (parent)
        parent->addChild(item);
    else
        tree_->addTopLevelItem(item);
    item->setIcon(0, Icon(icon));
    data.captionEn = captionEn;
    item->setText(0, NodeCaption(data));
    // Moved last, because the lines above still read `data`.
    nodeData_[item] = std::move(data);
    return item;
}

void PageTree::AddOptionNodes(QTreeWidgetItem* parent, const std::vector<OptionSheets::Node>& nodes) {
    for (const OptionSheets::Node& node : nodes) {
        // The English caption stays empty, as a sheet brings its own caption. That is set just
        // after and is also how Retranslate tells the two kinds apart.
        QTreeWidgetItem* item = AddNode(parent, {}, node.sheet->image,
                                        {.optionsTab = node.sheet, .id = {}, .sortOrder = node.sheet->sortOrder});
        item->setText(0, Q(node.sheet->TreeCaption()));
        AddOptionNodes(item, node.children);
        // Qt ignores this for an item outside a tree, so `parent` must already be in it.
        item->setExpanded(!node.sheet->branchFolded);
    }
}

// A hosted node "Jobs" with a count of 3 reads "Jobs (3)"; with 0 or no count yet it reads "Jobs".
// A node without an English caption gets an empty text.
QString PageTree::NodeCaption(const Node& data) const {
    if (data.captionEn.empty())
        return {};
    std::string caption = Tr(data.captionEn.c_str());
    if (data.hosted)
        if (const auto found = hostedCounts_.find(data.id); found != hostedCounts_.end() && found->second > 0)
            caption += " (" + std::to_string(found->second) + ")";
    return Q(caption);
}

void PageTree::ShowCount(const std::string& nodeId, int count) {
    // Stored first, because NodeCaption reads it from here. It is kept even if no such node exists
    // yet, and AddNode then shows it.
    hostedCounts_[nodeId] = count;
    for (const auto& [item, data] : nodeData_)
        if (data.hosted && data.id == nodeId)
            const_cast<QTreeWidgetItem*>(item)->setText(0, NodeCaption(data));
}

// An empty id selects nothing, since it would otherwise match nodes that have none, such as
// settings pages. An unknown id leaves the selection alone.
void PageTree::SelectNode(std::string_view id) {
    for (const auto& [item, data] : nodeData_)
        if (!id.empty() && data.id == id) {
            // The map's keys are const for lookup only; AddNode created the items as non-const, so
            // the cast is valid.
            tree_->setCurrentItem(const_cast<QTreeWidgetItem*>(item));
            return;
        }
}

// Compares addresses, so `sheet` must be the very object the node was built with, not a copy.
void PageTree::SelectSheet(const OptionSheet& sheet) {
    for (const auto& [item, data] : nodeData_)
        if (data.optionsTab == &sheet) {
            tree_->setCurrentItem(const_cast<QTreeWidgetItem*>(item));
            return;
        }
}

// For a settings page, which has no id, this gives the id of the node above it that has one. The
// result is empty if nothing is selected or no node on the way up has an id.
std::string PageTree::SelectedId() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    const QTreeWidgetItem* top = item;
    for (; item; item = item->parent()) {
        if (const Node* data = NodeData(item); data && !data->id.empty())
            return data->id;
        top = item;
    }
    const Node* data = top ? NodeData(top) : nullptr;
    return data ? data->id : std::string();
}

void PageTree::Retranslate() {
    // A set, so a parent with many settings pages is sorted once, and only after the loop has
    // renewed all captions.
    std::set<QTreeWidgetItem*> sheetParents;
    for (auto& [item, data] : nodeData_) {
        auto* node = const_cast<QTreeWidgetItem*>(item);
        if (data.optionsTab) {
            node->setText(0, Q(data.optionsTab->TreeCaption()));
            if (node->parent())
                sheetParents.insert(node->parent());
        } else if (!data.captionEn.empty()) {
            node->setText(0, NodeCaption(data));
        }
    }
    // The settings pages stand in the order of their captions, which the new language changes. Sorting in place
    // keeps the node shown and the branches opened.
    const QSignalBlocker blocker(tree_);
    for (QTreeWidgetItem* parent : sheetParents)
        parent->sortChildren(0, Qt::AscendingOrder);
}

// Measures every item, also those in folded branches, so opening a branch needs no more room. An
// item on the third level with indentation 23 and icon width 20 takes 3 * 23 + 20 = 89, plus its
// text and three average characters.
int PageTree::NeededWidth() const {
    const QFontMetrics metrics(tree_->font());
    int needed = 0;
    for (QTreeWidgetItemIterator item(tree_); *item; ++item) {
        int depth = 1;
        for (const QTreeWidgetItem* up = (*item)->parent(); up; up = up->parent())
            ++depth;
        needed = std::max(needed, depth * tree_->indentation() + tree_->iconSize().width() +
                                      metrics.horizontalAdvance((*item)->text(0)) + 3 * metrics.averageCharWidth());
    }
    // Room for the scroll bar is added whether or not it shows at the moment.
    return needed + tree_->verticalScrollBar()->sizeHint().width() + 2 * tree_->frameWidth();
}

} // namespace qx5
