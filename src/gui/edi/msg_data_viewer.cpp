/*
 * Shows a message as a tree of its groups beside a grid with the fields of the selected one. The
 * data model keeps a current repetition for its nodes, and tree and grid share these cursors; each
 * item therefore refers to a path in `paths_`, which `Restore` sets again before data is read.
 * Children are built when an item is first expanded. The dialog around the view adds a toolbar and
 * keeps its geometry in the user settings.
 */
#include "gui/edi/msg_data_viewer.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "edi/messages/message_type_list.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Holds the item's index in `paths_`. The other role marks the dummy child that stands for
// children not yet built.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kPlaceholderRole = Qt::UserRole + 2;
const QColor kErrorColour(0xF8, 0x00, 0x30); // the red of rows that lack a mandatory value

} // namespace

TfrMsgDataView::TfrMsgDataView(QWidget* parent)
    : QWidget(parent), splitter_(new QSplitter), tree_(new QTreeWidget), grid_(new QTableWidget(0, 2)) {
    tree_->setObjectName("TreeView1");
    tree_->setHeaderHidden(true);
    // A caption wider than the tree scrolls into sight rather than being cut.
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* expand = new QAction(Q(TrEdi("Expand all")), tree_);
    auto* collapse = new QAction(Q(TrEdi("Collapse all")), tree_);
    auto* shortNames = new QAction(Q(TrEdi("Short field names")), tree_);
    shortNames->setCheckable(true);
    tree_->addActions({expand, collapse, shortNames});
    connect(expand, &QAction::triggered, this, &TfrMsgDataView::ExpandTree);
    connect(collapse, &QAction::triggered, this, &TfrMsgDataView::CollapseTree);
    connect(shortNames, &QAction::toggled, this, &TfrMsgDataView::SetShortNames);
    // Expanding by hand and `ExpandTree` both reach `AddChildren` through this signal.
    connect(tree_, &QTreeWidget::itemExpanded, this, &TfrMsgDataView::AddChildren);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { FillGrid(item); });

    grid_->setObjectName("StringGrid1");
    grid_->setHorizontalHeaderLabels({Q(TrEdi("Field name")), Q(TrEdi("Field value"))});
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);

    splitter_->addWidget(tree_);
    splitter_->addWidget(grid_);
    splitter_->setSizes({kTreeWidth, 500});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}

TfrMsgDataView::~TfrMsgDataView() = default;

void TfrMsgDataView::Load(const Path& msgFile, Stream& data) {
    // Identifying the type reads from the stream, so its position is kept and restored before the
    // data is read in full.
    const std::int64_t start = data.Position();
    const bool grouped = MsgTypList().IdentifyMessageType(data).edifactUNG;
    data.Seek(start);
    TDataMessage message = CreateDataMsg(msgFile, ReadingParams(grouped));
    message.DataModel().ReadData(data); // what does not fit is logged, and what fits is shown
    // The new message is read completely before it replaces the old one, so an exception on the
    // way leaves the view as it was. `Rebuild` must follow at once, because `paths_` still points
    // to nodes of the replaced message.
    message_.emplace(std::move(message));
    Rebuild();
}

// The result lies between the smaller and the larger of `kTreeWidth` and half of `total`. Using
// min and max keeps the lower bound from exceeding the upper, which `std::clamp` requires. For a
// total of 800, half is 400.
int TfrMsgDataView::FittedTreeWidth(int total) const {
    tree_->resizeColumnToContents(0);
    const int needed = tree_->columnWidth(0) + 2 * tree_->frameWidth() + tree_->verticalScrollBar()->sizeHint().width();
    return std::clamp(needed, std::min(kTreeWidth, total / 2), std::max(kTreeWidth, total / 2));
}

// Rebuilds on a real change alone, as that collapses the tree and moves the selection to the first
// item.
void TfrMsgDataView::SetShortNames(bool on) {
    if (std::exchange(shortNames_, on) != on)
        Rebuild();
}

std::string TfrMsgDataView::Caption(Node* node) {
    IDataModel& model = message_->DataModel();
    return ToUtf8(shortNames_ ? model.GetNodeShortName(node) : model.GetNodeLongName(node));
}

