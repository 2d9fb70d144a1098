#pragma once

#include "common/oplog/sys_watch.h"
#include "filterengine/model/filter_property.h"
#include "filterengine/model/pins.h"

#include <stop_token>

namespace qx5 {

/// How the graph goes on after a filter has run.
enum class TFilterResult {
    frOK,                 ///< with the items on the outputs
    frBreak,              ///< not from this filter
    frError,              ///< it fails; a nested graph may put the item on its ERROR output instead
    frPreconditionFailed, ///< the filter waits for its inputs
    frAbortGraph,         ///< it ends without error
    frSilentAbort,        ///< the same, without a message
    frOKHandleError,      ///< with the item on the ERROR output alone
};

/// A filter with more to give returns as `fsSuspended`, and runs again once it has set `fsReady`.
enum class TFilterState { fsReady, fsSuspended, fsTerminated };

/// Ends a run because the engine stops. A filter lets it pass: it says nothing about the data.
class EFilterCancelled : public Exception {
public:
    EFilterCancelled();
};

/// What a kind of filter looks like from outside.
struct FilterShape {
    std::string displayName = Tr("Undefined");
    std::string operationId = "UNDEF"; ///< the operation in which its runs are logged
    int inputs = 1;                    ///< a filter without inputs is a start filter, and overrides `DoExecute`
    int outputs = 1;
};

/// The base of all filters. One thread at a time works on a filter.
///
/// A filter must see to it that its input is freed, or a loop before it stalls: it either passes the item through,
/// or calls `ReleaseInputs`.
///
///     TFilterResult TFilter_Reverse::Execute() {
///         auto output = NewDataStream();
///         Reverse(InputData(), *output);
///         PassData(std::move(output)).metaData.SetValue("Reversed", "1");
///         return TFilterResult::frOK;
///     }
class TFilterObject {
public:
    virtual ~TFilterObject();

    const std::string& ID() const { return id_; }
    const std::string& DisplayName() const { return displayName_; }
    TFilterState State() const { return state_; }
    /// The graph that holds the filter; null for an outermost graph.
    TFilterObject* ParentGraph() const { return parent_; }
    virtual TInputPinList& GetInputPins() { return inputs_; }
    virtual TOutputPinList& GetOutputPins() { return outputs_; }

    // What a graph calls, in this order.

    void Place(TFilterObject* parentGraph, std::string id);
    bool RequiresProperties();
    /// Logs and throws `ESysWatchException` for a missing, unknown or invalid property.
    void ReadProperties(std::vector<PropertyText> texts, std::string_view className);
    /// The properties are known now: the place to make pins that depend on them, or to register somewhere.
    virtual void Init() {}
    /// Runs `Execute` in the filter's operation, once every input has an item. A start filter gets `inputItem`, the
    /// one that the graph runs for, which may be null.
    virtual TFilterResult DoExecute(const PinItemPtr& inputItem);
    /// The filter behind `sender` is done with its item.
    virtual void FreePinItem(TOutputPin& sender, bool terminate);
    /// The run is over, however it ended. A filter that keeps anything from call to call drops it here.
    virtual void EndRun() { state_ = TFilterState::fsTerminated; }

protected:
    explicit TFilterObject(FilterShape shape);

    /// For example `return {Required("FileName", fileName_), Optional("Overwrite", overwrite_)};`.
    virtual PropertyTable Properties() { return {}; }
    virtual bool ValidateProperties() { return true; }
    virtual TFilterResult Execute() { return TFilterResult::frError; }

    void SetState(TFilterState state) { state_ = state; }
    OperationScope BeginOwnOperation(TGPID gpid = 0) const;

    /// The item stays valid until `Execute` returns, even when it is released before.
    TPinItem& GetInputItem(int index = 0);
    /// The data of input 0, from its start, until the next call. Reading it throws `EFilterCancelled` once the engine
    /// stops.
    Stream& InputData();
    /// Room for a result about as large as the input.
    std::unique_ptr<Stream> NewDataStream();

    void SetOutputItem(int index, PinItemPtr item);
    void PassThrough(int input = 0, int output = 0);
    /// Puts a copy of the input item (see `TPinItem::Copy`) on an output, or on ERROR, and gives it.
    TPinItem& PassCopy(int input = 0, int output = 0);
    TPinItem& PassErrorCopy();
    /// `PassCopy` with new data, and `ReleaseInputs`.
    TPinItem& PassData(std::unique_ptr<Stream> data);
    void ReleaseInputs() { GetInputPins().SignalFree(); }

    /// Requested when the engine stops. Whatever takes long looks at it, or calls `CheckCancelled`.
    virtual std::stop_token StopToken() const;
    void CheckCancelled() const;
    /// Runs `method` on the main thread, within the current operation, and waits for it.
    virtual void Synchronize(const std::function<void()>& method);

private:
    std::string id_;
    std::string displayName_;
    std::string operationId_;
    TFilterObject* parent_ = nullptr;
    TFilterState state_ = TFilterState::fsTerminated;
    TInputPinList inputs_{*this};
    TOutputPinList outputs_{*this};
    std::unique_ptr<Stream> inputData_;
};

} // namespace qx5
