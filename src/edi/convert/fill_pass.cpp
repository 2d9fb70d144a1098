/*
 * Completes the target message from the rules of its own fields. `FillNodes` adds missing
 * mandatory nodes and fills constants, times, increments and free values at each repetition as it
 * becomes current. Counters need the final number of nodes, so the first walk only notes in
 * `hasCounters_` that there are some, and a second walk writes them.
 */
#include "edi/convert/fill_pass.h"

#include "common/errors/fault_report.h"
#include "common/global_lock.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "edi/convert/data_walk.h"
#include "edi/convert/field_values.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "script/variant.h"

namespace qx5 {
namespace {

using script::Value;
using Counts = std::map<AnsiString, std::int64_t, CaseBlindLess>;

/// A segment group counts as mandatory on its own level whatever its definition says, so both levels are asked.
bool IsMandatory(IDataModel& model, Node* node) {
    // A node that is mandatory on its own level but conditional as a subtree gives false, so an
    // optional group is not created.
    const TNodeStatus subTree = model.GetNodeStatus(node, Level::subTree);
    return model.GetNodeStatus(node, Level::own) == TNodeStatus::stMandatory && subTree != TNodeStatus::stConditional &&
           subTree != TNodeStatus::stNotused;
}

/// How often each node occurs, by name. A field occurs with its node, whether it has a value or not.
Counts CountNodes(IDataModel& model) {
    std::unordered_map<Node*, std::int64_t> repetitions;
    // The walk visits repetitions on the own level, so a group without data of its own adds
    // nothing for itself.
    WalkData(model, model.GetRootNode(), [&](Node* node) { ++repetitions[node]; });

    Counts counts;
    for (const auto& entry : repetitions) {
        // Nodes that share a name, whatever its case, are added up. A node that occurs three times
        // adds 3 to its own name and 3 to that of each of its fields.
        const auto add = [&](Node* node) { counts[model.GetFieldname(node)] += entry.second; };
        add(entry.first);
        ForEachField(model, entry.first, add);
    }
    return counts;
}

} // namespace

void FillPass::Run() {
    FillNodes(dest_.GetRootNode());
    if (hasCounters_)
        FillCounters();
}

void FillPass::FillNodes(Node* parent) {
    for (Node* node : dest_.EnumChildNodes(parent)) {
        // An absent node that is not mandatory stays absent: the loop below then has no repetition
        // to visit, and its children are not reached either.
        if (!dest_.GetNodeDataFirst(node, Level::subTree) && IsMandatory(dest_, node))
            dest_.AddNodeData(node, Level::subTree);
        ForEachRepetition(dest_, node, Level::subTree, [&] {
            const bool hasData = ForEachRepetition(dest_, node, Level::own, [&] { FillFields(node); });
            // The loop over the own level has already ended without a visit, so the repetition
            // added here must be filled separately.
            if (!hasData && dest_.GetNodeStatus(node, Level::own) == TNodeStatus::stMandatory) {
                dest_.AddNodeData(node, Level::own);
                FillFields(node);
            }
            // The children belong to the subtree repetition that is current now, so the descent
            // has to happen inside this visit.
            FillNodes(node);
        });
    }
}

void FillPass::FillFields(Node* node) {
    ForEachField(dest_, node, [this](Node* field) {
        TNodeSource* rule = dest_.GetNodeSource(field);
        if (!rule)
            return;
        const Value value = ValueFor(field, *rule);
        const AnsiString text = value.GetKind() == Value::Kind::Null ? AnsiString() : script::VariantToString(value);
        // A rule without a result leaves the field as it is, including a value assigned earlier.
        if (text.empty())
            return;
        // A value that does not fit costs only this field. `ValueFor` runs outside this block, so
        // its exceptions are not caught here.
        try {
            StoreVariantAsText(dest_, field, value);
        } catch (const std::exception& error) {
            SysWatch().Warning(Format(TrEdi("Error assigning value \"%s\" to field \"%s\": [%s] %s"), text,
                                      dest_.GetNodeShortName(field), GradeTag(error), error.what()));
        }
    });
}

Value FillPass::ValueFor(Node* field, TNodeSource& rule) {
    using enum TNodeSourceType;
    switch (rule.GetSourceType()) {
    case nsConstant: return Value::String(static_cast<TNodeSourceConstant&>(rule).Value());
    case nsAutoFillTime: return Value::String(CurrentTime(field));
    case nsAutoFillIncr: return Value::String(NextIncrement(field));
    case nsAutoFillIncrLocal: return Value::Integer(static_cast<TNodeSourceAutoFillIncrementLocal&>(rule).Next());
    case nsFillFree: return mapper_.FillFree(field);
    case nsAutoFillCounter:
        // A counter that names no node does not call for the second walk. The empty result makes
        // `FillFields` pass the field over for now.
        hasCounters_ = hasCounters_ || !static_cast<TNodeSourceAutoFillCounter&>(rule).CountedNode().empty();
        return {};
    default: return {};
    }
}

AnsiString FillPass::CurrentTime(Node* field) const {
    const TFieldTypeInfo& type = dest_.GetFieldTypeInfo(field);
    // A field that is no date or time has no date format to use, so it gets "YYMMDD".
    return ToAnsi(DateTimeToStrFmt(IsDateOrTime(type.fieldType) ? type.frmtStr : "YYMMDD", Now()));
}

/// The number is on disk before it is used, so it is never drawn twice, whatever becomes of the conversion.
AnsiString FillPass::NextIncrement(Node* field) const {
    const std::string path =
        TSettingsManager::BuildPath({"Increments", converterName_, partner_, ToUtf8(dest_.GetFieldname(field))}, true);
    // The lock spans reading and writing back, so two conversions cannot draw the same number.
    // Without a stored value the first one is 1, and each converter, partner and field name has
    // its own series.
    const std::lock_guard lock(SafeGlobalResources());
    const std::int64_t next = Settings().GetGlobalDef(path, std::int64_t{0}) + 1;
    Settings().SetGlobalSetting(path, next);
    return IntToAnsi(next);
}

void FillPass::FillCounters() {
    // One count before the walk is enough, since writing the sums adds no nodes.
    Counts counts = CountNodes(dest_);
    WalkData(dest_, dest_.GetRootNode(), [&](Node* node) {
        ForEachField(dest_, node, [&](Node* field) {
            // A field without a rule gives a null pointer here as well and is skipped.
            const auto* counter = dynamic_cast<TNodeSourceAutoFillCounter*>(dest_.GetNodeSource(field));
            if (!counter)
                return;
            std::int64_t sum = 0;
            // With three of "A" and two of "B", "A+B" gives 5. A name that does not occur adds 0.
            for (const AnsiString& name : SplitStrings(counter->CountedNode(), '+'))
                sum += counts[name];
            dest_.SetFieldDataFromInt(field, sum);
        });
    });
}

} // namespace qx5
