/*
 * Keeps message entries as a two-level tree for Qt's views, with a proxy that filters and sorts
 * it. Each top-level row is a heap-allocated Top, owned by rows_ and also found by key through
 * byKey_, so both must change together. A Top's `row` must equal its place in rows_, as indexes
 * are built from it. A top-level index carries a null internal pointer, while a child index
 * carries its parent's Top. Filtering is not done in the model: it stores a visibility flag, which
 * the proxy reads through VisibleRole.
 */
#include "gui/edi/msg_list_model.h"
#include "edi/messages/message_type_list.h"

#include "common/partners/partners.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QFont>

namespace qx5 {
namespace {

// In the order of the Column enum, as headerData picks the caption by section number. They are
// only marked for translation here and translated at each request, so a change of language takes
// effect.
const char* const kCaptions[] = {TrEdiNoop("Type/Status"), TrEdiNoop("Date"), TrEdiNoop("Partner"),
                                 TrEdiNoop("Transmission number"), TrEdiNoop("Message number")};

// A key code without a name is shown itself in angle brackets: "4711" becomes "<4711>".
QString PartnerText(const std::string& keyCode) {
    std::string name = Partners().KeyCodeToName(keyCode);
    return Q(name.empty() ? Format("<%s>", keyCode) : name);
}

void AddPrintMarks(std::vector<Ico>& marks, const MsgSnapshot& entry) {
    const int print = entry.Action(TActionKind::print).state;
    if (print == PRINTSTATE_PRINTED)
        marks.push_back(Ico::print);
    else if (print == PRINTSTATE_ERRORPRINTING)
        marks.push_back(Ico::printFailed);
}

void AddExportMarks(std::vector<Ico>& marks, const MsgSnapshot& entry) {
    const int exported = entry.Action(TActionKind::exportState).state;
    if (exported == EXPORTSTATE_EXPORTED)
        marks.push_back(Ico::exported);
    else if (exported == EXPORTSTATE_FAILED)
        marks.push_back(Ico::exportFailed);
}

void AddSendMarks(std::vector<Ico>& marks, const MsgSnapshot& entry) {
    // By state number: SENDSTATE_NOTSENT … SENDSTATE_FAILED, XERPSTATE_NONE … XERPSTATE_NERP.
    static constexpr Ico kSend[] = {Ico::none, Ico::newJob, Ico::outgoing, Ico::error};
    static constexpr Ico kResponse[] = {Ico::none, Ico::ok, Ico::warning};
    // The range test keeps the lookup inside the table, so a state number outside it adds no mark.
    // Sending and response are tested separately, and one entry can get both marks.
    if (const int send = entry.Action(TActionKind::send).state; send > SENDSTATE_NOTSENT && send <= SENDSTATE_FAILED)
        marks.push_back(kSend[send]);
    if (const int response = entry.Action(TActionKind::xerp).state;
        response > XERPSTATE_NONE && response <= XERPSTATE_NERP)
        marks.push_back(kResponse[response]);
}

} // namespace

MsgListModel::MsgListModel(QObject* parent) : QAbstractItemModel(parent) {}

MsgListModel::~MsgListModel() = default;

// The message index is left out, so the key of a message inside an interchange leads to the
// interchange's row.
MsgListModel::Key MsgListModel::KeyOf(const MsgRowKey& key) {
    return {static_cast<int>(key.viewMode), key.ref.dbIndex, key.ref.record};
}

void MsgListModel::Put(MsgSnapshot entry, bool visible) {
    if (const auto found = byKey_.find(KeyOf(entry.key)); found != byKey_.end()) {
        // Set before Refresh, whose change signal makes the proxy read the flag again.
        found->second->visible = visible;
        Refresh(entry);
        return;
    }
    // New rows go to the end, which leaves the numbers of the others untouched; the order on
    // screen is the proxy's work.
    const int row = TopCount();
    beginInsertRows({}, row, row);
    auto top = std::make_unique<Top>(Top{std::move(entry), visible, row});
    // The key is taken from the stored entry, because `entry` has been moved from.
    byKey_[KeyOf(top->entry.key)] = top.get();
    rows_.push_back(std::move(top));
    endInsertRows();
}

bool MsgListModel::Refresh(const MsgSnapshot& entry) {
    const auto found = byKey_.find(KeyOf(entry.key));
    if (found == byKey_.end())
        return false;
    Top& top = *found->second;
    const int oldChildren = static_cast<int>(top.entry.children.size());
    const int newChildren = static_cast<int>(entry.children.size());
    const QModelIndex parent = createIndex(top.row, 0, nullptr);
    // When the number of messages differs, all child rows are removed and the new ones inserted:
    // going from 2 to 3 removes rows 0 to 1 and inserts rows 0 to 2. With equal numbers the child
    // rows stay, and a view keeps its selection and expansion. The children change between the
    // begin and end calls, so that rowCount agrees with what was announced.
    if (oldChildren != newChildren && oldChildren > 0) {
        beginRemoveRows(parent, 0, oldChildren - 1);
        top.entry.children.clear();
        endRemoveRows();
    }
    if (oldChildren != newChildren && newChildren > 0) {
        beginInsertRows(parent, 0, newChildren - 1);
        top.entry.children = entry.children;
        endInsertRows();
    }
    // Replaces everything else, including the texts of children whose number stayed the same. The
    // visibility lies in Top, outside the entry, and is kept.
    top.entry = entry;
    Q_EMIT dataChanged(createIndex(top.row, 0, nullptr), createIndex(top.row, kColumnCount - 1, nullptr));
    if (newChildren > 0)
        Q_EMIT dataChanged(index(0, 0, parent), index(newChildren - 1, kColumnCount - 1, parent));
    return true;
}

bool MsgListModel::Remove(const MsgRowKey& key) {
    const auto found = byKey_.find(KeyOf(key));
    if (found == byKey_.end())
        return false;
    // Read before the erasures, which end the iterator and destroy the Top.
    const int row = found->second->row;
    beginRemoveRows({}, row, row);
    byKey_.erase(found);
    rows_.erase(rows_.begin() + row);
    // Rows behind the gap move up by one: with row 2 of 5 removed, the former rows 3 and 4 become
    // 2 and 3. This is done before endRemoveRows, as the proxy and views may ask for indexes
    // during that call.
    Renumber(static_cast<std::size_t>(row));
    endRemoveRows();
    return true;
}

void MsgListModel::Clear() {
    beginResetModel();
    rows_.clear();
    // Emptied within the same reset, since its raw pointers point to the Tops just destroyed.
    byKey_.clear();
    endResetModel();
}

void MsgListModel::ChangeDBIndex(TEDIViewMode viewMode, int oldIndex, int newIndex) {
    for (const auto& top : rows_) {
        MsgRowKey& key = top->entry.key;
        if (key.viewMode != viewMode || key.ref.dbIndex != oldIndex)
            continue;
        // The old key must be erased before dbIndex is overwritten, because KeyOf computes it from
        // the entry. The Top stays where it is, so row numbers and indexes remain valid, and no
        // signal is sent because no column shows the index.
        byKey_.erase(KeyOf(key));
        key.ref.dbIndex = newIndex;
        for (MsgSnapshot& child : top->entry.children)
            child.key.ref.dbIndex = newIndex;
        byKey_[KeyOf(key)] = top.get();
    }
}

void MsgListModel::SetVisible(int row, bool visible) {
    // A row out of range makes at() throw.
    Top& top = *rows_.at(static_cast<std::size_t>(row));
    if (top.visible == visible)
        return;
    top.visible = visible;
    Q_EMIT dataChanged(createIndex(row, 0, nullptr), createIndex(row, kColumnCount - 1, nullptr), {VisibleRole});
}

void MsgListModel::SetVisible(std::span<const std::pair<int, bool>> rows) {
    std::optional<std::pair<int, int>> changed;
    for (const auto& [row, visible] : rows) {
        Top& top = *rows_.at(static_cast<std::size_t>(row));
        if (top.visible == visible)
            continue;
        top.visible = visible;
        // Widens one range over all changed rows: changes in rows 2, 7 and 5 give a single signal
        // for 2 to 7, including the unchanged rows between. If no flag changed, no signal is sent.
        changed =
            changed ? std::pair(std::min(changed->first, row), std::max(changed->second, row)) : std::pair(row, row);
    }
    if (changed)
        Q_EMIT dataChanged(createIndex(changed->first, 0, nullptr),
                           createIndex(changed->second, kColumnCount - 1, nullptr), {VisibleRole});
}

void MsgListModel::Renumber(std::size_t from) {
    // Expects the rows before `from` to be numbered correctly already.
    for (std::size_t row = from; row < rows_.size(); ++row)
        rows_[row]->row = static_cast<int>(row);
}

const MsgSnapshot& MsgListModel::TopAt(int row) const {
    return rows_.at(static_cast<std::size_t>(row))->entry;
}

const MsgSnapshot* MsgListModel::EntryAt(const QModelIndex& index) const {
    // An index of the proxy belongs to another model and gives null, so it has to be mapped to the
    // source first.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // For a child index the pointer names the interchange and the row the message in it. The
    // returned address holds only until the entry is refreshed or removed.
    if (auto* top = static_cast<Top*>(index.internalPointer()))
        return &top->entry.children.at(static_cast<std::size_t>(index.row()));
    return &rows_.at(static_cast<std::size_t>(index.row()))->entry;
}

QModelIndex MsgListModel::Find(const MsgRowKey& key) const {
    const auto found = byKey_.find(KeyOf(key));
    if (found == byKey_.end())
        return {};
    const QModelIndex top = createIndex(found->second->row, 0, nullptr);
    // A negative msgIdx means the entry itself; 2 means its third message, and the result is
    // invalid if there are fewer.
    return key.msgIdx < 0 ? top : index(key.msgIdx, 0, top);
}

QModelIndex MsgListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kColumnCount)
        return {};
    if (!parent.isValid())
        return row < TopCount() ? createIndex(row, column, nullptr) : QModelIndex();
    if (parent.internalPointer())
        return {}; // messages have no children
    // The child index stores its parent's Top, so that parent() needs no search. The Tops are
    // allocated one by one, so these pointers survive growth of rows_ and the removal of other
    // rows.
    Top* top = rows_.at(static_cast<std::size_t>(parent.row())).get();
    return row < static_cast<int>(top->entry.children.size()) ? createIndex(row, column, top) : QModelIndex();
}