void TfrMsgDataView::Rebuild() {
    // Clearing the tree and setting the current item would otherwise call `FillGrid` in between;
    // it is called once at the end instead.
    const QSignalBlocker quiet(tree_);
    tree_->clear();
    paths_.clear();
    grid_->setRowCount(0);
    if (!message_)
        return;
    IDataModel& model = message_->DataModel();
    // The root gets no item of its own: its children form the top level.
    if (Node* root = model.GetRootNode())
        for (Node* node : model.EnumChildNodes(root))
            AddItems(nullptr, node, {});
    if (tree_->topLevelItemCount() > 0)
        tree_->setCurrentItem(tree_->topLevelItem(0));
    FillGrid(tree_->currentItem());
}

// Adds one item for each repetition of the node within the place given by `above`; a node without
// data adds none.
void TfrMsgDataView::AddItems(QTreeWidgetItem* parent, Node* node, const Path_& above) {
    IDataModel& model = message_->DataModel();
    // Earlier reads have moved the shared cursors, and the repetitions to be listed depend on the
    // groups above.
    Restore(above);
    if (!model.GetNodeDataFirst(node, Level::both))
        return;
    do {
        Path_ path = above;
        path.push_back({node, model.GetNodeDataIndex(node, Level::subTree), model.GetNodeDataIndex(node, Level::own)});
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, Q(Caption(node)));
        item->setIcon(0, Icon(FieldsPass(node) ? Ico::structureGroup : Ico::warning));
        // The size before the `push_back` below is the index the path will get: 0 for the first
        // item after a rebuild. The two must stay paired.
        item->setData(0, kPathRole, static_cast<int>(paths_.size()));
        const bool hasData = std::ranges::any_of(
            model.EnumChildNodes(node), [&](Node* child) { return model.GetNodeDataCount(child, Level::both) > 0; });
        // The dummy child makes the item expandable without building its children, so a large
        // message costs little until it is opened.
        if (hasData) {
            auto* placeholder = new QTreeWidgetItem(item);
            placeholder->setData(0, kPlaceholderRole, true);
        }
        paths_.push_back(std::move(path));
        Restore(paths_.back()); // enumerating children moved the cursors; stay on this repetition
    } while (model.GetNodeDataNext(node, Level::both));
}

// Acts when the sole child is the dummy, so expanding an item again adds nothing twice.
void TfrMsgDataView::AddChildren(QTreeWidgetItem* item) {
    if (item->childCount() != 1 || !item->child(0)->data(0, kPlaceholderRole).toBool())
        return;
    // `takeChild` hands the item over to the caller, who has to delete it.
    delete item->takeChild(0);
    // A copy is required: `AddItems` appends to `paths_`, which may reallocate and would leave a
    // reference dangling.
    const Path_ path = PathOf(item);
    if (path.empty())
        return;
    for (Node* child : message_->DataModel().EnumChildNodes(path.back().node))
        AddItems(item, child, path);
}

// Gives an empty path for no item and for the dummy child, which callers take as nothing to show.
TfrMsgDataView::Path_ TfrMsgDataView::PathOf(const QTreeWidgetItem* item) const {
    if (!item || item->data(0, kPlaceholderRole).toBool())
        return {};
    return paths_.at(static_cast<std::size_t>(item->data(0, kPathRole).toInt()));
}

void TfrMsgDataView::Restore(const Path_& path) {
    IDataModel& model = message_->DataModel();
    // Goes from the outermost group inwards, as the indices of an inner node were recorded with
    // the outer cursors already in place.
    for (const Place& place : path) {
        model.SetNodeDataIndex(place.node, place.idx, Level::subTree);
        model.SetNodeDataIndex(place.node, place.subIdx, Level::own);
    }
}

// Needs both a conditional status and every field empty; one filled field makes the composite
// present, and its mandatory fields then count.
bool TfrMsgDataView::CompositeIsAbsent(Node* composite) {
    IDataModel& model = message_->DataModel();
    if (model.GetNodeStatus(composite, Level::own) != TNodeStatus::stConditional)
        return false;
    bool empty = true;
    ForEachField(model, composite, [&](Node* field) { empty = empty && model.GetFieldDataIsEmpty(field); });
    return empty;
}

