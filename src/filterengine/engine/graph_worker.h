#pragma once

#include "filterengine/graph/filter_graph.h"
#include "foundation/message_queue.h"
#include "platform/clock.h"

#include <future>
#include <thread>

namespace qx5 {

/// A run, as it is handed to a worker.
struct TExecuteItem {
    std::shared_ptr<TFilterGraph> graph;
    PinItemPtr item;
    OperationPtr operation;
    /// Called on the worker's thread, whatever became of the run, when the worker has let go of graph and item.
    std::function<void(TFilterGraphExecResult)> onExecuted;
};

/// A thread that runs one graph after the other. Nothing that a filter throws ends it.
class TFGExecuteThread {
public:
    explicit TFGExecuteThread(std::size_t number);

    void ExecuteFilterGraph(TExecuteItem run) { queue_->PutMessage(std::move(run)); }
    /// Cancels the run under way and ends the thread.
    void Terminate() { thread_.request_stop(); }
    /// Waits for that end. A thread that hangs beyond `deadline` (real time) is reported, and left with its run.
    void AwaitEnd(SteadyTime deadline);

private:
    using Queue = TBasicSyncQueue<TExecuteItem>;

    std::size_t number_;
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::future<void> ended_;
    std::jthread thread_;
};

} // namespace qx5
