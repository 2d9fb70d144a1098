#pragma once

#include "gui/widgets/icons.h"
#include "platform/date_time.h"

#include <QAbstractItemModel>
#include <QColor>
#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qx5 {

/// What a screen attaches to a row. A row and its clone may share it.
struct RowData {
    virtual ~RowData() = default;
    DateTime time; ///< when the row's event happened
};

enum class RowPainter {
    plain,
    header,    ///< a group: bold, on a shaded band
    multiLine, ///< texts with several lines make the row taller
};

/// A bar in a cell. Marquee bars have no maximum and show only their text.
struct CellProgress {
    std::int64_t maximum = 100;
    std::int64_t position = 0;
    bool marquee = false;
    std::string text;
};

/// A button in a cell.
struct CellButton {
    std::string caption;
    std::function<void()> onClick;
};

class TreeRow;

/// The columns of a row: the caption's and the Info and Details columns.
inline constexpr int kRowColumns = 3;

/// What few rows have in their cells, bars or buttons: held apart, so that a row without any costs one pointer. A
/// cell is read as none until one is set.
template <typename T>
class RowCells {
public:
    RowCells() = default;
    RowCells(std::initializer_list<std::optional<T>> cells) {
        std::copy_n(cells.begin(), std::min<std::size_t>(cells.size(), kRowColumns), Cells().begin());
    }
    RowCells(const RowCells& other) : cells_(other.cells_ ? std::make_unique<Array>(*other.cells_) : nullptr) {}
    RowCells& operator=(const RowCells& other) {
        if (this != &other)
            cells_ = other.cells_ ? std::make_unique<Array>(*other.cells_) : nullptr;
        return *this;
    }
    RowCells(RowCells&&) noexcept = default;
    RowCells& operator=(RowCells&&) noexcept = default;

    std::optional<T>& operator[](std::size_t column) { return Cells()[column]; }
    const std::optional<T>& operator[](std::size_t column) const {
        static const std::optional<T> none;
        return cells_ ? (*cells_)[column] : none;
    }
    bool Any() const {
        return cells_ && std::ranges::any_of(*cells_, [](const std::optional<T>& cell) { return cell.has_value(); });
    }

private:
    using Array = std::array<std::optional<T>, kRowColumns>;
    Array& Cells() {
        if (!cells_)
            cells_ = std::make_unique<Array>();
        return *cells_;
    }
    std::unique_ptr<Array> cells_;
};

/// What a row shows. A clone is a second row elsewhere that shares the content of the one it mirrors.
struct RowContent {
    static constexpr int kColumns = kRowColumns;

    std::string caption;
    std::array<std::string, kColumns - 1> texts; ///< the Info and Details columns
    Ico image = Ico::none;
    std::array<Ico, 2> marks{Ico::none, Ico::none}; ///< drawn beside the caption, or in the marks column
    int span = 1;                                   ///< the caption covers this many columns
    RowPainter painter = RowPainter::plain;
    std::optional<bool> checked;      ///< a check box before the caption
    std::optional<QColor> foreground; ///< the colour of the row's texts; none for the view's own
    RowCells<CellProgress> progress;
    RowCells<CellButton> buttons;
    /// Computes a column's text when set; the stored text stands where it gives none.
    std::function<std::optional<std::string>(const TreeRow& row, int column)> text;
    std::function<std::string(const TreeRow& row, int column)> hint;
    std::shared_ptr<RowData> data;
};

using RowOrder = std::function<bool(const TreeRow& a, const TreeRow& b)>;

/// A row of a `TreeListModel`. Rows are held by their parents; screens keep `weak_ptr`s, which a removal clears.
class TreeRow {
public:
    TreeRow* Parent() const { return parent_; }
    const std::vector<std::shared_ptr<TreeRow>>& Children() const { return children_; }
    int Index() const { return index_; }
    const RowContent& Content() const { return *content_; }
    template <typename T>
    T* Data() const {
        return dynamic_cast<T*>(content_->data.get());
    }
    bool IsClone() const { return clone_; }
    bool Expanded() const { return expanded_; }

private:
    friend class TreeListModel;

    TreeRow* parent_ = nullptr;
    std::vector<std::shared_ptr<TreeRow>> children_;
    int index_ = 0;
    std::shared_ptr<RowContent> content_ = std::make_shared<RowContent>();
    bool clone_ = false;
    bool expanded_ = false;
    RowOrder order_; ///< of the children; none keeps the order of insertion
};