// Decides between the group and the warning icon, for the repetition the cursors stand on. An
// empty field fails the group unless it is constant or conditional; composites are tested
// recursively. Groups below are not looked at, as they have items of their own.
bool TfrMsgDataView::FieldsPass(Node* node) {
    IDataModel& model = message_->DataModel();
    for (Node* field : model.EnumFields(node)) {
        if (!model.GetNodeIsField(field)) {
            // The members of a conditional composite that is not there are not missing.
            if (!CompositeIsAbsent(field) && !FieldsPass(field))
                return false;
        } else if (model.GetFieldTypeInfo(field).fieldType != TFieldType::ftConstant &&
                   model.GetFieldDataIsEmpty(field) &&
                   model.GetNodeStatus(field, Level::own) != TNodeStatus::stConditional) {
            return false;
        }
    }
    return true;
}

void TfrMsgDataView::FillGrid(QTreeWidgetItem* item) {
    grid_->setRowCount(0);
    const Path_ path = PathOf(item);
    if (path.empty())
        return;
    // Building items or reading other places has moved the cursors since this item was made.
    Restore(path);
    AddFieldRows(path.back().node, false);
}

// Appends rows for the node at the current cursors and calls itself for composites, whose fields
// are indented by four spaces.
void TfrMsgDataView::AddFieldRows(Node* node, bool subRows) {
    IDataModel& model = message_->DataModel();
    for (Node* field : model.EnumFields(node)) {
        const QString indent = subRows ? "    " : "";
        if (!model.GetNodeIsField(field)) { // a composite: a heading, then its fields
            if (CompositeIsAbsent(field))
                continue;
            const int row = grid_->rowCount();
            grid_->insertRow(row);
            auto* heading = new QTableWidgetItem(indent + Q(Caption(field)));
            heading->setBackground(palette().button());
            grid_->setItem(row, 0, heading);
            // The heading has no value, so its cell covers both columns.
            grid_->setSpan(row, 0, 1, 2);
            AddFieldRows(field, true);
            continue;
        }
        const bool empty = model.GetFieldDataIsEmpty(field);
        const TNodeStatus status = model.GetNodeStatus(field, Level::own);
        // Empty conditional fields are left out; other empty fields get a row, so that a gap is
        // visible.
        if (empty && status == TNodeStatus::stConditional)
            continue;
        QString value;
        // A value that cannot be turned into text spoils its own row alone, and the remaining
        // fields are still listed.
        try {
            value = Q(ToUtf8(model.GetFieldDataAsStr(field)));
        } catch (const std::exception&) {
            value = "ERROR";
        }
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        auto* name = new QTableWidgetItem(indent + Q(Caption(field)));
        auto* text = new QTableWidgetItem(value);
        // Marks both cells when a mandatory value is missing. Constants are exempt, as they are in
        // `FieldsPass`.
        if (empty && status == TNodeStatus::stMandatory &&
            model.GetFieldTypeInfo(field).fieldType != TFieldType::ftConstant)
            for (QTableWidgetItem* cell : {name, text}) {
                cell->setBackground(kErrorColour);
                cell->setForeground(Qt::white);
            }
        grid_->setItem(row, 0, name);
        grid_->setItem(row, 1, text);
    }
}

void TfrMsgDataView::ExpandTree() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTreeWidgetItem* selected = tree_->currentItem();
    // Each expansion fills its item, whose new children are expanded in turn.
    const std::function<void(QTreeWidgetItem*)> expand = [&](QTreeWidgetItem* item) {
        item->setExpanded(true);
        // The child count is read after `setExpanded`, whose signal has by then replaced the dummy
        // with the real children.
        for (int child = 0; child < item->childCount(); ++child)
            expand(item->child(child));
    };
    for (int item = 0; item < tree_->topLevelItemCount(); ++item)
        expand(tree_->topLevelItem(item));
    // The items opened above the selected one may have pushed it out of sight.
    if (selected)
        tree_->scrollToItem(selected);
    QApplication::restoreOverrideCursor();
}

