#include "packages/updater_thread.h"

#include "common/folders/dir_manager.h"
#include "common/product/version.h"
#include "packages/file_elements.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

Guid RestarterGuid() {
    return *Guid::Parse(kRestarterPackageGuid);
}

/// The first dependency on `guid`, or none.
TPEDependency* DependencyOn(TPackage& package, const Guid& guid) {
    for (int i = 0; i < package.GetElementCount(); ++i) {
        auto* dependency = dynamic_cast<TPEDependency*>(&package.GetElements(i));
        if (dependency && dependency->GetGUID() == guid)
            return dependency;
    }
    return nullptr;
}

std::vector<TPEDependency*> Dependencies(TPackage& package) {
    std::vector<TPEDependency*> found;
    for (int i = 0; i < package.GetElementCount(); ++i) {
        if (auto* dependency = dynamic_cast<TPEDependency*>(&package.GetElements(i)))
            found.push_back(dependency);
    }
    return found;
}

} // namespace

Path UpdatePackageFile() {
    return DirMan().Decode("$DATA$\\update.qx5pack");
}

std::optional<TPackageInfo> AvailableUpdateInfo() {
    const Path file = UpdatePackageFile();
    if (!FileExists(file))
        return std::nullopt;
    try {
        const TPackageInfo info = PackageManager().LoadInfo(file);
        const TPackageVersion running = ProductVersion();
        if (info.version > running)
            return info;
        if (info.version < running)
            return std::nullopt;
        const TPackageInfo* installed = PackageManager().GetPackageInfo(*Guid::Parse(kProductPackageGuid));
        const DateTime installedDate = installed ? installed->date : DateTime();
        const auto apart = info.date > installedDate ? info.date - installedDate : installedDate - info.date;
        return apart > std::chrono::minutes(5) ? std::optional(info) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TUpdaterThread::TUpdaterThread(Path fileName, TUpdaterMode mode, OperationPtr parent)
    : fileName_(std::move(fileName)), mode_(mode), parent_(std::move(parent)),
      state_(mode == TUpdaterMode::umRollback ? TUpdaterThreadState::utsValidatePack
                                              : TUpdaterThreadState::utsLoadPack) {}

TUpdaterThread::~TUpdaterThread() {
    Wait();
}

void TUpdaterThread::Start() {
    thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TUpdaterThread::Wait() {
    if (thread_.joinable())
        thread_.join();
}

void TUpdaterThread::Fail(const std::string& text) {
    SysWatch().Error(text);
    state_ = TUpdaterThreadState::utsFinished;
}

void TUpdaterThread::Execute(std::stop_token stop) {
    const OperationPtr& parent = parent_ ? parent_ : SysWatch().BaseOperation();
    const auto operation =
        SysWatch().BeginParallelOp(parent, mode_ == TUpdaterMode::umRollback ? "RESTORE" : "UPDATER");
    const Subscription errors = SysWatch().RegisterHookProc(operation.Get(), {TSWMessageType::smtError},
                                                            [this](const TSWMessageData&) { failed_ = true; });
    const auto linked = SysWatch().LinkParallelOp(operation.Get());
    downloader_.emplace(PackageManager().Kinds(), stop);
    while (state_ != TUpdaterThreadState::utsFinished && !stop.stop_requested()) {
        try {
            Step();
        } catch (const ESysWatchException&) {
            state_ = TUpdaterThreadState::utsFinished; // logged
        } catch (const std::exception& error) {
            // Whatever goes wrong, the watcher must learn that the run has ended.
            Fail(Format(TrCommon("Update failed: %s"), error.what()));
        }
    }
    package_.reset();
    state_ = TUpdaterThreadState::utsFinished;
}

void TUpdaterThread::Step() {
    using enum TUpdaterThreadState;
    switch (state_.load()) {
    case utsValidatePack: {
        const auto validate = SysWatch().BeginOperation("VALIDATE");
        std::vector<Guid> chain;
        if (ValidatePackageFile(fileName_, chain))
            state_ = utsLoadPack;
        else
            Fail(TrCommon("Package validation error. Restoring aborted."));
        break;
    }
    case utsLoadPack:
        if (!package_) {
            const auto load = SysWatch().BeginOperation("LOADPACK");
            SysWatch().Status(Format(TrCommon("Loading package %s"), fileName_.string()));
            try {
                package_ = PackageManager().LoadFile(fileName_);
            } catch (const std::exception& error) {
                Fail(Format(TrCommon("Error loading package: %s"), error.what()));
                break;
            }
        }
        state_ = mode_ == TUpdaterMode::umRollback ? utsRollback : utsPreparePack;
        break;
    case utsPreparePack: {
        const auto prepare = SysWatch().BeginOperation("PREPPACK");
        state_ = DoPreparePackage() ? utsLoadDeps : utsFinished;
        break;
    }
    case utsLoadDeps: {
        const auto check = SysWatch().BeginOperation("CHECKDEP");
        state_ = DoCheckDependencies() ? utsImport : utsFinished;
        break;
    }
    case utsTestDeps: state_ = utsImport; break;
    case utsImport:
        PackageManager().ImportPackage(*package_, false);
        state_ = utsInstall;
        break;
    case utsInstall:
        PackageManager().InstallPackage(package_->GUID, true, false);
        state_ = utsFinished;
        break;
    case utsRollback:
        DoRollback();
        state_ = utsFinished;
        break;
    case utsFinished: break;
    }
}

bool TUpdaterThread::DoPreparePackage() {
    SysWatch().Status(TrCommon("Preparing package"));
    TPEDependency* restarter = DependencyOn(*package_, RestarterGuid());
    if (!restarter)
        return mode_ == TUpdaterMode::umIgnoreRestarter;
    if (mode_ == TUpdaterMode::umIgnoreRestarter) {
        const TPackageInfo* stored = PackageManager().GetPackageInfo(RestarterGuid());
        if (!stored) {
            SysWatch().Error(
                TrCommon("Installed version of QXRestarter possibly outdated. Please start the update using QX5."));
            return false;
        }
        if (stored->version < restarter->GetVersion()) {
            SysWatch().Error(Format(TrCommon("Installed version of QXRestarter outdated (installed: %s / required: "
                                             "%s). Please start the update using QX5."),
                                    VersionText(stored->version), VersionText(restarter->GetVersion())));
            return false;
        }
        package_->RemoveElement(*restarter);
        return true;
    }
    for (int i = package_->GetElementCount() - 1; i >= 0; --i) {
        if (&package_->GetElements(i) != restarter)
            package_->DeleteElement(i);
    }
    return true;
}

bool TUpdaterThread::DoCheckDependencies() {
    SysWatch().Status(TrCommon("Checking update dependencies"));
    for (TPEDependency* dependency : Dependencies(*package_)) {
        const Guid guid = dependency->GetGUID().value_or(Guid());
        const TPackageVersion required = dependency->GetVersion();
        const TPackageInfo* stored = PackageManager().GetPackageInfo(guid);
        if (stored && stored->version >= required) {
            std::vector<Guid> chain;
            if (!ValidatePackageFile(stored->fileName, chain))
                return false;
            SysWatch().Status(Format(TrCommon("Package \"%s\": No update necessary (installed version: %s)."),
                                     stored->name, VersionText(stored->version)));
            if (mode_ == TUpdaterMode::umOnlyRestarter) {
                package_ = PackageManager().GetPackage(guid);
                return true;
            }
            continue;
        }
        if (TPackage* carried = package_->FindSubPackage(guid, required)) {
            if (mode_ == TUpdaterMode::umOnlyRestarter) {
                // The update brings the restarter package along: that one is what installs.
                for (auto& sub : package_->TakeSubPackages()) {
                    if (sub.get() == carried) {
                        package_ = std::move(sub);
                        break;
                    }
                }
                return true;
            }
            continue;
        }
        SysWatch().Status(Format(TrCommon("Package \"%s\": Downloading update (version: %s)."), guid.ToString(),
                                 VersionText(required)));
        auto downloaded = downloader_->DownloadPackage({guid, required, dependency->GetURL()});
        if (!downloaded)
            return false;
        if (mode_ == TUpdaterMode::umOnlyRestarter) {
            package_ = std::move(downloaded);
            return true;
        }
        package_->AddSubPackage(std::move(downloaded));
    }
    return true;
}

bool TUpdaterThread::ValidatePackageFile(const Path& file, std::vector<Guid>& chain) {
    SysWatch().Status(Format(TrCommon("Validating \"%s\""), file.string()), 1);
    std::unique_ptr<TPackage> package;
    const bool inStore = file.parent_path() == TPackage::DataFolder();
    try {
        package = PackageManager().LoadFile(file, inStore ? PackageOrigin::Store : PackageOrigin::Outside);
    } catch (const ESysWatchException&) {
        return false;
    } catch (const std::exception& error) {
        SysWatch().Error(Format(TrCommon("Error loading package \"%s\": %s"), file.string(), error.what()));
        return false;
    }
    if (std::ranges::find(chain, package->GUID) != chain.end()) {
        SysWatch().Error(Format(TrCommon("Cyclic dependency of package %s."), package->GUID.ToString()));
        return false;
    }
    chain.push_back(package->GUID);
    for (TPEDependency* dependency : Dependencies(*package)) {
        const Guid guid = dependency->GetGUID().value_or(Guid());
        const TPackageVersion required = dependency->GetVersion();
        const auto history = PackageManager().GetPackageHistory(guid, true);
        const auto found = std::ranges::find_if(history, [&](const auto& info) { return info.version == required; });
        if (found != history.end()) {
            if (!ValidatePackageFile(found->fileName, chain))
                return false;
            continue;
        }
        SysWatch().Error(Format(TrCommon("Version %s of package %s not found. Trying to redownload."),
                                VersionText(required), guid.ToString()));
        auto downloaded = downloader_->DownloadPackage({guid, required, {}});
        if (!downloaded)
            return false;
        const TPackageInfo* stored = PackageManager().GetPackageInfo(guid);
        Path copy;
        if (stored && stored->version > downloaded->Version) {
            int n = 1;
            while (FileExists(TPackageManager::HistoryFileName(guid, n)))
                ++n;
            copy = TPackageManager::HistoryFileName(guid, n);
            ForceDirectories(copy.parent_path());
            downloaded->SaveToFile(copy, PackageFlavour::Portable);
        } else {
            PackageManager().ImportPackage(*downloaded, false);
            copy = TPackageManager::PackageFileName(guid);
        }
        if (!ValidatePackageFile(copy, chain))
            return false;
    }
    chain.pop_back();

    bool reload = false;
    for (int i = 0; i < package->GetElementCount(); ++i) {
        TPackageElement& element = package->GetElements(i);
        if (!dynamic_cast<TPEFile*>(&element))
            continue;
        for (int f = 0; f < element.GetFieldCount(); ++f) {
            TElementField& field = element.GetFields(f);
            if (field.ValType() != TElementFieldValueType::efvStream)
                continue;
            try {
                const Stream* data = field.GetStream();
                reload = reload || !data || data->Size() == 0;
            } catch (const std::exception&) {
                reload = true;
            }
        }
    }
    if (!reload)
        return true;
    auto downloaded = downloader_->DownloadPackage({package->GUID, package->Version, package->URL});
    if (!downloaded)
        return false;
    downloaded->SaveToFile(file, file.extension() == ".qx5pack" ? PackageFlavour::Local : PackageFlavour::Portable);
    return true;
}

void TUpdaterThread::DoRollback() {
    if (TPEDependency* restarter = DependencyOn(*package_, RestarterGuid()))
        package_->RemoveElement(*restarter);
    PackageManager().RollbackPackage(*package_, false);
}

} // namespace qx5
