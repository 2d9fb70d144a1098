#pragma once

#include "edi/model/dict/dictionary.h"
#include "edi/model/field_type.h"
#include "edi/model/node_source.h"

#include <any>
#include <memory>
#include <vector>

namespace qx5 {

/// What a status or constraint reads where the node has none.
inline constexpr int kErrNotSupported = -1000;

/// The numbers are stored in structure files.
enum class TNodeStatus { stMandatory, stConditional, stNotused, errNotSupported = kErrNotSupported };

/// A level of repetition. VDA records have two; the other syntaxes have one, and each says how it serves the three.
/// A walk over all data steps through `subTree` and, inside each repetition found, through `own`.
enum class Level {
    own,     ///< the node alone
    subTree, ///< the node together with everything below it
    both     ///< the two as one sequence; for counting and stepping only
};

/// Whether, and how often, a node occurs on one level.
struct NodeLimits {
    TNodeStatus status = TNodeStatus::stMandatory;
    int constr = 1;
};

struct NodeLevels {
    NodeLimits own;
    NodeLimits subTree;

    NodeLimits& operator[](Level level) { return level == Level::own ? own : subTree; }
};

/// One group, segment, record, composite or field of a message structure. Each syntax derives its own nodes from it,
/// and its model owns them. Outside the model a `Node*` is only a handle that is passed back to `IDataModel`.
struct Node {
    Node() = default;
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    AnsiString id;
    AnsiString name;
    AnsiString description;
    int index = 0;
    NodeLevels limits;
    NodeLevels origLimits; ///< as the base message has them, before subsetting

    Node* parent = nullptr;
    std::vector<Node*> fields;   ///< simple fields and composites
    std::vector<Node*> children; ///< groups, segments and records

    bool isField = false; ///< carries a value, and the members below
    int size = 0;
    TFieldDataChars dataChars = TFieldDataChars::fdcAlphaNum;
    TFieldTypeInfo typeInfo;
    TFieldDictInfo dictInfo;
    std::shared_ptr<TNodeSource> source;
    std::shared_ptr<TNodeSource> origSource;

    std::any viewTag;
};

/// The `num`-th (from 1) of the node's children, and then of its fields, that has this ID; null when there is none.
Node* FindChild(const Node& parent, AnsiView id, int num = 1);

/// The IDs from below the root down to the node, joined by "|". The second and later of equally named siblings
/// carry "#" and their ordinal: "UNB|UNH|FTX|C108|4440#2".
AnsiString NodePath(const Node& node);

} // namespace qx5
