/*
 * Runs a graph of filters and turns the last filter's result into the way the run ended.
 * ExecuteGraph is the way in for a whole run and wraps it in clean-up and, if wanted, a batch of
 * file operations. A graph inside another comes in through DoExecute and shares only Run and
 * Finish, so clearing its pins is left to the outermost graph.
 */
#include "filterengine/graph/filter_graph.h"

#include "filterengine/graph/graph_loader.h"
#include "filterengine/graph/graph_run.h"
#include "platform/durable_batch.h"
#include "platform/main_loop.h"
#include "platform/scope_exit.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum TFilterResult;
using enum TFilterGraphExecResult;

/// A way for a run to end, as the engine, an enclosing graph and the log see it.
struct Ending {
    TFilterGraphExecResult result;
    TFilterResult asFilter;
    const char* status;
};

// Searched by `result` in EndingOf and by `asFilter` in ResultOf, both without a check for a miss,
// so a new result needs a row. A null status logs nothing.
constexpr Ending kEndings[] = {
    {fgerOk, frOK, TrNoop("FilterGraph finished successfully. (Ok)")},
    {fgerError, frError, TrNoop("FilterGraph failed due to an error.")},
    {fgerOkBreak, frBreak, TrNoop("FilterGraph finished successfully. (Ok,Break)")},
    {fgerAbortOk, frAbortGraph, TrNoop("FilterGraph aborted. (Ok,Abort)")},
    {fgerSilentAbortOK, frSilentAbort, nullptr},
    {fgerOkHandleError, frOKHandleError, TrNoop("FilterGraph failed, error to be handled. (OKHandleError)")},
};

const Ending& EndingOf(TFilterGraphExecResult result) {
    return *std::ranges::find(kEndings, result, &Ending::result);
}

// A break stops at this graph unless it is a break graph: frBreak gives fgerOk, which an enclosing
// graph sees as frOK. In a break graph even frOK gives fgerOkBreak, seen as frBreak.
TFilterGraphExecResult ResultOf(TFilterResult last, bool isBreakGraph) {
    if (last == frOK || last == frBreak)
        return isBreakGraph ? fgerOkBreak : fgerOk;
    return last == frPreconditionFailed ? fgerAbortOk : std::ranges::find(kEndings, last, &Ending::asFilter)->result;
}

template <typename Boundary>
Boundary& Provide(Boundary*& boundary, TFilterGraph& graph, std::vector<std::unique_ptr<TFilterObject>>& filters) {
    // Made on first use. The vector owns the boundary through a pointer, so the plain pointer
    // stays good when the vector grows.
    if (!boundary) {
        auto made = std::make_unique<Boundary>(graph);
        boundary = made.get();
        filters.push_back(std::move(made));
    }
    return *boundary;
}

} // namespace

TFilterGraph::TFilterGraph(std::string id) : TFilterObject({.inputs = 0, .outputs = 0}) {
    Place(nullptr, std::move(id));
}

void TFilterGraph::LoadFromText(std::string text) {
    const auto operation = SysWatch().BeginOperation("FGLOAD");
    GraphLoader(*this, std::move(text)).Load();
}

// Searches this graph's own filters, not those of nested graphs; the first match wins.
TFilterObject* TFilterGraph::GetFilterByID(std::string_view id) const {
    const auto found = std::ranges::find_if(filters_, [&](const auto& filter) { return SameText(filter->ID(), id); });
    return found == filters_.end() ? nullptr : found->get();
}

InputBoundary& TFilterGraph::Input() {
    return Provide(input_, *this, filters_);
}

OutputBoundary& TFilterGraph::Output() {
    return Provide(output_, *this, filters_);
}

TFilterGraphExecResult TFilterGraph::ExecuteGraph(const PinItemPtr& inputItem, std::stop_token stop) {
    if (!batchedSync_)
        return RunAndClear(inputItem, std::move(stop));
    DurableBatch batch;
    TFilterGraphExecResult result;
    {
        // The scope closes before the commit below. An exception leaves the function past the
        // commit, so such a run commits nothing, just like one that ends in fgerError.
        const DurableBatch::Scope scope(batch);
        result = RunAndClear(inputItem, std::move(stop));
    }
    // A failed run leaves no file it wrote and deletes none.
    if (result != fgerError)
        for (const std::string& undeleted : batch.Commit())
            SysWatch().Warning(undeleted);
    return result;
}

