/*
 * Moves values from the source model to the target model, driven by the data found in the source.
 * The constructor maps each source field to the target fields whose rules name it; `Run` then
 * walks the source and passes each value that is not empty to `RunCycles`, which checks the
 * targets, makes room and assigns. Both models keep a current repetition, and reads and writes go
 * to whichever is current, so the order of the steps matters. A failed check or assignment is
 * logged, while a stopped script or an endless loop ends the pass.
 */
#include "edi/convert/assignment_pass.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "edi/convert/data_walk.h"
#include "edi/convert/field_values.h"
#include "edi/convert/script_messages.h"
#include "foundation/numbers.h"

namespace qx5 {
namespace {

/// The most assignment cycles for one source value.
constexpr int kInfiniteLoop = 10000;

} // namespace

AssignmentPass::AssignmentPass(IDataModel& source, IDataModel& dest, Mapper& mapper, const Guid& editor)
    : source_(source), dest_(dest), mapper_(mapper), editor_(editor) {
    ForEachFieldBelow(dest_, dest_.GetRootNode(), [&](Node* target) {
        const std::optional<AnsiString> name = dest_.GetNodeSource(target) ? mapper_.BindRule(target) : std::nullopt;
        // A target without a rule, or whose rule names a field that the source does not have, gets
        // no entry and is never assigned here.
        if (Node* field = name ? source_.GetNode(*name) : nullptr)
            targets_[field].push_back(target);
    });
}

void AssignmentPass::Run() {
    WalkData(source_, source_.GetRootNode(), [this](Node* node) { ReadFields(node); });
}

void AssignmentPass::ReadFields(Node* node) {
    // What is not a field is a composite: the recursion descends into each of its repetitions
    // until it reaches fields.
    for (Node* field : source_.EnumFields(node)) {
        if (source_.GetNodeIsField(field))
            ReadField(field);
        else if (!ForEachRepetition(source_, field, Level::subTree, [&] { ReadFields(field); }))
            ReadFields(field); // in some syntaxes a composite has no repetitions of its own
    }
}

void AssignmentPass::ReadField(Node* field) {
    const auto targets = targets_.find(field);
    // The repetitions on the own level are walked inside each one on the subtree level, so every
    // value of a repeating field becomes current once. An empty value starts no cycle, and so runs
    // no check or assignment.
    ForEachRepetition(source_, field, Level::subTree, [&] {
        ForEachRepetition(source_, field, Level::own, [&] {
            if (targets != targets_.end() && !source_.GetFieldDataIsEmpty(field))
                RunCycles(field, targets->second);
        });
    });
}

void AssignmentPass::RunCycles(Node* field, std::span<Node* const> targets) {
    bool repeatFill = true;
    // `Assign` hands `repeatFill` to the mapper, which can set it to ask for another cycle with
    // the same source value. If it is set in the first two cycles and not in the third, the value
    // is assigned in three cycles.
    for (int cycle = 1; repeatFill; ++cycle) {
        repeatFill = false;
        std::vector<Node*> chosen;
        // All checks of a cycle run before its first assignment, so a check sees the target as the
        // previous cycle left it, not half changed by this one.
        std::ranges::copy_if(targets, std::back_inserter(chosen), [&](Node* target) { return Check(field, target); });
        for (Node* target : chosen) {
            if (MakeRoom(target)) {
                Assign(field, target, repeatFill);
            } else {
                SysWatch().Error(
                    Format(
                        TrEdi(
                            "No further repetition is possible for field \"%s\". The value of field \"%s\" was not assigned."),
                        dest_.GetFieldname(target), source_.GetFieldname(field)),
                    0, MappingExtra(editor_, dest_.GetFieldname(target)));
            }
        }
        // The test follows the cycle's work, so cycle 10000 still assigns before the exception
        // leaves the pass.
        if (cycle == kInfiniteLoop)
            throw Exception(mapper_.EndlessLoopText(field, targets, FloatToGrouped(kInfiniteLoop, 0)));
    }
}

bool AssignmentPass::Check(Node* field, Node* target) {
    try {
        return mapper_.Check(field, target);
    } catch (const script::ScriptStopped&) {
        // This goes ahead of the broader handlers, so that a stop ends the pass instead of
        // counting as a failed check.
        throw;
    } catch (const EScriptException& error) {
        SysWatch().Error(
            Format(TrEdi("Error in check for assignment of field \"%s\" to field \"%s\" (assignment skipped): %s"),
                   source_.GetFieldname(field), dest_.GetFieldname(target), error.what()),
            0, ScriptExtra(editor_, error.position));
    } catch (const std::exception& error) {
        SysWatch().Error(
            Format(TrEdi("Error in check for assignment of field \"%s\" to field \"%s\" (assignment skipped): [%s] %s"),
                   source_.GetFieldname(field), dest_.GetFieldname(target), GradeTag(error), error.what()),
            0, MappingExtra(editor_, dest_.GetFieldname(target)));
    }
    // A check that failed counts as a "no" for this target only.
    return false;
}

/// A second value opens a further repetition of the field where it may repeat, and otherwise of its parent.
/// False when the model refuses, so that the value would overwrite an earlier one.
bool AssignmentPass::MakeRoom(Node* target) {
    Node* parent = dest_.GetNodeParent(target);
    const bool parentHasData = dest_.GetNodeDataCount(parent, Level::own) > 0;
    const bool empty = dest_.GetFieldDataIsEmpty(target);
    // The current repetition still has a free place for this field, so nothing needs to be opened.
    if (parentHasData && empty)
        return true;

    // -1 means no limit. Otherwise the amount counts without its sign: with 3 or -3 and two
    // repetitions present, a third may be opened.
    const int limit = dest_.GetNodeConstraints(target, Level::own);
    const bool mayRepeat = limit == -1 || dest_.GetNodeDataCount(target, Level::subTree) < std::abs(limit);
    if (!empty && mayRepeat && Repeat(target, Level::subTree, target))
        return true;
    // The parent has no data of its own yet, so its first repetition gives the field its place.
    if (!parentHasData) {
        dest_.AddNodeData(parent, Level::own);
        return true;
    }
    // This is false only when the parent's own limit is not 1 and its subtree limit is 1. Just
    // then is a repetition on the own level tried by itself first.
    const bool subTreeRepeats =
        dest_.GetNodeConstraints(parent, Level::own) == 1 || dest_.GetNodeConstraints(parent, Level::subTree) != 1;
    if (!subTreeRepeats && Repeat(parent, Level::own, target))
        return true;
    // A new subtree repetition comes first, so that the own repetition is then added within it.
    // The second call stands to the left of `||` because it must run even when the first one
    // succeeded.
    const bool opened = Repeat(parent, Level::subTree, target);
    return Repeat(parent, Level::own, target) || opened;
}

/// Whether adding a repetition of `node` has made room for `target`. Some models answer a refusal with their current
/// repetition, so the answer alone proves nothing.
bool AssignmentPass::Repeat(Node* node, Level level, Node* target) {
    const int count = dest_.GetNodeDataCount(node, level);
    // If the model answers 0 but the count stays at 1 and the target still holds its value, the
    // result is false. A changed count or an emptied target proves that there is room.
    return dest_.AddNodeData(node, level) >= 0 &&
           (dest_.GetNodeDataCount(node, level) != count || dest_.GetFieldDataIsEmpty(target));
}

void AssignmentPass::Assign(Node* field, Node* target, bool& repeatFill) {
    try {
        // When `Map` returns false, the value is still to be transferred, and a plain copy does
        // it.
        if (!mapper_.Map(field, target, repeatFill))
            Copy(field, target);
        return;
    } catch (const script::ScriptStopped&) {
        throw;
    } catch (const EScriptException& error) {
        SysWatch().Error(Format(TrEdi("Error assigning value of field \"%s\" to field \"%s\": %s"),
                                source_.GetNodeShortName(field), dest_.GetNodeShortName(target), error.what()),
                         0, ScriptExtra(editor_, error.position));
    } catch (const std::exception& error) {
        SysWatch().Error(Format(TrEdi("Error assigning value of field \"%s\" to field \"%s\": [%s] %s"),
                                source_.GetNodeShortName(field), dest_.GetNodeShortName(target), GradeTag(error),
                                error.what()),
                         0, MappingExtra(editor_, dest_.GetFieldname(target)));
    }
    // Only a logged failure gets here; clearing the target keeps a partly assigned value out of
    // the message.
    dest_.SetFieldData(target, {});
}

void AssignmentPass::Copy(Node* field, Node* target) {
    const TFieldType type = dest_.GetFieldTypeInfo(target).fieldType;
    // A mismatch only warns, and the copy is tried all the same. If the conversion below throws,
    // `Assign` logs it and clears the target.
    if (!CompatibleFieldTypes(type, source_.GetFieldTypeInfo(field).fieldType)) {
        SysWatch().Warning(Format(TrEdi("Type mismatch (D:\"%s\" S:\"%s\") - possibly incorrect assignment!"),
                                  dest_.GetFieldname(target), source_.GetFieldname(field)),
                           0, MappingExtra(editor_, dest_.GetFieldname(target)));
    }
    StoreVariant(dest_, target, ReadAsTypeOf(source_, field, type));
}

} // namespace qx5