QModelIndex MsgListModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    if (auto* top = static_cast<Top*>(child.internalPointer()))
        return createIndex(top->row, 0, nullptr);
    return {};
}

int MsgListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return TopCount();
    // By Qt's convention only column 0 has children.
    if (parent.internalPointer() || parent.column() != 0)
        return 0;
    return static_cast<int>(rows_.at(static_cast<std::size_t>(parent.row()))->entry.children.size());
}

int MsgListModel::columnCount(const QModelIndex&) const {
    return kColumnCount;
}

QVariant MsgListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (auto* top = static_cast<Top*>(index.internalPointer()))
        return ChildData(*top, index.row(), index.column(), role);
    return TopData(*rows_.at(static_cast<std::size_t>(index.row())), index.column(), role);
}

// `child` is the message's place in the interchange, or -1 for the entry's own row. For example, a
// FILE row in the outbox gets send marks and its messages get print marks, while a FILE row in the
// inbox gets none of its own.
std::vector<Ico> MsgListModel::Marks(const Top& top, int child) const {
    std::vector<Ico> marks;
    const MsgSnapshot& entry = top.entry;
    if (entry.key.viewMode == TEDIViewMode::evmDBase)
        return marks;
    const bool inbox = entry.key.viewMode == TEDIViewMode::evmInbox;
    if (child >= 0) {
        // The messages of an interchange are printed and exported one by one; it is sent as a whole.
        const MsgSnapshot& message = entry.children.at(static_cast<std::size_t>(child));
        AddPrintMarks(marks, message);
        if (inbox)
            AddExportMarks(marks, message);
        return marks;
    }
    if (!entry.IsFile()) {
        AddPrintMarks(marks, entry);
        if (inbox)
            AddExportMarks(marks, entry);
    }
    if (!inbox)
        AddSendMarks(marks, entry);
    return marks;
}

