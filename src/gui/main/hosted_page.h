#pragma once

#include "gui/widgets/icons.h"

#include <QAction>
#include <QTreeWidgetItem>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace qx5 {

/// A node of a hosted page in the tree.
struct HostedNode {
    std::string id;
    const char* caption; ///< untranslated
    Ico icon;
};

/// A page that another screen puts into the window: the job list, the folders, EDI messages, the partners. Its nodes
/// all show the page, which learns which one was chosen.
struct HostedPage {
    HostedNode node;
    std::vector<HostedNode> children;
    /// Whether the children are shown; none shows them always. A page whose work cannot happen keeps only its node.
    std::function<bool(QWidget& page)> childrenShown;
    bool adminOnly = false;
    std::function<QWidget*(QWidget* parent)> create;
    std::function<void(QWidget& page, const std::string& nodeId)> onSelect; ///< also on F5
    /// Grows the nodes that the page keeps below its child `nodeId` itself, such as the months of an archive; called
    /// whenever the tree is made. Choosing one of them calls `onSelectBranch`, with the page shown.
    std::function<void(QWidget& page, const std::string& nodeId, QTreeWidgetItem& node)> growBranch;
    std::function<void(QWidget& page, QTreeWidgetItem& node)> onSelectBranch;
    std::function<void(QWidget& page)> onLeave;                      ///< another node is chosen
    std::function<void(QWidget& page)> onFree;                       ///< the window closes
    std::function<std::vector<QAction*>(QWidget& page)> toolActions; ///< on the tool bar while shown
    std::function<void(QWidget& page)> retranslate;                  ///< the language has changed
    /// Once the engine is up: the page reports a count through `show`, which its node adds to its caption while
    /// it is above 0, as the job list does with its jobs.
    std::function<void(QWidget& page, std::function<void(int count)> show)> bindCount;
    /// The same for pages whose nodes each show a count of their own: `show` takes the node's id.
    std::function<void(QWidget& page, std::function<void(const std::string& nodeId, int count)> show)> bindNodeCounts;
    /// Starts a new job: the File menu's and the tray's "New job...", whichever page is shown.
    std::function<void(QWidget& page)> newJob;
    /// The page's commands that the File menu offers whichever page is shown, after "New job...".
    std::function<std::vector<QAction*>(QWidget& page)> fileActions;
};

} // namespace qx5
