#pragma once

#include "filterengine/engine/filter_engine.h"
#include "filterengine/poller/folder_scanner.h"
#include "foundation/message_queue.h"
#include "platform/folder_watch.h"

#include <atomic>
#include <thread>

namespace qx5 {

/// The thread that watches the folders of all standing graphs and queues what it finds with the filter engine.
/// Any thread may call it; no call waits for a scan. It scans when a file arrives in one of the folders, and at the
/// latest after its interval, for folders whose arrivals the system does not tell; a new pattern's folder at once.
class TGlobalFilePoller {
public:
    explicit TGlobalFilePoller(Milliseconds scanInterval) : scanInterval_(scanInterval), scanner_(scanInterval) {}

    /// For the start-up module, on the main thread.
    void Start();
    void Stop() {
        watcher_ = {};
        thread_ = {};
    }

    void AddPattern(SearchPattern pattern);
    void RemovePattern(const SearchPattern& pattern);
    /// The engine says how a queued item ended.
    void ItemEnded(const TPinItem& item, TQueueItemEnd end);
    /// The files that the scans had to pass over, as they stand now.
    std::vector<TInaccessibleFile> GetInaccessibleFiles() const { return scanner_.InaccessibleFiles().GetFiles(); }

private:
    void Run(const std::stop_token& stop);
    void WatchArrivals(const std::stop_token& stop);
    void Scan(const std::stop_token& stop);

    const Milliseconds scanInterval_;
    FolderScanner scanner_;
    TBasicSyncQueue<std::function<void()>> requests_;
    FolderWatch arrivals_;
    std::atomic<bool> scanWanted_ = false; ///< a file arrived, or a pattern came, since the last scan began
    SteadyTime statusDue_;
    std::jthread thread_;
    std::jthread watcher_;
};

TGlobalFilePoller& GlobalFilePoller();

} // namespace qx5
