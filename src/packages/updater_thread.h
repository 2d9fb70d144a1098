#pragma once

#include "common/oplog/sys_watch.h"
#include "packages/package_download.h"
#include "packages/package_manager.h"

#include <atomic>
#include <thread>

namespace qx5 {

enum class TUpdaterThreadState : std::uint8_t {
    utsValidatePack,
    utsLoadPack,
    utsPreparePack,
    utsLoadDeps,
    utsTestDeps,
    utsImport,
    utsInstall,
    utsRollback,
    utsFinished,
};

enum class TUpdaterMode {
    umIgnoreRestarter, ///< install an update; the restarter package is current already
    umOnlyRestarter,   ///< bring only the restarter package up to date
    umRollback,        ///< make an earlier version of a package current again
};

/// Validates, loads and prepares an update package, fetches what it depends on, stores and installs it, or rolls a
/// package back, on a thread of its own. Watchers poll `State()` until `utsFinished`; every path ends there.
class TUpdaterThread {
public:
    TUpdaterThread(Path fileName, TUpdaterMode mode, OperationPtr parent);
    ~TUpdaterThread();

    void Start();
    TUpdaterThreadState State() const { return state_.load(); }
    /// Whether the run reported an error.
    bool Failed() const { return failed_.load(); }
    void Wait();

private:
    void Execute(std::stop_token stop);
    void Step();
    void Fail(const std::string& text);
    bool ValidatePackageFile(const Path& file, std::vector<Guid>& chain);
    bool DoPreparePackage();
    bool DoCheckDependencies();
    void DoRollback();

    const Path fileName_;
    const TUpdaterMode mode_;
    const OperationPtr parent_;
    std::unique_ptr<TPackage> package_;
    std::optional<TPackageDownloader> downloader_;
    std::atomic<TUpdaterThreadState> state_;
    std::atomic<bool> failed_ = false;
    std::jthread thread_;
};

/// The waiting update, when "$DATA$\update.qx5pack" holds one: a newer version than this program, or the same
/// version with a date more than five minutes from that of the installed program package.
std::optional<TPackageInfo> AvailableUpdateInfo();
inline bool UpdateAvailable() {
    return AvailableUpdateInfo().has_value();
}
/// Where the waiting update lies.
Path UpdatePackageFile();

} // namespace qx5
