/*
 * Walks a model's structure recursively, using only the `IDataModel` interface.
 */
#include "edi/model/data_model.h"

namespace qx5 {

void ForEachField(IDataModel& model, Node* node, const std::function<void(Node*)>& visit) {
    for (Node* field : model.EnumFields(node)) {
        if (model.GetNodeIsField(field))
            visit(field);
        else
            ForEachField(model, field, visit);
    }
}

// A node's own fields come before those of its children; a null node visits nothing.
void ForEachFieldBelow(IDataModel& model, Node* node, const std::function<void(Node*)>& visit) {
    ForEachField(model, node, visit);
    for (Node* child : model.EnumChildNodes(node))
        ForEachFieldBelow(model, child, visit);
}

} // namespace qx5