void TfrMsgDataView::CollapseTree() {
    // Items already built stay in the tree, so opening them again does not read the message.
    tree_->collapseAll();
}

TMsgDataViewer::TMsgDataViewer(QWidget* owner) : QDialog(owner), view_(new TfrMsgDataView) {
    setWindowFlag(Qt::Window);
    auto* tools = new QToolBar;
    QAction* refresh = tools->addAction(Icon(Ico::refresh), Q(TrEdi("Refresh")));
    refresh->setEnabled(false); // a message read from the archive has no file to read again
    tools->addSeparator();
    connect(tools->addAction(Q(TrEdi("Expand all"))), &QAction::triggered, view_, &TfrMsgDataView::ExpandTree);
    connect(tools->addAction(Q(TrEdi("Collapse all"))), &QAction::triggered, view_, &TfrMsgDataView::CollapseTree);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(view_);
    resize(800, 600);
}

void TMsgDataViewer::Load(const Path& msgFile, Stream& data) {
    view_->Load(msgFile, data);
    // The title that was set is used alone; without one, the text names an unknown data source.
    setWindowTitle(
        Q(!title_.empty() ? title_ : TrEdi("Data view for ") + "\"<" + TrEdi("unknown data source") + ">\""));
    // Measured after loading, since it depends on the captions. `RestoreGeometry` then replaces
    // this division if a setting path is given.
    const int tree = view_->FittedTreeWidth(width());
    view_->Splitter().setSizes({tree, width() - tree});
    RestoreGeometry();
}

int TMsgDataViewer::Execute(const Path& msgFile, Stream& data) {
    // The local object keeps the operation open until the dialog is closed.
    auto operation = SysWatch().BeginOperation("MsgDataView");
    Load(msgFile, data);
    return exec();
}

// Without a setting path nothing is restored, and the size and division set before remain.
void TMsgDataViewer::RestoreGeometry() {
    if (settingPath_.empty())
        return;
    const auto get = [this](const char* name, int fallback) {
        return static_cast<int>(Settings().GetUserDef(settingPath_ + "|" + name, static_cast<std::int64_t>(fallback)));
    };
    // The size comes first, because the division of the splitter below is computed from `width()`.
    resize(get("Width", 800), get("Height", 600));
    const QRect desktop = screen() ? screen()->availableGeometry() : QRect();
    const int top = get("Top", 0);
    const int left = get("Left", 0);
    // A missing position reads as 0 and leaves the placement to the window system. On a desktop of
    // 1920 by 1080 a stored left of 2000 is ignored; without a screen the rectangle is empty, so
    // no move takes place.
    if (top > 0 && left > 0 && top < desktop.height() && left < desktop.width())
        move(left, top);
    const int tree = get("Treewidth", view_->FittedTreeWidth(width()));
    view_->Splitter().setSizes({tree, width() - tree});
    // Rebuilds the tree if the stored choice differs from the current one.
    view_->SetShortNames(Settings().GetUserDef(settingPath_ + "|ShortNames", false));
}

void TMsgDataViewer::SaveGeometry() {
    if (settingPath_.empty())
        return;
    const auto change = [this](const char* name, SettingValue value) {
        return SettingChange{settingPath_ + "|" + name, std::move(value), TSettingMode::smUser};
    };
    // The names must match those read in `RestoreGeometry`. All six values go out in a single
    // `Write`.
    Settings().Write({change("Top", std::int64_t{y()}), change("Left", std::int64_t{x()}),
                      change("Width", std::int64_t{width()}), change("Height", std::int64_t{height()}),
                      change("Treewidth", std::int64_t{view_->Splitter().sizes().value(0)}),
                      change("ShortNames", view_->ShortNames())});
}

// OK, Cancel and closing the window end here in `QDialog`, so the geometry is saved in one place,
// while the window is still open.
void TMsgDataViewer::done(int result) {
    SaveGeometry();
    QDialog::done(result);
}

} // namespace qx5
