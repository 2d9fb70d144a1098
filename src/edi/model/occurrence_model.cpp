/*
 * Carries out the data model's calls on `OccurrenceNode`s. A null node counts as one without data,
 * `Level::own` is settled here, and the rest goes to the node, whose cursor and store hold all the
 * state.
 */
#include "edi/model/occurrence_model.h"

#include "foundation/text.h"

#include <algorithm>

namespace qx5 {

bool OccurrenceModel::GetNodeDataFirst(Node* node, Level level) {
    SetNodeDataIndex(node, 0, level);
    // With `Level::own` the call above moves nothing, so this tells whether an occurrence is
    // current already.
    return node && Of(node).Cursor() >= 0;
}

bool OccurrenceModel::GetNodeDataNext(Node* node, Level level) {
    return node && level != Level::own && Of(node).Next();
}

int OccurrenceModel::GetNodeDataCount(Node* node, Level level) {
    const int count = node ? Of(node).Count() : 0;
    return level == Level::own ? std::min(count, 1) : count;
}

int OccurrenceModel::GetNodeDataIndex(Node* node, Level level) {
    const int cursor = node ? Of(node).Cursor() : -1;
    return level == Level::own ? std::min(cursor, 0) : cursor;
}

void OccurrenceModel::SetNodeDataIndex(Node* node, int index, Level level) {
    if (node && level != Level::own)
        Of(node).SetDataPointer(index);
}

int OccurrenceModel::AddNodeData(Node* node, Level level) {
    if (!node || (level != Level::own && !Of(node).AddData()))
        return -1;
    return Of(node).Cursor();
}

bool OccurrenceModel::AppendNodeData(Node* node) {
    // A full node is refused first, because `AddData()` would otherwise go on in a new occurrence
    // of an ancestor.
    return node && !Of(node).IsFull() && Of(node).AddData();
}

AnsiString OccurrenceModel::GetFieldDataAsStr(Node* node, FieldTextOptions options) {
    const AnsiView value = node ? Of(node).GetValue() : AnsiView();
    return options.trim ? Trim(value) : AnsiString(value);
}

} // namespace qx5
