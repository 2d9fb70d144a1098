#pragma once

#include "filterengine/graph/graph_boundary.h"

namespace qx5 {

/// How a run ended: by the result of the filter that ran last.
enum class TFilterGraphExecResult { fgerOk, fgerError, fgerOkBreak, fgerAbortOk, fgerSilentAbortOK, fgerOkHandleError };

/// Filters, joined output to input. A graph is loaded once and then runs for one item at a time. It is a filter
/// itself, and so can be a part of another graph.
class TFilterGraph final : public TFilterObject {
public:
    explicit TFilterGraph(std::string id = {});

    /// Throws at the first fault; the graph is then of no use. See docs/formats.md.
    void LoadFromText(std::string text);
    /// Runs the graph, and afterwards releases whatever its filters left behind. `inputItem` may be null. A graph with
    /// "Sync=BATCH" brings the files that it writes to the disk together (see `DurableBatch`): at its end, or where a
    /// filter needs them, such as the one that makes a job of them; until then they have no name, and the files to
    /// delete stay. A failed run leaves none of them.
    TFilterGraphExecResult ExecuteGraph(const PinItemPtr& inputItem, std::stop_token stop = {});

    /// Null when there is none. Case does not count.
    TFilterObject* GetFilterByID(std::string_view id) const;
    /// The parameter "name", or else the id.
    const std::string& GraphName() const { return name_.empty() ? ID() : name_; }
    bool IsLowPriority() const { return lowPriority_; }
    /// Whether the last run ended because its start filter had nothing to do.
    bool PreconditionFailed() const { return preconditionFailed_; }

    TOutputPinList& GetOutputPins() override { return Output().GetOutputPins(); }
    TFilterResult DoExecute(const PinItemPtr& inputItem) override;
    void EndRun() override;

private:
    friend class GraphLoader;
    friend class GraphRun;

    InputBoundary& Input();
    OutputBoundary& Output();
    TFilterGraphExecResult RunAndClear(const PinItemPtr& inputItem, std::stop_token stop);
    TFilterGraphExecResult Run(const PinItemPtr& inputItem);
    TFilterGraphExecResult Finish(TFilterResult last);
    void ClearPins(const PinItemPtr& inputItem);
    std::stop_token StopToken() const override;
    void Synchronize(const std::function<void()>& method) override;

    std::vector<std::unique_ptr<TFilterObject>> filters_;
    std::vector<TFilterObject*> startFilters_;
    InputBoundary* input_ = nullptr;
    OutputBoundary* output_ = nullptr;
    std::string name_;
    bool isBreakGraph_ = false;
    bool lowPriority_ = false;
    bool batchedSync_ = false;
    bool preconditionFailed_ = false;
    std::optional<std::stop_token> runStop_; ///< set while an outermost graph runs
};

} // namespace qx5
