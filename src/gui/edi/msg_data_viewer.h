#pragma once

#include "edi/model/data_message.h"

#include <QDialog>
#include <QWidget>
#include <optional>

class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QSplitter;

namespace qx5 {

/// One message's data through its model: a tree with an item for every repetition of a group or segment, and the
/// fields of the chosen item with their values, a mandatory field without value marked.
class TfrMsgDataView final : public QWidget {
public:
    explicit TfrMsgDataView(QWidget* parent = nullptr);
    ~TfrMsgDataView() override;

    /// Reads the data from the stream into a message of the structure file, and shows it.
    void Load(const Path& msgFile, Stream& data);
    TDataMessage* DataMessage() { return message_ ? &*message_ : nullptr; }

    void SetShortNames(bool on);
    bool ShortNames() const { return shortNames_; }
    void ExpandTree();
    void CollapseTree();

    QTreeWidget& Tree() { return *tree_; }
    QTableWidget& Grid() { return *grid_; }
    QSplitter& Splitter() { return *splitter_; }
    /// The tree's width in a window `total` wide: room for its widest caption shown, within half the window.
    int FittedTreeWidth(int total) const;
    static constexpr int kTreeWidth = 300; ///< at the least, where the window has room

private:
    struct Place {
        Node* node;
        int idx;
        int subIdx;
    };
    using Path_ = std::vector<Place>;

    void Rebuild();
    void AddItems(QTreeWidgetItem* parent, Node* node, const Path_& above);
    void AddChildren(QTreeWidgetItem* item);
    void Restore(const Path_& path);
    Path_ PathOf(const QTreeWidgetItem* item) const;
    void FillGrid(QTreeWidgetItem* item);
    void AddFieldRows(Node* node, bool subRows);
    bool FieldsPass(Node* node);
    bool CompositeIsAbsent(Node* composite);
    std::string Caption(Node* node);

    std::optional<TDataMessage> message_;
    bool shortNames_ = false;
    QSplitter* splitter_;
    QTreeWidget* tree_;
    QTableWidget* grid_;
    std::vector<Path_> paths_; ///< of each tree item, by the index kept in the item
};

/// The window around `TfrMsgDataView`, with Refresh, Expand all and Collapse all.
class TMsgDataViewer final : public QDialog {
public:
    explicit TMsgDataViewer(QWidget* owner = nullptr);

    void SetTitle(std::string title) { title_ = std::move(title); }
    const std::string& Title() const { return title_; }
    /// Where the window keeps its size, such as "GUI|Window|Dataview"; empty for nowhere.
    void SetGUISettingPath(std::string path) { settingPath_ = std::move(path); }
    /// Reads the message into the view and gives the window its size, kept or first.
    void Load(const Path& msgFile, Stream& data);
    /// Shows the message modally and gives the dialog's result.
    int Execute(const Path& msgFile, Stream& data);

    TfrMsgDataView& View() { return *view_; }

protected:
    void done(int result) override;

private:
    void RestoreGeometry();
    void SaveGeometry();

    TfrMsgDataView* view_;
    std::string title_;
    std::string settingPath_;
};

} // namespace qx5
