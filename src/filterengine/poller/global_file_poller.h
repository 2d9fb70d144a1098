#pragma once

#include "filterengine/poller/folder_scanner.h"
#include "foundation/message_queue.h"

#include <thread>

namespace qx5 {

/// The thread that watches the folders of all standing graphs and queues what it finds with the filter engine.
/// Any thread may call it; no call waits for a scan.
class TGlobalFilePoller {
public:
    explicit TGlobalFilePoller(Milliseconds scanInterval) : scanInterval_(scanInterval) {}

    /// For the start-up module, on the main thread.
    void Start();
    void Stop() { thread_ = {}; }

    void AddPattern(SearchPattern pattern);
    void RemovePattern(const SearchPattern& pattern);
    /// The engine says that no graph took a queued item.
    void ItemDropped(const TPinItem& item);
    /// The files that the scans had to pass over, as they stand now.
    std::vector<TInaccessibleFile> GetInaccessibleFiles() const { return scanner_.InaccessibleFiles().GetFiles(); }

private:
    void Run(const std::stop_token& stop);
    void Scan(const std::stop_token& stop);

    const Milliseconds scanInterval_;
    FolderScanner scanner_;
    TBasicSyncQueue<std::function<void()>> requests_;
    SteadyTime statusDue_;
    std::jthread thread_;
};

TGlobalFilePoller& GlobalFilePoller();

} // namespace qx5
