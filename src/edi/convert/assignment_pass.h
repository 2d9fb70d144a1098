#pragma once

#include "edi/convert/mapper.h"
#include "platform/guid.h"

#include <unordered_map>

namespace qx5 {

/// The first half of a conversion: walks the source message and gives each value to the target fields that take it.
/// A value that fails is logged, and the pass goes on.
class AssignmentPass {
public:
    /// Binds the rules of `dest`. `editor` may be empty.
    AssignmentPass(IDataModel& source, IDataModel& dest, Mapper& mapper, const Guid& editor);

    void Run();

private:
    void ReadFields(Node* node);
    void ReadField(Node* field);
    void RunCycles(Node* field, std::span<Node* const> targets);
    bool Check(Node* field, Node* target);
    bool MakeRoom(Node* target);
    bool Repeat(Node* node, Level level, Node* target);
    void Assign(Node* field, Node* target, bool& repeatFill);
    void Copy(Node* field, Node* target);

    IDataModel& source_;
    IDataModel& dest_;
    Mapper& mapper_;
    Guid editor_;
    std::unordered_map<Node*, std::vector<Node*>> targets_; ///< by source field, in the order of the target
};

} // namespace qx5
