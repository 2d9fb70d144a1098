#pragma once

#include "edi/model/basic_data_model.h"
#include "edi/model/occurrence_node.h"

namespace qx5 {

/// The base of the models whose nodes are all `OccurrenceNode`s. They have one level of repetition, which
/// `Level::subTree` and `Level::both` walk. `Level::own` shows only the current occurrence: it counts 0 or 1, has
/// no next, and neither selects nor adds.
class OccurrenceModel : public BasicDataModel {
public:
    /// What the model's nodes are made with.
    OccurrenceStore& Store() { return store_; }

    bool GetNodeDataFirst(Node* node, Level level) override;
    bool GetNodeDataNext(Node* node, Level level) override;
    int GetNodeDataCount(Node* node, Level level) override;
    int GetNodeDataIndex(Node* node, Level level) override;
    void SetNodeDataIndex(Node* node, int index, Level level) override;
    /// -1 when the node and all its ancestors are full.
    int AddNodeData(Node* node, Level level) override;
    bool AppendNodeData(Node* node) override;

    bool GetFieldDataIsEmpty(Node* node) override { return !node || Of(node).GetIsEmpty(); }
    /// The stored text, whatever the field's type.
    AnsiString GetFieldDataAsStr(Node* node, FieldTextOptions options = {}) override;

protected:
    static OccurrenceNode& Of(Node* node) { return static_cast<OccurrenceNode&>(*node); }

private:
    OccurrenceStore store_;
};

} // namespace qx5
