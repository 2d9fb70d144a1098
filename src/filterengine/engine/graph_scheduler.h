#pragma once

#include "filterengine/engine/filter_engine.h"
#include "filterengine/engine/graph_worker.h"

#include <list>
#include <variant>

namespace qx5 {

/// The engine's own thread, from start to stop. It alone touches the standing graphs and the waiting items, and it
/// pairs them with workers: a graph runs for one item at a time, and an item is in one graph at a time.
class GraphScheduler {
public:
    struct NewQueueItem {
        PinItemPtr item;
        QueueItemEndEvent onEnded;
    };
    struct RunOnce {
        std::string name;
        std::string text;
        PinItemPtr input;
        TRunOnceFinishedEvent onFinished;
        RunOnceLogHook logHook;
    };
    struct ChangeGraph {
        std::string name;
        std::optional<std::string> text; ///< none removes the graph
    };

private:
    /// The place of a standing graph. Items wait for the place, and so for whichever graph is in it by their turn.
    struct Slot {
        std::string name;
        std::shared_ptr<TFilterGraph> graph;
        std::map<std::string, int> scores; ///< by source id: how often the graph took an item from there
        bool running = false;
        std::optional<ChangeGraph> change; ///< waits for the end of the run
    };

    /// An item, from its arrival until its last graph has run.
    struct TPIProcessingInfo {
        PinItemPtr item;
        OperationScope operation;
        std::vector<Slot*> slots; ///< the standing graphs that have yet to see it
        std::shared_ptr<TFilterGraph> ownGraph;
        TRunOnceFinishedEvent onFinished;
        QueueItemEndEvent onEnded; ///< of a queued item
        Subscription logHook;
        TFilterGraphResult result = TFilterGraphResult::fgrOk;
        bool busy = false;
        bool taken = false;  ///< a graph did more than turn it away
        bool failed = false; ///< a graph ended with an error
        bool done = false;   ///< a graph ran to its end without an error
    };
    using Entry = std::list<TPIProcessingInfo>::iterator;

    struct GraphExecuted {
        Entry entry;
        Slot* slot; ///< null for a one-shot run
        TFGExecuteThread* worker;
        TFilterGraphExecResult result;
    };

public:
    using Message = std::variant<NewQueueItem, RunOnce, ChangeGraph, GraphExecuted>;

    GraphScheduler();
    ~GraphScheduler();
    void Post(Message message) { messages_->PutMessage(std::move(message)); }

private:
    void Run(const std::stop_token& stop);
    void Handle(NewQueueItem& message);
    void Handle(RunOnce& request);
    void Handle(ChangeGraph& change);
    void Handle(GraphExecuted& run);

    void ApplyChange(Slot& slot);
    std::shared_ptr<TFilterGraph> LoadStandingGraph(const std::string& name, std::string text) const;
    void RemoveSlot(Slot& slot);
    void BookResult(TPIProcessingInfo& entry, Slot& slot, TFilterGraphExecResult result);
    void Finish(Entry entry);

    void ProcessProcessList();
    bool Dispatch(Entry entry, Slot* slot);
    bool HasWorker() const;
    void LogStatusWhenDue();
    void ClearThreadPool();

    // Shared with workers and with calls queued for the main thread, which may outlast the scheduler.
    const std::shared_ptr<TBasicSyncQueue<Message>> messages_ = std::make_shared<TBasicSyncQueue<Message>>();
    const std::shared_ptr<CallGate> callers_ = std::make_shared<CallGate>();

    OperationScope operation_;
    std::list<Slot> slots_;
    std::list<TPIProcessingInfo> entries_;
    std::list<TFGExecuteThread> workers_;
    std::deque<TFGExecuteThread*> idleWorkers_;
    SteadyTime statusDue_;
    std::jthread thread_;
};

} // namespace qx5