QVariant MsgListModel::TopData(const Top& top, int column, int role) const {
    const MsgSnapshot& entry = top.entry;
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case colType: return entry.IsFile() ? QString("FILE") : TypeCaption(entry.info.type);
        // A default DateTime stands for no entry time and is shown as an empty cell.
        case colDate: return entry.EntryTime() == DateTime() ? QString() : Q(ListTimeText(entry.EntryTime()));
        case colPartner: return PartnerText(entry.partnerID);
        case colTransmission: return entry.IsFile() ? QString() : Q(ToUtf8(entry.info.id1));
        case colMessage: return entry.IsFile() ? QString() : Q(ToUtf8(entry.info.id2));
        }
        return {};
    // The type column is narrow until the operator widens it: a long name is there whole.
    case Qt::ToolTipRole: return column == colType && !entry.IsFile() ? TypeCaption(entry.info.type) : QVariant();
    case Qt::DecorationRole:
        return column == colType ? Icon(entry.IsFile() ? Ico::messageFile : Ico::message) : QVariant();
    case Qt::FontRole:
        if (entry.state == TMessageState::msNew && !archive_) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case MarksRole: return column == colType && !archive_ ? QVariant::fromValue(Marks(top, -1)) : QVariant();
    // The time as a number, so that the proxy sorts by time and not by the date's text.
    case EntryTimeRole: return entry.EntryTime().ToSerial();
    case VisibleRole: return top.visible;
    }
    return {};
}

