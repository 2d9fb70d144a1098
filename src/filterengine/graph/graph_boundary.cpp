/*
 * Implements the two filters at the edges of a graph, which carry items across them. While a graph
 * is loaded, pins are made on demand by name or number. During a run the input side passes on what
 * stands on the graph's own input pins, and the output side passes what reaches it to the pins
 * that the enclosing graph sees. An error reported from inside is shown there too, and its source
 * is remembered until the item is freed.
 */
#include "filterengine/graph/graph_boundary.h"

#include "foundation/numbers.h"

namespace qx5 {
namespace {

constexpr std::string_view kSuccess = "Success";
constexpr int kErrorInput = 1;

FilterShape BoundaryShape() {
    return {Tr("GraphInOut"), "GRAPHIO", 0, 0};
}

/// The position that `name` has, or would get, among `pins`.
std::optional<int> PositionFor(const TInputPinList& pins, std::string_view name) {
    if (const auto known = pins.IndexOf(name))
        return known;
    // A number is taken as the position itself, any other text means the next free one: with three
    // pins "7" gives 7 and "Rest" gives 3.
    const int position = StrToIntDef(name, pins.Count());
    const bool possible = position >= 0 && position < TInputPinList::kMaxCount && !name.empty();
    return possible && !SameText(name, kSuccess) ? std::optional(position) : std::nullopt;
}

/// The input "Error" has no numbered output, so those behind it move up.
int OutputFor(int input) {
    // Input 0 stays at output 0, 2 goes to 1 and 3 to 2. Callers leave input 1 out, as it would
    // share output 1 with input 2.
    return input > kErrorInput ? input - 1 : input;
}

} // namespace

InputBoundary::InputBoundary(TFilterObject& graph) : TFilterObject(BoundaryShape()) {
    Place(&graph, graph.ID() + "_Input");
}

TOutputPin* InputBoundary::ProvidePin(std::string_view name) {
    if (SameText(name, TOutputPinList::kErrorPinName))
        return &GetOutputPins().ErrorPin();
    const auto position = PositionFor(GetInputPins(), name);
    if (!position)
        return nullptr;
    // Gaps are filled, so asking for "4" makes the pins before it as well. Both sides grow alike
    // because `DoExecute` passes input i to output i.
    if (*position >= GetInputPins().Count()) {
        GetInputPins().SetCount(*position + 1);
        GetOutputPins().SetCount(*position + 1);
        if (!TryStrToInt(name))
            GetInputPins()[*position].name = name;
    }
    return &GetOutputPins()[*position];
}

TFilterResult InputBoundary::DoExecute(const PinItemPtr&) {
    if (!GetInputPins().GetReady())
        return TFilterResult::frPreconditionFailed;
    const auto operation = BeginOwnOperation();
    for (int i = 0; i < GetInputPins().Count(); ++i)
        PassThrough(i, i);
    return TFilterResult::frOK;
}

OutputBoundary::OutputBoundary(TFilterObject& graph) : TFilterObject(BoundaryShape()) {
    Place(&graph, graph.ID() + "_Output");
    // "Success" and "Error" hold positions 0 and 1 from the start, so a pin with a new name gets
    // position 2 or higher.
    SetPairCount(2);
    GetInputPins()[0].name = GetOutputPins()[0].name = kSuccess;
    GetInputPins()[kErrorInput].name = "Error";
}

void OutputBoundary::SetPairCount(int count) {
    GetInputPins().SetCount(count);
    GetOutputPins().SetCount(count);
}

TInputPin* OutputBoundary::ProvidePin(std::string_view name) {
    const auto position = PositionFor(GetInputPins(), name);
    if (!position)
        return nullptr;
    if (*position >= GetInputPins().Count()) {
        SetPairCount(*position + 1);
        if (!TryStrToInt(name))
            GetInputPins()[*position].name = GetOutputPins()[OutputFor(*position)].name = name;
    }
    return &GetInputPins()[*position];
}

void OutputBoundary::ReportError(TOutputPin& source) {
    errorSource_ = &source;
    GetOutputPins().ErrorPin().SetPinItem(source.GetPinItem());
}

TFilterResult OutputBoundary::DoExecute(const PinItemPtr&) {
    TInputPinList& inputs = GetInputPins();
    // An item on "Error" goes out alone, without waiting for the other inputs.
    if (inputs[kErrorInput].IsReady()) {
        GetOutputPins().ErrorPin().PassThrough(inputs[kErrorInput]);
        return TFilterResult::frOK;
    }
    // All are checked before the first is passed, so the items leave together or not at all.
    for (int i = 0; i < inputs.Count(); ++i) {
        if (i != kErrorInput && !inputs[i].IsReady())
            return TFilterResult::frPreconditionFailed;
    }
    const auto operation = BeginOwnOperation();
    for (int i = 0; i < inputs.Count(); ++i) {
        if (i != kErrorInput)
            PassThrough(i, OutputFor(i));
    }
    return TFilterResult::frOK;
}

void OutputBoundary::FreePinItem(TOutputPin& sender, bool terminate) {
    sender.Release();
    // The pointer is cleared before the signal goes out, so a call that comes back here meanwhile
    // cannot signal the same source twice.
    if (&sender == &GetOutputPins().ErrorPin() && errorSource_)
        std::exchange(errorSource_, nullptr)->SignalFree(terminate);
}

} // namespace qx5
