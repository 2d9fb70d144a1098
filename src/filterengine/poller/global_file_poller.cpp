#include "filterengine/poller/global_file_poller.h"

#include "common/oplog/sys_watch.h"
#include "filterengine/engine/filter_engine.h"
#include "platform/services.h"
#include "platform/system/thread_priority.h"
#include "platform/system_info.h"

namespace qx5 {
namespace {

constexpr std::chrono::minutes kStatusInterval(5);
constexpr Milliseconds kLongestWait(1000);

} // namespace

TGlobalFilePoller& GlobalFilePoller() {
    return Service<TGlobalFilePoller>();
}

void TGlobalFilePoller::Start() {
    if (!thread_.joinable())
        thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
    if (!watcher_.joinable())
        watcher_ = std::jthread([this](const std::stop_token& stop) { WatchArrivals(stop); });
}

void TGlobalFilePoller::AddPattern(SearchPattern pattern) {
    requests_.PutMessage([this, pattern = std::move(pattern)] {
        scanner_.AddPattern(pattern);
        scanWanted_ = true; // what lies in its folder already is taken at once
    });
}

void TGlobalFilePoller::RemovePattern(const SearchPattern& pattern) {
    requests_.PutMessage([this, key = pattern.Key()] { scanner_.RemovePattern(key); });
}

void TGlobalFilePoller::ItemEnded(const TPinItem& item, TQueueItemEnd end) {
    if (end == TQueueItemEnd::taken)
        return;
    std::vector<FolderScanner::HandedOn> files = {{item.fileName.filename(), item.gpid}};
    if (const TMetaData* batch = item.metaData.Find(kFilesMetaData)) {
        for (std::size_t i = 0; i < batch->GetCount(); ++i)
            files.push_back(
                {Path(batch->GetValues(i)).filename(), StringToGPIDDef(batch->GetSubDatas(i).GetValue("GPID"), 0)});
    }
    requests_.PutMessage([this, key = item.sourceId, files = std::move(files), end] {
        if (end == TQueueItemEnd::failed)
            return scanner_.Retry(key, files);
        std::vector<std::string> names;
        for (const FolderScanner::HandedOn& file : files)
            names.push_back(file.name);
        scanner_.Forget(key, names);
    });
}

void TGlobalFilePoller::Run(const std::stop_token& stop) {
    SetThreadName("QX5 - GlobalFilePoller");
    LowerThreadPriority(ThreadPriority::Lower);
    const auto operation = SysWatch().BeginOperation("GFP");
    SysWatch().Status(Tr("Global file poller started."));
    statusDue_ = SteadyNow() + kStatusInterval;
    SteadyTime scanDue = SteadyNow() + scanInterval_;
    while (!stop.stop_requested()) {
        try {
            const auto left = std::chrono::ceil<Milliseconds>(scanDue - SteadyNow());
            const Milliseconds wait = scanWanted_ ? Milliseconds(0) : std::clamp(left, Milliseconds(0), kLongestWait);
            if (const auto request = requests_.WaitMessage(wait, stop)) {
                (*request)();
                arrivals_.WatchOnly(scanner_.Folders());
            } else if (scanWanted_.exchange(false) || SteadyNow() >= scanDue) {
                scanDue = SteadyNow() + scanInterval_;
                arrivals_.WatchOnly(scanner_.Folders()); // before the listing, which sees what came sooner
                Scan(stop);
            }
        } catch (const std::exception& error) {
            SysWatch().ErrorFmt(Tr("Fatal error: %s"), error.what());
        }
    }
}

/// Arrivals that come while a scan runs make one scan more, however many they are.
void TGlobalFilePoller::WatchArrivals(const std::stop_token& stop) {
    SetThreadName("QX5 - FolderWatch");
    while (!stop.stop_requested()) {
        if (arrivals_.WaitForArrival(kLongestWait, stop) && !scanWanted_.exchange(true))
            requests_.Wake();
    }
}

void TGlobalFilePoller::Scan(const std::stop_token& stop) {
    if (!FilterEngine().IsRunning())
        return;
    scanner_.Scan(
        [this](PinItemPtr item) {
            FilterEngine().PushQueueItem(std::move(item),
                                         [this](const TPinItem& ended, TQueueItemEnd end) { ItemEnded(ended, end); });
        },
        stop);
    if (SteadyNow() >= statusDue_) {
        statusDue_ = SteadyNow() + kStatusInterval;
        SysWatch().Status(scanner_.StatusText());
    }
}

} // namespace qx5
