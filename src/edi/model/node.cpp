/*
 * Finds nodes by ID and ordinal, and builds a node's path with the same count, so an ordinal from
 * a path leads `FindChild` back to that node.
 */
#include "edi/model/node.h"

#include "platform/format.h"

namespace qx5 {
namespace {

/// 1 for the first of the siblings with the node's ID.
int Ordinal(const Node& node) {
    for (int num = 1; const Node* sibling = FindChild(*node.parent, node.id, num); ++num)
        if (sibling == &node)
            return num;
    return 1;
}

} // namespace

Node* FindChild(const Node& parent, AnsiView id, int num) {
    for (const std::vector<Node*>* nodes : {&parent.children, &parent.fields})
        for (Node* node : *nodes)
            if (node->id == id && --num == 0)
                return node;
    return nullptr;
}

AnsiString NodePath(const Node& node) {
    if (!node.parent)
        return {};
    // The root adds nothing to the path, so a node directly below it starts without "|".
    AnsiString path = node.parent->parent ? NodePath(*node.parent) + '|' + node.id : node.id;
    if (const int ordinal = Ordinal(node); ordinal > 1)
        path += FormatAnsi("#%d", ordinal);
    return path;
}

} // namespace qx5
