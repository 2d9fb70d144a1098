#pragma once

#include "edi/model/data_model.h"

namespace qx5 {

/// Makes each repetition of `node` on that level the current one in turn. False when there is none.
template <class Visit>
bool ForEachRepetition(IDataModel& model, Node* node, Level level, const Visit& visit) {
    if (!model.GetNodeDataFirst(node, level))
        return false;
    do {
        visit();
    } while (model.GetNodeDataNext(node, level));
    return true;
}

/// Calls `visit(node)` for every repetition of every node below `parent`, in the order of the message.
template <class Visit>
void WalkData(IDataModel& model, Node* parent, const Visit& visit) {
    for (Node* node : model.EnumChildNodes(parent)) {
        ForEachRepetition(model, node, Level::subTree, [&] {
            ForEachRepetition(model, node, Level::own, [&] { visit(node); });
            WalkData(model, node, visit);
        });
    }
}

} // namespace qx5
