#include "filterengine/engine/graph_scheduler.h"

#include "common/errors/fault_report.h"
#include "platform/main_loop.h"
#include "platform/system_info.h"

#include <algorithm>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TFilterGraphExecResult;

constexpr std::size_t kMaxWorkers = 10;
constexpr auto kLongestWait = 60s;
constexpr auto kStatusInterval = 30min;
constexpr auto kTimeToStop = 10s;
constexpr int kMaxScore = 100;
constexpr int kNotWanted = -1;

void LogFailures(const std::function<void()>& step) {
    try {
        step();
    } catch (const ESysWatchException&) {
        // It is in the log already.
    } catch (const std::exception& error) {
        SysWatch().ErrorWithStackDump(Format(Tr("Fatal error: %s"), error.what()));
    }
}

void TellCaller(const std::shared_ptr<CallGate>& gate, std::function<void()> call) {
    MainThread().Post([gate, call = std::move(call)] { gate->Pass(call); });
}

/// Null, with the reason in the log, when the text is faulty.
std::shared_ptr<TFilterGraph> LoadOneShotGraph(std::string text) {
    try {
        auto graph = std::make_shared<TFilterGraph>();
        graph->LoadFromText(std::move(text));
        return graph;
    } catch (const ESysWatchException&) {
        // It is in the log already.
    } catch (const std::exception& error) {
        SysWatch().ErrorWithStackDump(Format(Tr("Error while adding ProcessingInfo: %s"), error.what()));
    }
    return nullptr;
}

} // namespace

GraphScheduler::GraphScheduler()
    : operation_(SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "FLTENG")),
      statusDue_(SteadyNow() + kStatusInterval), thread_([this](const std::stop_token& stop) { Run(stop); }) {}

GraphScheduler::~GraphScheduler() {
    callers_->Close();
}

void GraphScheduler::Run(const std::stop_token& stop) {
    SetThreadName("QX5 - FilterEngine");
    const auto link = SysWatch().LinkParallelOp(operation_.Get());
    SysWatch().Status(Tr("FilterEngine started"));
    while (!stop.stop_requested()) {
        if (auto message = messages_->WaitMessage(kLongestWait, stop))
            LogFailures([&] { std::visit([this](auto& content) { Handle(content); }, *message); });
        LogFailures([this] { ProcessProcessList(); });
        LogStatusWhenDue();
    }
    ClearThreadPool();
    entries_.clear();
    slots_.clear();
}

void GraphScheduler::Handle(NewQueueItem& message) {
    const Entry entry =
        entries_.insert(entries_.end(), {.item = std::move(message.item), .onEnded = std::move(message.onEnded)});
    entry->operation = SysWatch().BeginParallelOp(operation_.Get(), "QUEUEITEM", entry->item->gpid);
    {
        const auto link = SysWatch().LinkParallelOp(entry->operation.Get());
        SysWatch().Status(Format(Tr("New queueitem received \"%s\""), entry->item->fileName));
    }
    const auto score = [&](const Slot* slot) {
        const auto known = slot->scores.find(entry->item->sourceId);
        return known == slot->scores.end() ? 0 : known->second;
    };
    for (Slot& slot : slots_) {
        // What a graph turned away, its successor may want.
        if (score(&slot) != kNotWanted || slot.change)
            entry->slots.push_back(&slot);
    }
    std::ranges::stable_sort(entry->slots, std::greater(), score);
    if (entry->slots.empty())
        Finish(entry);
}

void GraphScheduler::Handle(RunOnce& request) {
    const Entry entry =
        entries_.insert(entries_.end(), {.item = request.input ? std::move(request.input) : CreatePinItem(),
                                         .onFinished = std::move(request.onFinished),
                                         .taken = true});
    entry->operation = SysWatch().BeginParallelOp(operation_.Get(), "RUNONCE_" + request.name, entry->item->gpid);
    entry->operation->SetKeepLastError();
    if (request.logHook) {
        const auto forward = [gate = callers_, hook = std::move(request.logHook)](const TSWMessageData& message) {
            TellCaller(gate, [hook, message] { hook(message); });
        };
        entry->logHook = SysWatch().RegisterHookProc(entry->operation.Get(), {}, forward);
    }
    {
        const auto link = SysWatch().LinkParallelOp(entry->operation.Get());
        entry->ownGraph = LoadOneShotGraph(std::move(request.text));
    }
    if (!entry->ownGraph) {
        entry->result = TFilterGraphResult::fgrError;
        Finish(entry);
    }
}

void GraphScheduler::Handle(ChangeGraph& change) {
    auto slot = std::ranges::find(slots_, change.name, &Slot::name);
    if (slot == slots_.end())
        slot = slots_.insert(slot, {.name = change.name});
    else
        SysWatch().Status(Format(Tr("Removing FilterGraph \"%s\""), change.name));
    slot->change = std::move(change);
    if (!slot->running)
        ApplyChange(*slot);
}

void GraphScheduler::ApplyChange(Slot& slot) {
    ChangeGraph change = *std::exchange(slot.change, std::nullopt);
    // The old graph goes first, so that its filters are no longer registered anywhere when the new ones come.
    if (std::exchange(slot.graph, nullptr))
        SysWatch().Status(Format(Tr("FilterGraph \"%s\" successfully removed."), slot.name));
    slot.scores.clear();
    if (change.text)
        slot.graph = LoadStandingGraph(slot.name, std::move(*change.text));
    if (!slot.graph)
        RemoveSlot(slot);
}

