#pragma once

#include "filterengine/model/filter_object.h"

namespace qx5 {

/// INPUT in a graph text: it hands the items on the graph's own input pins to the filters inside.
class InputBoundary final : public TFilterObject {
public:
    explicit InputBoundary(TFilterObject& graph);

    /// The graph's pins: to the enclosing graph they lead to the nested one, not to this filter.
    TInputPinList& GetInputPins() override { return ParentGraph()->GetInputPins(); }
    /// The pin with that name or number, which is made when it is missing. Null when there can be none.
    TOutputPin* ProvidePin(std::string_view name);
    TFilterResult DoExecute(const PinItemPtr&) override;
};

/// OUTPUT in a graph text. Its output pins are the graph's.
class OutputBoundary final : public TFilterObject {
public:
    explicit OutputBoundary(TFilterObject& graph);

    /// The pin with that name or number, which is made when it is missing. Null when there can be none.
    TInputPin* ProvidePin(std::string_view name);
    /// Shows the item of `source` on the graph's ERROR output, until that is freed.
    void ReportError(TOutputPin& source);

    TFilterResult DoExecute(const PinItemPtr&) override;
    void FreePinItem(TOutputPin& sender, bool terminate) override;
    void EndRun() override { errorSource_ = nullptr; }

private:
    void SetPairCount(int count);

    TOutputPin* errorSource_ = nullptr;
};

} // namespace qx5
