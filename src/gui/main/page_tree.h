#pragma once

#include "gui/main/hosted_page.h"
#include "gui/options/option_sheets.h"

#include <QTreeWidget>
#include <map>
#include <string>

namespace qx5 {

/// The tree of pages at the left of the main window: its nodes, what each shows, their captions in the current
/// language and the counts that hosted pages add to them.
class PageTree {
public:
    /// What a node shows: a page of the window, a settings page or a hosted page.
    struct Node {
        QWidget* mainTab = nullptr;
        const OptionSheet* optionsTab = nullptr;
        const HostedPage* hosted = nullptr;
        std::string id;
        std::string captionEn; ///< to translate again
        int sortOrder = 0;
    };

    PageTree();
    QTreeWidget& Widget() { return *tree_; }
    const QTreeWidget& Widget() const { return *tree_; }

    /// Takes every node away, without telling of the change.
    void Clear();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const std::string& captionEn, Ico icon, Node data);
    /// The settings pages below `parent`, each with its children.
    void AddOptionNodes(QTreeWidgetItem* parent, const std::vector<OptionSheets::Node>& nodes);
    /// The count that a hosted page reports for its node `nodeId`; shown while it is above 0.
    void ShowCount(const std::string& nodeId, int count);

    void SelectNode(std::string_view id);
    void SelectSheet(const OptionSheet& sheet);
    /// The node's id, or that of its nearest ancestor that has one.
    std::string SelectedId() const;
    const Node* NodeData(const QTreeWidgetItem* item) const;
    /// The data of a node, or for a node that a page grew itself, that of the page's node above it.
    const Node* HostData(const QTreeWidgetItem* item) const;

    /// The captions in the current language.
    void Retranslate();
    /// How wide the tree must be for its widest caption to show whole.
    int NeededWidth() const;

private:
    /// The node's caption in the current language, with the count of its page.
    QString NodeCaption(const Node& data) const;

    QTreeWidget* tree_;
    std::map<const QTreeWidgetItem*, Node> nodeData_;
    std::map<std::string, int> hostedCounts_;
};

} // namespace qx5
