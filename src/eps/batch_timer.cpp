#include "eps/batch_timer.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "eps/eps_module.h"
#include "platform/clock.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;

constexpr auto kStatusInterval = 30min;

} // namespace

TBatchTimer::TBatchTimer(TBatchExecutor& executor) : executor_(executor) {
    lastTimer_ = lastDebugTimer_ = Now();
    executor_.onFileConverted = [this](const Path& file) { FileChanged(file); };
    TRegisterModule module{.name = "EPS"};
    module.OnTimer = [this] { TimerProc(); };
    module_ = OdetteInterface().RegisterModule(std::move(module));
    RefreshList();
}

TBatchTimer::~TBatchTimer() {
    module_.ReleaseModule();
    executor_.onFileConverted = nullptr;
}

void TBatchTimer::PutReceivingBatch(std::string partnerKey, TFileStringList files, TGPID gpid) {
    const std::lock_guard lock(queueMutex_);
    queue_.push_back({TBatchType::btReceivingBatch, {}, std::move(partnerKey), std::move(files), gpid});
}

void TBatchTimer::PutSendingBatch(std::string partnerKey, TFileStringList files, TGPID gpid) {
    const std::lock_guard lock(queueMutex_);
    queue_.push_back({TBatchType::btSendingBatch, {}, std::move(partnerKey), std::move(files), gpid});
}

void TBatchTimer::PutTimerBatch(std::string batchKey) {
    TBatchQueueItem item{TBatchType::btTimerBatch, std::move(batchKey), {}, {}, 0};
    const std::lock_guard lock(queueMutex_);
    if (std::ranges::any_of(queue_, [&](const TBatchQueueItem& queued) { return queued.EqualData(item); }))
        return;
    item.gpid = SysWatch().GetNewGPID();
    queue_.push_back(std::move(item));
}

std::size_t TBatchTimer::QueueSize() const {
    const std::lock_guard lock(queueMutex_);
    return queue_.size();
}

void TBatchTimer::RefreshList() {
    using enum TTimerBatchItemUpdateMode;
    const DateTime now = Now();
    for (TTimerBatchItem& item : timerBatches_)
        item.tag = false;
    batchesEditCount_ = batches_.GetEditCount();
    for (bool more = batches_.GetFirstSet(); more; more = batches_.GetNextSet()) {
        if (batches_.GetType() != TBatchType::btTimerBatch || !batches_.GetActive())
            continue;
        const std::string key = batches_.GetKeyCode();
        auto found = std::ranges::find(timerBatches_, key, &TTimerBatchItem::KeyCode);
        const bool isNew = found == timerBatches_.end();
        TTimerBatchItem& item = isNew ? timerBatches_.emplace_back(key) : *found;
        item.SetDays(batches_.GetFromDate() + 1, batches_.GetToDate() + 1);
        if (batches_.GetExecuteOnce()) {
            const int time = batches_.GetExecuteTime();
            item.SetOnceADay(time / 60, time % 60);
        } else {
            item.SetInterval(batches_.GetTimerInterval(), batches_.GetFromTime(), batches_.GetToTime());
        }
        item.UpdateNextExec(isNew ? umInit : umRefresh, now);
        item.tag = true;
    }
    std::erase_if(timerBatches_, [](const TTimerBatchItem& item) { return !item.tag; });
}

TBatchTimer::ExecTimes TBatchTimer::GetExecTimes(std::string_view batchKey) const {
    const auto found = std::ranges::find(timerBatches_, batchKey, &TTimerBatchItem::KeyCode);
    if (found == timerBatches_.end())
        return {};
    return {found->LastExec(), found->NextExec()};
}

void TBatchTimer::TimerProc() {
    if (!enabled_)
        return;
    const auto operation = SysWatch().BeginOperation("EPS");
    const DateTime now = Now();
    if (now - lastTimer_ < kInterval)
        return;
    lastTimer_ = now;
    const bool checkIncoming = incomingDelay_ - kInterval <= 0s;
    const bool statusDue = now - lastDebugTimer_ >= kStatusInterval && checkIncoming;
    if (statusDue) {
        LogStatus();
        lastDebugTimer_ = now;
    }
    if (batches_.GetEditCount() != batchesEditCount_)
        RefreshList();
    for (TTimerBatchItem& item : timerBatches_) {
        if (item.NextExec() <= now) {
            PutTimerBatch(item.KeyCode());
            item.UpdateNextExec(TTimerBatchItemUpdateMode::umNextExec, now);
        }
    }
    incomingDelay_ -= kInterval;
    if (incomingDelay_ <= 0s) {
        foundIncoming_ += CheckIncoming();
        if (statusDue) {
            SysWatch().Status(Format(Tr("%d new incoming file(s) found within last 5 minutes."), foundIncoming_));
            foundIncoming_ = 0;
        }
        incomingDelay_ = kIncomingDelay;
    }
    WorkOffQueue();
}

