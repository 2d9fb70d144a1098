#include "filterengine/engine/filter_engine.h"

#include "filterengine/engine/graph_scheduler.h"
#include "platform/services.h"

namespace qx5 {

TFilterEngine& FilterEngine() {
    return Service<TFilterEngine>();
}

TFilterEngine::TFilterEngine() = default;

TFilterEngine::~TFilterEngine() {
    Stop();
}

void TFilterEngine::Start() {
    const std::lock_guard lock(mutex_);
    if (!scheduler_)
        scheduler_ = std::make_unique<GraphScheduler>();
}

void TFilterEngine::Stop() {
    std::unique_lock lock(mutex_);
    const auto ending = std::move(scheduler_);
    // The filters that are still running may call the engine.
    lock.unlock();
}

bool TFilterEngine::IsRunning() const {
    const std::lock_guard lock(mutex_);
    return scheduler_ != nullptr;
}

template <typename Request>
bool TFilterEngine::Post(Request request) {
    const std::lock_guard lock(mutex_);
    if (scheduler_)
        scheduler_->Post(std::move(request));
    return scheduler_ != nullptr;
}

bool TFilterEngine::RunFilterGraphOnce(std::string name, std::string graphText, PinItemPtr input,
                                       TRunOnceFinishedEvent onFinished, RunOnceLogHook logHook) {
    return Post(GraphScheduler::RunOnce{std::move(name), std::move(graphText), std::move(input), std::move(onFinished),
                                        std::move(logHook)});
}

void TFilterEngine::PushQueueItem(PinItemPtr item, QueueItemEndEvent onEnded) {
    Post(GraphScheduler::NewQueueItem{std::move(item), std::move(onEnded)});
}

void TFilterEngine::ReplaceFilterGraph(std::string name, std::string graphText) {
    Post(GraphScheduler::ChangeGraph{std::move(name), std::move(graphText)});
}

void TFilterEngine::RemoveFilterGraph(std::string name) {
    Post(GraphScheduler::ChangeGraph{std::move(name), std::nullopt});
}

} // namespace qx5
