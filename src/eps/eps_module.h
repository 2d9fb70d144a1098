#pragma once

#include "eps/batch_executor.h"
#include "eps/batch_timer.h"

namespace qx5 {

class Services;

/// The partner scripts while they run: the executor and the scheduler.
class EpsModule {
public:
    /// Creates the tables that are missing and starts the scheduler; false, and nothing runs, when that fails.
    bool Start();
    void Stop();

    TBatchTimer* Timer() { return timer_.get(); }
    TBatchExecutor* Executor() { return executor_.get(); }

private:
    std::unique_ptr<TBatchExecutor> executor_;
    std::unique_ptr<TBatchTimer> timer_;
};

/// The partner script module, its filters and its partner table.
void RegisterEps(Services& services);

} // namespace qx5
