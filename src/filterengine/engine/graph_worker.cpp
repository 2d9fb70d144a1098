#include "filterengine/engine/graph_worker.h"

#include "common/errors/fault_report.h"
#include "platform/system/thread_priority.h"
#include "platform/system_info.h"

namespace qx5 {
namespace {

TFilterGraphExecResult Execute(const TExecuteItem& run, const std::stop_token& stop) {
    const auto link = SysWatch().LinkParallelOp(run.operation);
    try {
        return run.graph->ExecuteGraph(run.item, stop);
    } catch (const ESysWatchException&) {
        // It is in the log already.
    } catch (const EFilterCancelled& cancelled) {
        SysWatch().Warning(cancelled.what());
    } catch (const std::exception& error) {
        ReportFault(error, Format(Tr("The filter graph \"%s\" ends with an error."), run.graph->ID()));
    } catch (...) {
        SysWatch().ErrorWithStackDump(Format(Tr("Fatal error \"%s\" in FGExecuteThread."), Tr("Unknown exception")));
    }
    return TFilterGraphExecResult::fgerError;
}

TFilterGraphExecResult ExecuteAtItsPriority(TExecuteItem run, const std::stop_token& stop) {
    try {
        if (!run.graph->IsLowPriority())
            return Execute(run, stop);
        // A lowered priority cannot be raised again, so such a run gets a thread that ends with it.
        const auto executeLow = [&] {
            LowerThreadPriority(ThreadPriority::Lowest);
            return Execute(run, stop);
        };
        return std::async(std::launch::async, executeLow).get();
    } catch (const std::exception& error) {
        ReportFault(error, Format(Tr("The filter graph \"%s\" ends with an error."), run.graph->ID()));
        return TFilterGraphExecResult::fgerError;
    }
}

} // namespace

TFGExecuteThread::TFGExecuteThread(std::size_t number) : number_(number) {
    std::promise<void> ended;
    ended_ = ended.get_future();
    thread_ = std::jthread([number, queue = queue_, ended = std::move(ended)](const std::stop_token& stop) mutable {
        SetThreadName(Format("QX5 Worker #%d", number));
        while (!stop.stop_requested()) {
            if (auto run = queue->WaitMessage(kWaitForever, stop)) {
                const auto onExecuted = std::move(run->onExecuted);
                const TFilterGraphExecResult result = ExecuteAtItsPriority(std::move(*run), stop);
                onExecuted(result);
            }
        }
        ended.set_value();
    });
}

void TFGExecuteThread::AwaitEnd(SteadyTime deadline) {
    if (ended_.wait_until(deadline) == std::future_status::ready)
        return;
    SysWatch().Error(Format(Tr("FilterEngine Worker #%d does not stop."), number_));
    thread_.detach();
}

} // namespace qx5
