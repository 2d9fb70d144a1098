#pragma once

#include "filterengine/model/filter_object.h"

namespace qx5 {

// The filters that bring an item into a graph and steer it, without looking at its data.

/// Starts a graph with the item that it runs for.
class TFilter_DirectInput final : public TFilterObject {
public:
    TFilter_DirectInput() : TFilterObject({Tr("Direct input"), "DIRECTINPUT", 0, 1}) {}
    TFilterResult DoExecute(const PinItemPtr& inputItem) override;
};

/// Starts a graph with a fixed file, if that exists.
class TFilter_FileReader final : public TFilterObject {
public:
    TFilter_FileReader() : TFilterObject({Tr("Filereader"), "FILEREADER", 0, 1}) {}
    TFilterResult DoExecute(const PinItemPtr&) override;

private:
    PropertyTable Properties() override { return {Required("FileName", fileName_)}; }

    Path fileName_;
};

/// Puts the same item on all its outputs.
class TFilter_Splitter final : public TFilterObject {
public:
    TFilter_Splitter() : TFilterObject({Tr("Splitter"), "SPLIT", 1, 0}) {}
    void Init() override { GetOutputPins().SetCount(outPinCount_); }

private:
    PropertyTable Properties() override { return {Required("OutPinCount", outPinCount_)}; }
    TFilterResult Execute() override;

    int outPinCount_ = 0;
};

/// Holds the item of input 0 back until every further input has one too.
class TFilter_Conditional final : public TFilterObject {
public:
    TFilter_Conditional() : TFilterObject({Tr("Condition"), "IF"}) {}
    void Init() override { GetInputPins().SetCount(1 + condPinCount_); }

private:
    PropertyTable Properties() override { return {Required("ConditionalPinCount", condPinCount_)}; }
    bool ValidateProperties() override { return condPinCount_ >= 0 && condPinCount_ < TInputPinList::kMaxCount; }
    TFilterResult Execute() override;

    int condPinCount_ = 0;
};

/// Passes the items of all its inputs on, one after the other.
class TFilter_Merger final : public TFilterObject {
public:
    TFilter_Merger() : TFilterObject({Tr("Merger"), "MERGE", 0, 1}) {}
    void Init() override { GetInputPins().SetCount(inPinCount_); }
    TFilterResult DoExecute(const PinItemPtr&) override;
    void FreePinItem(TOutputPin& sender, bool terminate) override;

private:
    PropertyTable Properties() override { return {Required("InPinCount", inPinCount_)}; }

    int inPinCount_ = 0;
};

/// The base of the filters that give an item something to do when it is released.
class TFilter_PinActionBase : public TFilterObject {
protected:
    explicit TFilter_PinActionBase(TPinItemAction action)
        : TFilterObject({Tr("PinAction"), "PINACTION"}), action_(action) {}

private:
    TFilterResult Execute() override;

    TPinItemAction action_;
};

/// Has the item's file deleted once nobody needs the item any more.
class TFilter_PADeleteFile final : public TFilter_PinActionBase {
public:
    TFilter_PADeleteFile() : TFilter_PinActionBase(TPinItemAction::piaDeleteFile) {}
};

} // namespace qx5