QVariant MsgListModel::ChildData(const Top& top, int child, int column, int role) const {
    const MsgSnapshot& message = top.entry.children.at(static_cast<std::size_t>(child));
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case colType: return TypeCaption(message.info.type);
        case colDate: return Q(MessageDateText(message.info.date));
        // A message shows the partner of its interchange.
        case colPartner: return PartnerText(top.entry.partnerID);
        case colTransmission: return Q(ToUtf8(message.info.id1));
        case colMessage: return Q(ToUtf8(message.info.id2));
        }
        return {};
    case Qt::ToolTipRole: return column == colType ? TypeCaption(message.info.type) : QVariant();
    case MarksRole: return column == colType && !archive_ ? QVariant::fromValue(Marks(top, child)) : QVariant();
    // The same value for all messages, so entry time never decides their order among themselves.
    // VisibleRole is likewise fixed: messages show whenever their interchange does.
    case EntryTimeRole: return 0.0;
    case VisibleRole: return true;
    }
    return {};
}

QString MsgListModel::TypeCaption(const AnsiString& typeID) const {
    // One lookup both finds and inserts: `added` is true only at the first request for a type, and
    // only then is the name fetched. The cache is mutable because data() is const.
    auto [name, added] = typeNames_.try_emplace(typeID);
    if (added)
        name->second = Q(MsgTypList().TypeToShownName(ToUtf8(typeID)));
    return name->second;
}

void MsgListModel::Retranslate() {
    // Cleared before the signals, since views answer them by asking for the captions again.
    typeNames_.clear();
    // Without rows the last index would be row -1, which is invalid.
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0, colType), index(TopCount() - 1, colType), {Qt::DisplayRole});
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

QVariant MsgListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return {};
    return Q(TrEdi(section == colType && archive_ ? "Type" : kCaptions[section]));
}

MsgListProxy::MsgListProxy(MsgListModel& model, QObject* parent) : QSortFilterProxyModel(parent) {
    setSourceModel(&model);
    // Rows are filtered and sorted again as the model signals changes, so a new visibility flag
    // takes effect by itself.
    setDynamicSortFilter(true);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

bool MsgListProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // Only top-level rows are filtered; the messages below them pass.
    if (sourceParent.isValid())
        return true;
    return sourceModel()->index(sourceRow, 0).data(MsgListModel::VisibleRole).toBool();
}

bool MsgListProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The cast relies on the constructor, which sets a MsgListModel as the source.
    const auto& model = static_cast<const MsgListModel&>(*sourceModel());
    const double leftTime = left.siblingAtColumn(0).data(MsgListModel::EntryTimeRole).toDouble();
    const double rightTime = right.siblingAtColumn(0).data(MsgListModel::EntryTimeRole).toDouble();
    int order = 0;
    if (left.column() == MsgListModel::colDate) {
        order = leftTime < rightTime ? -1 : leftTime > rightTime ? 1 : 0;
        // Top-level rows are settled by time alone. Messages have equal times of 0.0, so they go
        // on to the comparison of their date texts below.
        if (!left.parent().isValid())
            return order < 0;
    }
    // Partners are ordered by their key codes through the partner list, not by the text in the
    // cell.
    if (left.column() == MsgListModel::colPartner) {
        const MsgSnapshot* a = model.EntryAt(left);
        const MsgSnapshot* b = model.EntryAt(right);
        order = a && b ? Partners().CompareByKeyCode(a->partnerID, b->partnerID) : 0;
    } else if (left.column() != MsgListModel::colDate || left.parent().isValid()) {
        // Compares as text, so the number "10" comes before "9".
        order = left.data().toString().compare(right.data().toString(), Qt::CaseInsensitive);
    }
    // With equal times as well, the result is false in both directions, as a strict ordering
    // requires.
    if (order == 0)
        return leftTime < rightTime; // equal values keep the order of their entry times
    return order < 0;
}

} // namespace qx5
