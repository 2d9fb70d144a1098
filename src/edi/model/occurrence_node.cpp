/*
 * Keeps the occurrences of a message tree in one shared store and moves the cursors that select
 * among them. A node finds its data through the cell that its parent's current row holds for it,
 * so what it shows depends on all the cursors above it. Adding goes up the tree until there is
 * room, then appends a row and selects it, which resets the cursors below. Replaced texts and
 * outgrown rows stay in the store until the data still in use is copied to a fresh one or the root
 * is cleared.
 */
#include "edi/model/occurrence_node.h"

#include "platform/format.h"

#include <algorithm>
#include <bit>
#include <limits>

// A list is two cells: the number of occurrences held, and the place of their rows. A row has a cell for each attached
// node. The rows of a list lie side by side, in room for a power of two of them, and move when that is used up. A
// node's current list may have forgotten its first occurrences: its rows begin with the first one held.

namespace qx5 {
namespace {

constexpr std::uint32_t kCountCell = 0;
constexpr std::uint32_t kRowsCell = 1;
constexpr std::size_t kListCells = 2;

std::uint32_t CheckedPlace(std::size_t used, std::size_t wanted) {
    if (used + wanted > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw Exception(TrEdi("The message is too large."));
    return static_cast<std::uint32_t>(used);
}

} // namespace

// New cells are zero, so a fresh row has "none" for each node. Place 0 is taken from the start and
// is never given out.
OccurrenceStore::Ref OccurrenceStore::AddCells(std::size_t count) {
    const Ref ref = CheckedPlace(cells_.size(), count);
    cells_.resize(cells_.size() + count);
    return ref;
}

/// A text follows its length, which is written seven bits to a byte.
OccurrenceStore::Ref OccurrenceStore::AddText(AnsiView text) {
    const Ref ref = CheckedPlace(texts_.size(), text.size());
    if (text.data() >= texts_.data() && text.data() < texts_.data() + texts_.size())
        return AddText(AnsiString(text)); // growing would move what the view points to
    std::size_t length = text.size();
    // The low bits come first, and a set top bit says that more follow: 300 is written as AC 02,
    // and `Text()` reads it back as 0x2C + (2 << 7).
    for (; length >= 0x80; length >>= 7)
        texts_ += static_cast<char>(length | 0x80);
    texts_ += static_cast<char>(length);
    texts_ += text;
    return ref;
}

AnsiView OccurrenceStore::Text(Ref ref) const {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(texts_[ref++]);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            return {texts_.data() + ref, length};
    }
}

// The number of attached nodes is the width of a row. Attaching another one after rows exist would
// shift where each row is looked for.
void OccurrenceNode::Attach(OccurrenceNode& node) {
    node.parent = this;
    node.slot_ = static_cast<Ref>(attached_.size());
    attached_.push_back(&node);
}

void OccurrenceNode::AddField(OccurrenceNode& field) {
    Attach(field);
    fields.push_back(&field);
}

void OccurrenceNode::AddChild(OccurrenceNode& child) {
    Attach(child);
    children.push_back(&child);
}

// A node without occurrences is never full, and a field is full once it holds a text, even an
// empty one. Forgotten occurrences still count towards the limit.
bool OccurrenceNode::IsFull() const {
    const auto count = static_cast<std::size_t>(Count());
    if (count == 0 || isField)
        return count != 0;
    const std::size_t limit = Limit();
    return limit != 0 && count >= limit;
}

int OccurrenceNode::Count() const {
    const Ref data = Data();
    if (data == 0)
        return 0;
    return isField ? 1 : forgotten_ + static_cast<int>(store_.cells_[data + kCountCell]);
}

void OccurrenceNode::SetDataPointer(int index) {
    if (isField)
        return;
    int cursor = std::clamp(index, -1, Count() - 1);
    // Forgotten occurrences have no rows any more: with 3 forgotten, index 0 selects occurrence 3,
    // the first one held.
    if (cursor >= 0)
        cursor = std::max(cursor, forgotten_);
    if (cursor < 0 && cursor_ < 0)
        return; // nothing below has a cursor either
    const Ref row = cursor < 0 ? 0 : RowOf(cursor);
    // On the same row the lists below are the same too, and must keep their forgotten counts. On
    // another row those counts would belong to the wrong lists.
    const bool isOtherRow = cursor < 0 || cursor_ < 0 || row != row_; // the lists below are others then
    cursor_ = cursor;
    row_ = row;
    for (OccurrenceNode* node : attached_) {
        if (isOtherRow)
            node->forgotten_ = 0;
        if (!node->isField)
            node->SetDataPointer(0);
    }
}

// Cursors count forgotten occurrences and rows do not: with 2 forgotten, cursor 5 and 4 attached
// nodes, the row begins 12 cells behind the first one held.
OccurrenceNode::Ref OccurrenceNode::RowOf(int cursor) const {
    const auto held = static_cast<std::size_t>(cursor - forgotten_);
    return store_.cells_[Data() + kRowsCell] + static_cast<Ref>(held * attached_.size());
}

bool OccurrenceNode::Next() {
    if (Cursor() + 1 >= Count())
        return false;
    SetDataPointer(cursor_ + 1);
    return true;
}

// Selects the parent's first occurrence if none is current. When the parent has none, or this node
// is full, the parent opens a new one by the same rule. With a limit of 2, a third occurrence thus
// becomes the first in the parent's next one.
bool OccurrenceNode::AddData() {
    OccurrenceNode* above = Parent();
    if (above && above->cursor_ < 0)
        above->SetDataPointer(0);
    const bool needsRoom = IsFull() || (above && above->cursor_ < 0);
    if (needsRoom && (!above || !above->AddData()))
        return false;
    // An empty text still gets a place of its own, which is not 0, so the field counts as present.
    if (isField)
        SetData(store_.AddText({}));
    else
        AppendOccurrence();
    return true;
}

void OccurrenceNode::AppendOccurrence() {
    if (Data() == 0)
        SetData(store_.AddCells(kListCells));
    auto& cells = store_.cells_;
    const Ref list = Data();
    const Ref count = cells[list + kCountCell];
    // The room is always a power of two, so a count of 1, 2, 4 or 8 means that it is used up and
    // must double, while a count of 3 leaves one row free.
    if (count == 0 || std::has_single_bit(count)) {
        const std::size_t used = count * attached_.size();
        const Ref rows = store_.AddCells(count == 0 ? attached_.size() : 2 * used);
        // The iterators are taken only after `AddCells()`, since growing a deque invalidates them.
        std::copy_n(cells.begin() + cells[list + kRowsCell], used, cells.begin() + rows);
        cells[list + kRowsCell] = rows;
    }
    ++cells[list + kCountCell];
    SetDataPointer(forgotten_ + static_cast<int>(count));
}

void OccurrenceNode::ClearData() {
    SetDataPointer(-1);
    // Without a current parent occurrence there is no cell to write: `SetData()` would then hit
    // cells at the very start of the store.
    if (Data() != 0)
        SetData(0);
    forgotten_ = 0;
    if (!parent)
        store_ = {};
}

// The old store must last until the copy is complete, as `Keep()` reads from it. The nodes refer
// to the store object itself, so they all see the new content after the move.
void OccurrenceNode::ForgetEarlierOccurrences() {
    OccurrenceStore kept;
    rootData_ = Keep(rootData_, true, kept);
    store_ = std::move(kept);
}

OccurrenceNode::Ref OccurrenceNode::Keep(Ref data, bool isCurrent, OccurrenceStore& to) {
    if (data == 0)
        return 0;
    if (isField)
        return to.AddText(store_.Text(data));
    const auto& cells = store_.cells_;
    const Ref held = cells[data + kCountCell];
    // Only the list on the path of current occurrences loses rows. With 5 held and the cursor on
    // index 3, rows 3 and 4 are copied, 3 are forgotten, and the count remains 5.
    const Ref first = isCurrent && cursor_ >= 0 ? static_cast<Ref>(cursor_ - forgotten_) : 0;
    const Ref rows = cells[data + kRowsCell];
    const std::size_t width = attached_.size();
    const Ref list = to.AddCells(kListCells);
    // Rounding up keeps the power-of-two room that `AppendOccurrence()` relies on: 3 kept rows get
    // room for 4.
    const Ref keptRows = to.AddCells(std::bit_ceil(std::max<std::size_t>(held - first, 1)) * width);
    to.cells_[list + kCountCell] = held - first;
    to.cells_[list + kRowsCell] = keptRows;
    for (Ref row = first; row < held; ++row) {
        const bool isCurrentRow = isCurrent && static_cast<int>(row) == cursor_ - forgotten_;
        for (OccurrenceNode* node : attached_)
            to.cells_[keptRows + (row - first) * width + node->slot_] =
                node->Keep(cells[rows + row * width + node->slot_], isCurrentRow, to);
    }
    // Done after the loop, which still compares rows with the old `forgotten_`. The current row is
    // now the first one kept.
    if (isCurrent && cursor_ >= 0) {
        forgotten_ += static_cast<int>(first);
        row_ = keptRows;
    }
    return list;
}

AnsiView OccurrenceNode::GetValue() const {
    // A field without data needs no check: place 0 of the texts holds a zero byte, which reads as
    // a text of length 0.
    return isField ? store_.Text(Data()) : AnsiView();
}

void OccurrenceNode::StoreValue(AnsiView value) {
    // Stored before any occurrence is opened, so that a message that is too large throws without
    // having moved a cursor.
    const Ref text = store_.AddText(value);
    if (Parent()->cursor_ < 0)
        Parent()->SetDataPointer(0);
    if (Parent()->cursor_ >= 0 || Parent()->AddData())
        SetData(text);
}

bool OccurrenceNode::GetIsEmpty() const {
    return isField ? GetValue().empty() : cursor_ < 0 || IsEmptyRow(row_);
}

bool OccurrenceNode::IsEmptyRow(Ref row) const {
    return std::ranges::all_of(
        attached_, [&](const OccurrenceNode* node) { return node->IsEmptyData(store_.cells_[row + node->slot_]); });
}

// Occurrences that exist but hold only empty texts count as empty, however deep they lie.
bool OccurrenceNode::IsEmptyData(Ref data) const {
    if (data == 0)
        return true;
    if (isField)
        return store_.Text(data).empty();
    for (Ref i = 0; i < store_.cells_[data + kCountCell]; ++i)
        if (!IsEmptyRow(store_.cells_[data + kRowsCell] + static_cast<Ref>(i * attached_.size())))
            return false;
    return true;
}

OccurrenceNode::Ref OccurrenceNode::Data() const {
    if (!parent)
        return rootData_;
    return Parent()->cursor_ < 0 ? 0 : store_.cells_[Parent()->row_ + slot_];
}

// Below the root, the parent must have a current occurrence, because its row is where the cell
// lies.
void OccurrenceNode::SetData(Ref data) {
    (parent ? store_.cells_[Parent()->row_ + slot_] : rootData_) = data;
}

} // namespace qx5