void TBatchTimer::LogStatus() {
    const std::size_t queued = QueueSize();
    if (executor_.IsExclusive())
        SysWatch().Status(Format(Tr("Executing EPS timer. Queue size %d / Executing: %d / Exclusive script running"),
                                 queued, executor_.ExecCount()));
    else
        SysWatch().Status(
            Format(Tr("Executing EPS timer. Queue size %d / Executing: %d"), queued, executor_.ExecCount()));
}

int TBatchTimer::CheckIncoming() {
    std::map<Path, FoundFile> found;
    int count = 0;
    for (bool more = db_.GetFirstSet(); more; more = db_.GetNextSet()) {
        if (!db_.GetEnabled() || db_.GetDirIncoming().empty())
            continue;
        const Path folder = DirMan().Decode(db_.GetDirIncoming());
        TFileStringList newFiles;
        std::vector<FileInfo> files;
        try {
            files = ListFolder(folder, db_.GetInFileMask());
        } catch (const std::exception& e) {
            SysWatch().Error(e.what());
        }
        for (const FileInfo& file : files) {
            const Path path = folder / file.name;
            if (!completeness_.IsComplete(path))
                continue;
            const FoundFile sighting{file.size, file.modified};
            const auto known = foundFiles_.find(path);
            const bool seen = known != foundFiles_.end() && known->second.size == sighting.size &&
                              known->second.modified == sighting.modified;
            found[path] = sighting;
            if (seen)
                continue;
            newFiles.push_back({file.name, 0});
            ++count;
        }
        if (!newFiles.empty())
            PutReceivingBatch(db_.GetKeyCode(), std::move(newFiles), SysWatch().GetNewGPID());
    }
    foundFiles_ = std::move(found);
    return count;
}

void TBatchTimer::FileChanged(const Path& file) {
    const auto known = foundFiles_.find(file);
    if (known == foundFiles_.end())
        return;
    if (const auto info = StatFile(file))
        known->second = {info->size, info->modified};
    else
        foundFiles_.erase(known);
}

std::optional<bool> TBatchTimer::IsExclusive(const TBatchQueueItem& item) {
    std::string scriptKey = item.batchKey;
    if (item.type != TBatchType::btTimerBatch) {
        if (!db_.SetPartner(item.partnerKey))
            return std::nullopt;
        scriptKey = item.type == TBatchType::btReceivingBatch ? db_.GetInBatch() : db_.GetOutBatch();
        if (scriptKey.empty())
            return false;
    }
    if (!batches_.SetBatch(scriptKey))
        return std::nullopt;
    return batches_.GetExclusiveExec();
}

void TBatchTimer::WorkOffQueue() {
    while (!executor_.IsExclusive()) {
        TBatchQueueItem item;
        {
            const std::lock_guard lock(queueMutex_);
            if (queue_.empty())
                return;
            item = queue_.front();
        }
        // A run whose script or partner has gone is started all the same: the start says what is missing.
        const bool exclusive = IsExclusive(item).value_or(false);
        if (exclusive && executor_.ExecCount() > 0)
            return;
        {
            const std::lock_guard lock(queueMutex_);
            queue_.pop_front();
        }
        Start(item);
    }
}

void TBatchTimer::Start(const TBatchQueueItem& item) {
    // A fault ends this run only: the engine stops calling a timer that fails again and again, and with it every
    // script.
    try {
        switch (item.type) {
        case TBatchType::btReceivingBatch:
            executor_.ExecuteReceivingBatch(item.partnerKey, item.files, item.gpid);
            break;
        case TBatchType::btSendingBatch: executor_.ExecuteSendingBatch(item.partnerKey, item.files, item.gpid); break;
        case TBatchType::btTimerBatch: executor_.ExecuteTimerBatch(item.batchKey, item.gpid); break;
        }
    } catch (const std::exception& e) {
        const auto operation = SysWatch().BeginOperation("EPS", item.partnerKey, item.gpid);
        SysWatch().Error(e.what());
    }
}

TBatchTimer* BatchTimer() {
    auto* module = FindService<EpsModule>();
    return module ? module->Timer() : nullptr;
}

} // namespace qx5
