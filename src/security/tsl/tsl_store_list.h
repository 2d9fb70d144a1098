#pragma once

#include "common/subscription.h"
#include "security/tsl/tsl_store.h"

#include <atomic>
#include <thread>

namespace qx5 {

struct TSLUpdate {
    bool forceDownload = false;
    bool isInit = false; ///< the first one, which the listeners wait for: its downloads share a short time
};

/// The trust lists of TSLStores.xml, and the thread that updates them. Main thread only, but for `Stores`.
class TTSLStoreList {
public:
    using StorePtr = std::shared_ptr<TCertTSLStore>;
    using StoreList = std::vector<StorePtr>;

    TTSLStoreList(const ITrustListChecks& database, Path file) : database_(database), file_(std::move(file)) {}
    ~TTSLStoreList() { Stop(); }

    /// Afterwards Odette's list is among them. A damaged file is reported and kept aside.
    void Load();
    void Save() const;

    StoreList Stores() const;
    /// These two leave the saving to the caller.
    StorePtr Add(const std::string& uri);
    void Delete(const StorePtr& store);

    /// Starts an update and returns; does nothing while one runs.
    void Update(TSLUpdate update);
    bool GetIsUpdating() const { return updating_; }
    /// `handler` runs on the main thread after each update.
    Subscription AddOnUpdateFinishedHandler(std::function<void()> handler) {
        return onFinished_.Add(std::move(handler));
    }
    /// Ends a running update, without telling the handlers, and starts no more.
    void Stop();

private:
    void Add(StorePtr store);
    bool LoadFromFile();
    void Work(const StoreList& stores, TSLUpdate update, std::stop_token stop) const;
    void UpdateStore(TCertTSLStore& store, bool isInit, const TSLLoadOptions& options) const;
    void WorkThreadTerminated();

    const ITrustListChecks& database_;
    const Path file_;
    mutable std::mutex mutex_;
    StoreList stores_;
    HookList<std::function<void()>> onFinished_;
    std::atomic<bool> updating_ = false;
    const std::shared_ptr<CallGate> alive_ = std::make_shared<CallGate>();
    std::jthread worker_;
};

} // namespace qx5
