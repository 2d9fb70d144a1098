#include "filterengine/filters/flow_filters.h"

#include "common/errors/fault_report.h"
#include "platform/files.h"

namespace qx5 {

using enum TFilterResult;
using enum TFilterState;

TFilterResult TFilter_DirectInput::DoExecute(const PinItemPtr& inputItem) {
    if (!inputItem)
        return frPreconditionFailed;
    const auto operation = BeginOwnOperation();
    SetOutputItem(0, inputItem);
    return frOK;
}

TFilterResult TFilter_FileReader::DoExecute(const PinItemPtr&) {
    if (!FileExists(fileName_))
        return frPreconditionFailed;
    const auto operation = BeginOwnOperation();
    PinItemPtr item = CreatePinItem(fileName_);
    try {
        item->GetStream();
    } catch (const Exception& error) {
        LogFault(error, Format(Tr("Error opening file \"%s\": [%s] %s"), fileName_, GradeTag(error), error.what()));
        return frError;
    }
    SetOutputItem(0, std::move(item));
    return frOK;
}

TFilterResult TFilter_Splitter::Execute() {
    for (int output = 0; output < GetOutputPins().Count(); ++output)
        PassThrough(0, output);
    if (GetOutputPins().Count() == 0)
        ReleaseInputs();
    return frOK;
}

TFilterResult TFilter_Conditional::Execute() {
    PassThrough();
    for (int input = 1; input < GetInputPins().Count(); ++input)
        GetInputPins()[input].SignalFree();
    return frOK;
}

TFilterResult TFilter_Merger::DoExecute(const PinItemPtr&) {
    std::vector<int> ready;
    for (int input = 0; input < GetInputPins().Count(); ++input) {
        if (GetInputPins()[input].IsReady())
            ready.push_back(input);
    }
    if (ready.empty())
        return frPreconditionFailed;
    const auto operation = BeginOwnOperation();
    const bool outputBusy = GetOutputPins()[0].IsReady();
    if (!outputBusy)
        PassThrough(ready.front(), 0);
    SetState(outputBusy || ready.size() > 1 ? fsSuspended : fsTerminated);
    return frOK;
}

void TFilter_Merger::FreePinItem(TOutputPin& sender, bool terminate) {
    sender.Release();
    if (terminate)
        SetState(fsTerminated);
    else if (State() == fsSuspended)
        SetState(fsReady);
}

TFilterResult TFilter_PinActionBase::Execute() {
    GetInputItem().AddAction(action_);
    PassThrough();
    return frOK;
}

} // namespace qx5
