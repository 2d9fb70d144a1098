/*
 * Shows a server's folders as a tree that grows as it is opened, through callbacks that the caller
 * sets beforehand. exec runs Populate, which calls onInit and lists the root; opening a folder
 * later goes through Expanding, which lists it and hangs its sub-folders below it. Each item
 * carries its full path and a mark whether it has been listed. Closing goes through done, which
 * calls onFinalize.
 */
#include "gui/widgets/browse_folder_dialog.h"

#include "common/dialogs/my_windows.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kListedRole = Qt::UserRole + 1;

/// Keeps the wait cursor up while the server is asked.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

BrowseFolderDialog::BrowseFolderDialog(QWidget* parent) : QDialog(parent), tree_(new QTreeWidget) {
    tree_->setHeaderHidden(true);
    tree_->setIconSize({16, 16});
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Without a current item selectedDir_ keeps the initialDir that Populate put there.
        if (const QTreeWidgetItem* item = tree_->currentItem())
            selectedDir_ = item->data(0, kPathRole).toString().toStdString();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Expanding(item); });
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { ok_->setEnabled(item != nullptr); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addWidget(buttons);
    resize(384, 361);
}

BrowseFolderDialog::~BrowseFolderDialog() {
    // Covers a dialog that was populated but never closed through done; after an earlier done,
    // onFinalize is not called again.
    done(QDialog::Rejected);
}

bool BrowseFolderDialog::Populate() {
    // exec calls this too, so a caller that populated the dialog beforehand does not connect
    // twice.
    if (std::exchange(populated_, true))
        return true;
    selectedDir_ = initialDir;
    const WaitCursor wait;
    tree_->clear();
    if (!onInit || !onListDir)
        throw Exception("OnInit must be assigned!");
    std::optional<std::string> failure = onInit();
    Listing listing;
    if (!failure) {
        // The empty path asks for the root, whose real path comes back in listing.root.
        listing = onListDir({});
        if (!listing.success)
            failure = listing.message;
    }
    if (failure) {
        MyWin().ShowError(Tr("Error listing directory"), *failure);
        return false;
    }
    auto* root = new QTreeWidgetItem(tree_, {Q(rootName.empty() ? listing.root : rootName)});
    root->setIcon(0, Icon(Ico::folders));
    root->setData(0, kPathRole, Q(listing.root));
    // Marked before setExpanded below, whose itemExpanded signal would otherwise make Expanding
    // list the root a second time.
    root->setData(0, kListedRole, true);
    AddChildren(*root, listing.root, listing, true);
    root->setExpanded(true);
    return true;
}

int BrowseFolderDialog::exec() {
    if (!Populate()) {
        done(QDialog::Rejected);
        return QDialog::Rejected; // as a cancel: the caller keeps what it had
    }
    return QDialog::exec();
}

// With the root "/", the name "in" gets the path "/in", and "out" below that gets "/in" + "/" +
// "out", which is "/in/out".
void BrowseFolderDialog::AddChildren(QTreeWidgetItem& parent, const std::string& parentPath, const Listing& listing,
                                     bool root) {
    for (const std::string& name : listing.subDirs) {
        auto* item = new QTreeWidgetItem(&parent, {Q(name)});
        item->setIcon(0, Icon(Ico::folderOpen));
        // Below a root "/" a name follows directly; deeper down the delimiter joins them.
        item->setData(0, kPathRole, Q(root ? parentPath + name : parentPath + pathDelimiter + name));
        item->setData(0, kListedRole, false);
        // Shows the arrow before any child is known; without it a folder not yet listed would
        // offer nothing to open.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

void BrowseFolderDialog::Expanding(QTreeWidgetItem* item) {
    if (!item || item->data(0, kListedRole).toBool())
        return;
    const std::string path = item->data(0, kPathRole).toString().toStdString();
    Listing listing;
    {
        const WaitCursor wait;
        listing = onListDir(path);
    }
    if (!listing.success) {
        MyWin().ShowError(Tr("Error listing directory"), listing.message);
        const QSignalBlocker blocker(tree_);
        item->setExpanded(false); // a later attempt tries again
        return;
    }
    item->setData(0, kListedRole, true);
    AddChildren(*item, path, listing, false);
    // Now that the children are known, an empty folder loses its arrow.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void BrowseFolderDialog::done(int result) {
    // onFinalize runs once at most, and not for a dialog that was never populated.
    if (!std::exchange(finalized_, true) && populated_ && onFinalize)
        onFinalize();
    // A dialog that is not on screen only stores the result, without the signals that
    // QDialog::done emits.
    if (isVisible())
        QDialog::done(result);
    else
        setResult(result);
}

} // namespace qx5
