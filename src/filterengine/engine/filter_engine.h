#pragma once

#include "common/oplog/message_data.h"
#include "filterengine/model/pin_item.h"

#include <functional>
#include <mutex>

namespace qx5 {

class GraphScheduler;

enum class TFilterGraphResult { fgrOk, fgrError };

/// How a one-shot run ended.
struct TRunOnceData {
    /// An error when the text did not load or the run failed; an abort, or an error that the graph handled, is none.
    TFilterGraphResult result = TFilterGraphResult::fgrOk;
    TMetaDataList metaData;   ///< of the input item, as the run left it
    TSWMessageData lastError; ///< without a text when the run logged none
};

using TRunOnceFinishedEvent = std::function<void(const TRunOnceData&)>;
using RunOnceLogHook = std::function<void(const TSWMessageData&)>;
/// How a queued item left the engine.
enum class TQueueItemEnd {
    taken,    ///< its graphs ran without an error
    notTaken, ///< no standing graph took it
    failed,   ///< a graph that took it ended with an error, and none ran to its end without one
};
/// Hears, on the engine's thread, how a queued item ended.
using QueueItemEndEvent = std::function<void(const TPinItem&, TQueueItemEnd)>;

/// Runs filter graphs on up to ten workers: one-shot graphs for their one item, and standing graphs for the items that
/// are queued. Any thread may call it, and no call waits for the work. `GraphText` makes the texts.
class TFilterEngine {
public:
    TFilterEngine();
    ~TFilterEngine();

    /// For the start-up module, on the main thread. Stopping cancels the runs under way and drops all that waits.
    void Start();
    void Stop();
    bool IsRunning() const;

    /// Runs a graph for `input`, which the caller must not touch any more. `onFinished`, and `logHook` with each
    /// message of the run, are called on the main thread, but never once the engine has stopped.
    /// False, and nothing happens, when the engine is not running.
    bool RunFilterGraphOnce(std::string name, std::string graphText, PinItemPtr input,
                            TRunOnceFinishedEvent onFinished = {}, RunOnceLogHook logHook = {});

    /// Offers the item to the standing graphs, one after the other; `onEnded` hears how that went.
    void PushQueueItem(PinItemPtr item, QueueItemEndEvent onEnded = {});
    /// Loads a standing graph. One of that name finishes its run, and leaves its waiting items to the new one.
    void ReplaceFilterGraph(std::string name, std::string graphText);
    void RemoveFilterGraph(std::string name);

private:
    template <typename Request>
    bool Post(Request request);

    mutable std::mutex mutex_;
    std::unique_ptr<GraphScheduler> scheduler_;
};

TFilterEngine& FilterEngine();

} // namespace qx5