std::shared_ptr<TFilterGraph> GraphScheduler::LoadStandingGraph(const std::string& name, std::string text) const {
    auto graph = std::make_shared<TFilterGraph>(name);
    try {
        graph->LoadFromText(std::move(text));
    } catch (const std::exception& error) {
        LogFault(error, Format(Tr("Error loading FilterGraph \"%s\": [%s] %s"), name, GradeTag(error), error.what()));
        return nullptr;
    }
    if (std::ranges::any_of(slots_,
                            [&](const Slot& other) { return other.graph && other.name == graph->GraphName(); })) {
        SysWatch().ErrorFmt(Tr("A FilterGraph with name \"%s\" is already loaded."), graph->GraphName());
        return nullptr;
    }
    SysWatch().Status(Format(Tr("Successfully loaded FilterGraph \"%s\""), name));
    return graph;
}

void GraphScheduler::RemoveSlot(Slot& slot) {
    for (auto next = entries_.begin(); next != entries_.end();) {
        const Entry entry = next++;
        if (std::erase(entry->slots, &slot) > 0 && entry->slots.empty() && !entry->busy)
            Finish(entry);
    }
    slots_.remove_if([&](const Slot& other) { return &other == &slot; });
}

void GraphScheduler::Handle(GraphExecuted& run) {
    idleWorkers_.push_back(run.worker);
    run.entry->busy = false;
    run.entry->result = run.result == fgerError ? TFilterGraphResult::fgrError : TFilterGraphResult::fgrOk;
    if (run.slot) {
        run.slot->running = false;
        BookResult(*run.entry, *run.slot, run.result);
    }
    if (run.entry->slots.empty())
        Finish(run.entry);
    if (run.slot && run.slot->change)
        ApplyChange(*run.slot);
}

void GraphScheduler::BookResult(TPIProcessingInfo& entry, Slot& slot, TFilterGraphExecResult result) {
    const bool aborted = result == fgerAbortOk || result == fgerSilentAbortOK;
    entry.taken = entry.taken || !aborted;
    entry.failed = entry.failed || result == fgerError;
    entry.done = entry.done || result == fgerOk || result == fgerOkBreak;
    if (result == fgerOkBreak)
        entry.slots.clear();

    const std::string& source = entry.item->sourceId;
    if (source.empty())
        return;
    if (result == fgerOk || result == fgerOkBreak)
        slot.scores[source] = std::clamp(slot.scores[source] + 1, 1, kMaxScore);
    else if (aborted && !slot.graph->PreconditionFailed())
        slot.scores[source] = kNotWanted;
}

void GraphScheduler::Finish(Entry entry) {
    if (entry->onEnded) {
        using enum TQueueItemEnd;
        // An item that one graph did its work on is not taken again for another that failed: it would come again
        // also to the one that did.
        entry->onEnded(*entry->item, entry->failed && !entry->done ? failed : entry->taken ? taken : notTaken);
    }
    const TRunOnceFinishedEvent onFinished = std::move(entry->onFinished);
    TRunOnceData data;
    if (onFinished)
        data = {entry->result, entry->item->metaData, entry->operation->LastError().value_or(TSWMessageData())};
    // The item's release actions have run by the time its caller hears back.
    entries_.erase(entry);
    if (onFinished)
        TellCaller(callers_, [onFinished, data = std::move(data)] { onFinished(data); });
}

void GraphScheduler::ProcessProcessList() {
    for (auto entry = entries_.begin(); entry != entries_.end() && HasWorker(); ++entry) {
        const auto free = std::ranges::find(entry->slots, false, &Slot::running);
        if (entry->busy || (!entry->ownGraph && free == entry->slots.end()))
            continue;
        if (!Dispatch(entry, entry->ownGraph ? nullptr : *free))
            return;
    }
}

bool GraphScheduler::HasWorker() const {
    return !idleWorkers_.empty() || workers_.size() < kMaxWorkers;
}

bool GraphScheduler::Dispatch(Entry entry, Slot* slot) {
    try {
        if (idleWorkers_.empty())
            idleWorkers_.push_back(&workers_.emplace_back(workers_.size() + 1));
    } catch (const std::system_error&) {
        SysWatch().Error(Tr("Thread create error! Processing ProcessList stopped!"));
        return false;
    }
    TFGExecuteThread* const worker = idleWorkers_.front();
    idleWorkers_.pop_front();
    entry->busy = true;
    if (slot) {
        slot->running = true;
        std::erase(entry->slots, slot);
    }
    const auto report = [messages = messages_, entry, slot, worker](TFilterGraphExecResult result) {
        messages->PutMessage(GraphExecuted{entry, slot, worker, result});
    };
    worker->ExecuteFilterGraph({slot ? slot->graph : entry->ownGraph, entry->item, entry->operation.Get(), report});
    return true;
}

void GraphScheduler::LogStatusWhenDue() {
    if (SteadyNow() < statusDue_)
        return;
    statusDue_ = SteadyNow() + kStatusInterval;
    SysWatch().Status(Format(Tr("Process list size: %d, Free threads: %d, Created threads: %d"), entries_.size(),
                             idleWorkers_.size(), workers_.size()));
}

void GraphScheduler::ClearThreadPool() {
    std::ranges::for_each(workers_, &TFGExecuteThread::Terminate);
    const SteadyTime deadline = std::chrono::steady_clock::now() + kTimeToStop;
    for (TFGExecuteThread& worker : workers_)
        worker.AwaitEnd(deadline);
    idleWorkers_.clear();
    workers_.clear();
}

} // namespace qx5