TFilterGraphExecResult TFilterGraph::RunAndClear(const PinItemPtr& inputItem, std::stop_token stop) {
    runStop_ = std::move(stop);
    // Runs on return and on exception alike. The stop token is reset last, so it is still there
    // while the filters end their run.
    const ScopeExit cleanUp([&] {
        EndRun();
        ClearPins(inputItem);
        runStop_.reset();
    });
    return Run(inputItem);
}

TFilterResult TFilterGraph::DoExecute(const PinItemPtr& inputItem) {
    return GetInputPins().GetReady() ? EndingOf(Run(inputItem)).asFilter : frPreconditionFailed;
}

TFilterGraphExecResult TFilterGraph::Run(const PinItemPtr& inputItem) {
    const auto operation =
        SysWatch().BeginOperation(ID().empty() ? "FGEXEC" : "FGEXEC_" + ID(), {}, inputItem ? inputItem->gpid : 0);
    try {
        return Finish(GraphRun(*this).Execute(inputItem));
    } catch (...) {
        // Records and logs the failure as for an ordinary error; its result is dropped because the
        // caller gets the exception.
        Finish(frError);
        throw;
    }
}

TFilterGraphExecResult TFilterGraph::Finish(TFilterResult last) {
    // Kept apart because the result no longer tells: frPreconditionFailed and frAbortGraph both
    // become fgerAbortOk.
    preconditionFailed_ = last == frPreconditionFailed;
    const Ending& ending = EndingOf(ResultOf(last, isBreakGraph_));
    if (ending.status && !ParentGraph())
        SysWatch().Status(Tr(ending.status));
    return ending.result;
}

void TFilterGraph::EndRun() {
    for (const auto& filter : filters_)
        filter->EndRun();
}

void TFilterGraph::ClearPins(const PinItemPtr& inputItem) {
    const auto clear = [&](TOutputPin& pin) {
        // An item still waiting on a pin was taken by no filter. The run's own input item is
        // exempt, since it came from the caller.
        if (pin.IsReady() && !pin.IsPassedThrough() && pin.GetPinItem() != inputItem)
            SysWatch().Warning(Tr("FilteEngine cleanup: Orphaned PinItem"));
        pin.Reset();
    };
    for (const auto& filter : filters_) {
        // The nested graph's inner pins are cleared here, and its outer ones below like those of
        // any filter.
        if (auto* nested = dynamic_cast<TFilterGraph*>(filter.get()))
            nested->ClearPins(inputItem);
        std::ranges::for_each(filter->GetInputPins(), &TInputPin::Reset);
        std::ranges::for_each(filter->GetOutputPins(), clear);
        clear(filter->GetOutputPins().ErrorPin());
    }
}

std::stop_token TFilterGraph::StopToken() const {
    return runStop_ ? *runStop_ : TFilterObject::StopToken();
}

void TFilterGraph::Synchronize(const std::function<void()>& method) {
    if (ParentGraph())
        return TFilterObject::Synchronize(method);
    // The token is set only during RunAndClear, and the wait for the main thread needs it to be
    // cancellable.
    if (!runStop_)
        SysWatch().RaiseError(Tr("Synchronize error: ExecThread not set!"));
    // The current operation is captured here, on the calling thread; inside the call it would be
    // the main thread's.
    const auto call = [&, caller = SysWatch().CurrentOperation()] {
        // Declared before the operation, so the link outlasts it. An empty scope serves when the
        // caller is linked already.
        const auto link =
            SysWatch().TestIsParallelOpLinked(caller) ? OperationScope() : SysWatch().LinkParallelOp(caller);
        const auto operation = SysWatch().BeginOperation("FGSYNC");
        method();
    };
    if (!MainThread().Invoke(call, *runStop_))
        throw EFilterCancelled();
}

} // namespace qx5