using RowRef = std::shared_ptr<TreeRow>;
using WeakRow = std::weak_ptr<TreeRow>;

/// The one model of the extended list views: a tree of rows with groups, spanned captions, marks, check boxes,
/// multi-line texts, bars and buttons in cells, clones and per-node order. Main thread only.
class TreeListModel : public QAbstractItemModel {
public:
    enum Role {
        SpanRole = Qt::UserRole + 1,
        PainterRole,
        MarksRole,
        ProgressRole,
        ButtonRole,
    };
    enum class Place { last, first };

    explicit TreeListModel(QObject* parent = nullptr);
    ~TreeListModel() override;

    TreeRow& Root() { return *root_; }
    /// A row below `parent`, in its order where it has one and sorting is not blocked.
    RowRef Add(TreeRow& parent, RowContent content, Place place = Place::last);
    /// A row below `parent` that shows what `original` shows.
    RowRef AddClone(TreeRow& parent, const TreeRow& original, Place place = Place::last);
    /// Removes the row and its children.
    void Remove(TreeRow& row);
    void RemoveChildren(TreeRow& row);
    /// Moves the row, with its children, below `newParent`: to `position` (at the end when past it), or without one
    /// to its place in the parent's order.
    void Move(TreeRow& row, TreeRow& newParent, std::optional<std::size_t> position = {});

    /// Changes what the row shows, and repaints it and its clones.
    void Update(TreeRow& row, const std::function<void(RowContent&)>& change);
    /// Repaints the row and every row that shares its content.
    void Changed(const TreeRow& row);
    void SetExpanded(TreeRow& row, bool expanded);

    void SetOrder(TreeRow& parent, RowOrder order);
    void Sort(TreeRow& parent);
    /// Sorts every node that has an order.
    void SortAll();
    /// While blocked, rows are appended; `SortAll` puts them in place afterwards.
    void SetSortingBlocked(bool blocked) { sortingBlocked_ = blocked; }
    bool SortingBlocked() const { return sortingBlocked_; }

    /// Many changes at once: the views learn of them as one reset when the last bracket closes.
    void BeginUpdate();
    void EndUpdate();

    QModelIndex IndexOf(const TreeRow& row, int column = 0) const;
    TreeRow* RowAt(const QModelIndex& index) const;

    /// Called when a cell gets a button, so that the view can put a widget there.
    std::function<void(const TreeRow& row, int column)> onButton;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex&) const override { return Columns(); }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// The headers of the columns, from the second on.
    void SetHeaders(std::vector<std::string> headers);
    /// The header of the first column, the captions' own; none by default.
    void SetFirstHeader(std::string header);
    /// Draws the rows' marks in a last column of their own, headed `header`, rather than beside the captions.
    void SetMarksColumn(std::string header);
    /// The marks column's index; none without one.
    std::optional<int> MarksColumn() const;

private:
    std::size_t InsertPosition(const TreeRow& parent, const TreeRow& row, Place place) const;
    RowRef Insert(TreeRow& parent, RowRef row, Place place);
    void Renumber(TreeRow& parent, std::size_t from);
    void Unlink(TreeRow& row);
    /// Calls `visit` for the row and every row that shares its content.
    void ForEachView(const TreeRow& row, const std::function<void(const TreeRow&)>& visit) const;
    static bool HasButtons(const TreeRow& row);
    void NoteButtons(const TreeRow& row);
    std::string Text(const TreeRow& row, int column) const;
    bool Quiet() const { return updates_ > 0; }
    int Columns() const { return RowContent::kColumns + (marksHeader_ ? 1 : 0); }

    std::shared_ptr<TreeRow> root_;
    /// The rows that show a content that a clone shares, so that a change repaints them all. A row without a
    /// clone is not listed: it stands for itself alone, and a long list holds no entry for each of its rows.
    std::multimap<const RowContent*, const TreeRow*> views_;
    /// The rows that have shown a button, for placing the buttons again after a reset.
    std::set<const TreeRow*> buttonRows_;
    std::vector<std::string> headers_;
    std::string firstHeader_;
    std::optional<std::string> marksHeader_;
    bool sortingBlocked_ = false;
    int updates_ = 0;
};

} // namespace qx5
