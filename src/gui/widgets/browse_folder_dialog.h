#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace qx5 {

/// Chooses a folder on a remote server. The dialog knows no transport: the caller connects, lists and disconnects,
/// and each folder is listed when it is first opened.
class BrowseFolderDialog final : public QDialog {
public:
    /// A listing: the names of the sub-folders, or the failure's message.
    struct Listing {
        bool success = false;
        std::vector<std::string> subDirs;
        std::string message;
        std::string root; ///< for the root's listing: its path
    };

    std::string initialDir;
    std::string rootName; ///< the root's caption; its path when empty
    std::string pathDelimiter = "/";
    /// Connects; the failure's message, or none.
    std::function<std::optional<std::string>()> onInit;
    /// Lists the sub-folders of a path; an empty path stands for the root.
    std::function<Listing(const std::string& dir)> onListDir;
    std::function<void()> onFinalize;

    explicit BrowseFolderDialog(QWidget* parent = nullptr);
    ~BrowseFolderDialog() override;

    /// The chosen folder after OK; the initial one when nothing was chosen.
    const std::string& SelectedDir() const { return selectedDir_; }
    QTreeWidget& Tree() { return *tree_; }
    /// Connects and lists the root. False, after an error box, when that fails.
    bool Populate();

    int exec() override;
    /// Closes the connection too.
    void done(int result) override;

private:
    void AddChildren(QTreeWidgetItem& parent, const std::string& parentPath, const Listing& listing, bool root);
    void Expanding(QTreeWidgetItem* item);

    QTreeWidget* tree_;
    QPushButton* ok_;
    std::string selectedDir_;
    bool populated_ = false;
    bool finalized_ = false;
};

} // namespace qx5
