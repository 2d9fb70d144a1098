#include "packages/package_manager.h"

#include "common/folders/dir_manager.h"
#include "packages/file_elements.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/services.h"

#include <algorithm>

namespace qx5 {
namespace {

Path StoreFolder() {
    return TPackage::DataFolder();
}

std::string DateText(DateTime time) {
    const DateTimeParts p = time.Parts();
    return Format("%02d.%02d.%04d %02d:%02d", p.day, p.month, p.year, p.hour, p.minute);
}

} // namespace

TPackageInfo TPackageInfo::From(TPackage& package, Path fileName) {
    TPackageInfo info{.conflict = package.InstallConflict,
                      .date = package.Date,
                      .desc = package.Desc,
                      .fileName = std::move(fileName),
                      .groupPath = package.GroupPath,
                      .guid = package.GUID,
                      .installDate = package.InstallDate,
                      .installed = package.Installed,
                      .name = package.Name,
                      .version = package.Version};
    for (int i = 0; i < package.GetElementCount(); ++i) {
        const std::type_index kind(typeid(package.GetElements(i)));
        if (!info.ContainsElementClass(kind))
            info.mainElements.push_back(kind);
    }
    return info;
}

bool TPackageInfo::ContainsElementClass(std::type_index kind) const {
    return std::ranges::find(mainElements, kind) != mainElements.end();
}

TPackageManager::TPackageManager() : packManOp_(SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "PACKMAN")) {}

void TPackageManager::RegisterElement(std::function<ElementPtr()> create, bool guiOnly) {
    const ElementPtr sample = create();
    kinds_.push_back({std::move(create), guiOnly ? std::string() : sample->GetTag(), sample->Name()});
}

ElementPtr TPackageManager::CreateInstance(std::string_view tag) const {
    const auto found = std::ranges::find_if(kinds_, [&](const ElementKind& kind) { return kind.tag == tag; });
    return found == kinds_.end() || tag.empty() ? nullptr : found->create();
}

Path TPackageManager::PackageFileName(const Guid& guid) {
    return StoreFolder() / (guid.ToString() + ".qx5pack");
}

Path TPackageManager::HistoryFileName(const Guid& guid, int n) {
    return StoreFolder() / "__History" / (guid.ToString() + ".qx5pack~" + std::to_string(n));
}

std::unique_ptr<TPackage> TPackageManager::LoadFile(const Path& file, PackageOrigin origin) const {
    return TPackage::LoadFromFile(file, Kinds(), origin);
}

TPackageInfo TPackageManager::LoadInfo(const Path& file) const {
    return TPackageInfo::From(*TPackage::LoadFromFile(file, Kinds(), PackageOrigin::Outside, InlineData::Skip), file);
}

void TPackageManager::LoadPackageList(bool validateInstall) {
    std::vector<TPackageInfo> list;
    for (const std::string& name : DirContent(StoreFolder(), "*.qx5pack")) {
        const Path file = StoreFolder() / name;
        try {
            const auto package = LoadFile(file, PackageOrigin::Store);
            std::string reason;
            if (validateInstall) {
                const TValidateResult result = package->Validate();
                reason = result.Reason;
                bool changed = false;
                using enum TValidateResultValue;
                if (result.Value == vrInstalled && !package->Installed) {
                    package->Installed = true;
                    package->InstallDate = Now();
                    package->InstallConflict = false;
                    changed = true;
                } else if (result.Value == vrConflict && package->Installed && !package->InstallConflict) {
                    package->InstallConflict = true;
                    changed = true;
                } else if (result.Value == vrNotInstalled && package->Installed) {
                    package->Installed = false;
                    package->InstallDate = DateTime();
                    package->InstallConflict = false;
                    changed = true;
                }
                if (changed)
                    package->SaveToFile(file, PackageFlavour::Local);
            }
            TPackageInfo info = TPackageInfo::From(*package, file);
            info.reason = reason;
            list.push_back(std::move(info));
        } catch (const std::exception& error) {
            SysWatch().Error(Format(TrCommon("Error loading package \"%s\" (%s)"), file.string(), error.what()));
        }
    }
    packages_ = std::move(list);
}

const std::vector<TPackageInfo>& TPackageManager::Packages() {
    if (!packages_)
        LoadPackageList(false);
    return *packages_;
}

const TPackageInfo* TPackageManager::GetPackageInfo(const Guid& guid) {
    const auto& list = Packages();
    const auto found = std::ranges::find_if(list, [&](const TPackageInfo& info) { return info.guid == guid; });
    return found == list.end() ? nullptr : &*found;
}

std::unique_ptr<TPackage> TPackageManager::GetPackage(const Guid& guid) {
    const Path file = PackageFileName(guid);
    return FileExists(file) ? LoadFile(file, PackageOrigin::Store) : nullptr;
}

std::vector<TPackageInfo> TPackageManager::GetPackageHistory(const Guid& guid, bool includeInstalled) {
    std::vector<TPackageInfo> history;
    for (int n = 1; FileExists(HistoryFileName(guid, n)); ++n)
        history.push_back(LoadInfo(HistoryFileName(guid, n)));
    if (includeInstalled) {
        if (const TPackageInfo* current = GetPackageInfo(guid)) {
            TPackageInfo copy = *current;
            copy.reason.clear();
            copy.fileName = PackageFileName(guid);
            history.push_back(std::move(copy));
        }
    }
    return history;
}

const TPackageInfo* TPackageManager::FindPackage(std::type_index kind, std::string_view fieldName,
                                                 std::string_view value) {
    for (const TPackageInfo& info : Packages()) {
        if (!info.ContainsElementClass(kind))
            continue;
        const auto package = GetPackage(info.guid);
        for (int i = 0; package && i < package->GetElementCount(); ++i) {
            TPackageElement& element = package->GetElements(i);
            const TElementField* field = element.GetFieldByName(fieldName);
            if (std::type_index(typeid(element)) == kind && field &&
                field->ValType() == TElementFieldValueType::efvString && field->GetString() == value)
                return &info;
        }
    }
    return nullptr;
}

void TPackageManager::ClearLocalData(const Guid& guid) {
    for (const std::string& name : DirContent(StoreFolder(), guid.ToString() + ".data*"))
        DeleteFile(StoreFolder() / name);
}

void TPackageManager::DeletePackage(const Guid& guid) {
    for (const std::string& name : DirContent(StoreFolder(), guid.ToString() + ".*"))
        DeleteFile(StoreFolder() / name);
    LoadPackageList(false);
}

OperationScope TPackageManager::BeginOperation(std::string_view id, bool link) {
    if (!link)
        return SysWatch().BeginOperation(id);
    // Screens follow "*|PACKMAN|<id>|*": the operation hangs below the manager's own.
    return SysWatch().BeginParallelOp(packManOp_.Get(), id);
}

void TPackageManager::Changed() {
    if (OnUpdatePackageList)
        OnUpdatePackageList();
}

void TPackageManager::ImportPackage(TPackage& package, bool linkPackManOp) {
    const auto operation = BeginOperation("IMPORT", linkPackManOp);
    std::optional<OperationScope> linked;
    if (linkPackManOp)
        linked.emplace(SysWatch().LinkParallelOp(operation.Get()));
    DoImportPackage(package);
}

void TPackageManager::DoImportPackage(TPackage& package) {
    SysWatch().Status(package.Name.empty()
                          ? Format(TrCommon("Importing package %s version %s."), package.GUID.ToString(),
                                   VersionText(package.Version))
                          : Format(TrCommon("Importing package \"%s\" (%s) version %s ."), package.Name,
                                   package.GUID.ToString(), VersionText(package.Version)));
    if (package.GetSubPackageCount() > 0) {
        const auto subs = SysWatch().BeginOperation("SUBPACKS");
        for (auto& sub : package.TakeSubPackages())
            DoImportPackage(*sub);
    }
    DoUpdatePackage(package, true);
}

void TPackageManager::UpdatePackage(TPackage& package) {
    const auto operation = SysWatch().BeginParallelOp(packManOp_.Get(), "UPDATE");
    const auto linked = SysWatch().LinkParallelOp(operation.Get());
    DoUpdatePackage(package, false);
}

void TPackageManager::SaveHistoryCopy(const Guid& guid) {
    int n = 1;
    while (FileExists(HistoryFileName(guid, n)))
        ++n;
    ForceDirectories(HistoryFileName(guid, n).parent_path());
    LoadFile(PackageFileName(guid), PackageOrigin::Store)
        ->SaveToFile(HistoryFileName(guid, n), PackageFlavour::Portable);
}

void TPackageManager::StoreCurrent(TPackage& package) {
    const Path file = PackageFileName(package.GUID);
    package.SaveToFile(file, PackageFlavour::Local);
    Packages();
    const auto found =
        std::ranges::find_if(*packages_, [&](const TPackageInfo& info) { return info.guid == package.GUID; });
    if (found == packages_->end())
        packages_->push_back(TPackageInfo::From(package, file));
    else
        *found = TPackageInfo::From(package, file);
    Changed();
}

void TPackageManager::DoUpdatePackage(TPackage& package, bool isImport) {
    const TPackageInfo* stored = GetPackageInfo(package.GUID);
    if (!stored) {
        SysWatch().Status(Format(TrCommon("Saving new package %s."), package.GUID.ToString()));
        StoreCurrent(package);
        return;
    }
    if (stored->version > package.Version) {
        SysWatch().Hint(TrCommon("Newer version of package already exists. No update necessary."));
        return;
    }
    const bool sameVersion = stored->version == package.Version;
    if (isImport && sameVersion && package.Date <= stored->date) {
        SysWatch().Hint(TrCommon("Package with same version (and date) already exists. No update necessary."));
        return;
    }
    SysWatch().Status(
        sameVersion ? Format(TrCommon("Backing up existing package version (%s / %s)."), VersionText(stored->version),
                             DateText(stored->date))
                    : Format(TrCommon("Backing up existing package version (%s)."), VersionText(stored->version)));
    SaveHistoryCopy(package.GUID);
    // An imported package brings its data inline; the old data files go when the new store file names none of them.
    StoreCurrent(package);
}

bool TPackageManager::InstallPackage(const Guid& guid, bool silent, bool linkPackManOp) {
    const auto operation = BeginOperation("INSTALL", linkPackManOp);
    std::optional<OperationScope> linked;
    if (linkPackManOp)
        linked.emplace(SysWatch().LinkParallelOp(operation.Get()));
    const auto package = GetPackage(guid);
    if (!package || !package->Execute(silent))
        return false;
    package->Installed = true;
    package->InstallDate = Now();
    package->InstallConflict = false;
    DoUpdateLocal(*package);
    return true;
}

void TPackageManager::DoUpdateLocal(TPackage& package) {
    if (GetPackageInfo(package.GUID))
        StoreCurrent(package);
}

bool TPackageManager::RollbackPackage(TPackage& package, bool linkPackManOp) {
    const auto operation = BeginOperation("ROLLBACK", linkPackManOp);
    std::optional<OperationScope> linked;
    if (linkPackManOp)
        linked.emplace(SysWatch().LinkParallelOp(operation.Get()));
    std::vector<Guid> chain;
    DoRollBackPackage(package, chain);
    if (!package.Execute(true))
        return false;
    package.Installed = true;
    package.InstallDate = Now();
    DoUpdateLocal(package);
    return true;
}

void TPackageManager::DoRollBackPackage(TPackage& package, std::vector<Guid>& chain) {
    if (std::ranges::find(chain, package.GUID) != chain.end())
        SysWatch().RaiseError(Format(TrCommon("Cyclic dependency of package %s."), package.GUID.ToString()));
    chain.push_back(package.GUID);
    SysWatch().Status(package.Name.empty()
                          ? Format(TrCommon("Restoring package %s to version %s."), package.GUID.ToString(),
                                   VersionText(package.Version))
                          : Format(TrCommon("Restoring package \"%s\" (%s) to version %s ."), package.Name,
                                   package.GUID.ToString(), VersionText(package.Version)));
    {
        const auto dependencies = SysWatch().BeginOperation("DEPENDENCIES");
        for (int i = 0; i < package.GetElementCount(); ++i) {
            auto* dependency = dynamic_cast<TPEDependency*>(&package.GetElements(i));
            if (!dependency)
                continue;
            const Guid guid = dependency->GetGUID().value_or(Guid());
            const TPackageVersion required = dependency->GetVersion();
            const TPackageInfo* stored = GetPackageInfo(guid);
            if (stored && stored->version == required)
                continue;
            const auto history = GetPackageHistory(guid, false);
            const auto copy = std::ranges::find_if(history, [&](const auto& info) { return info.version == required; });
            if (copy == history.end())
                SysWatch().RaiseError(
                    Format(TrCommon("Version %s of package %s not found."), VersionText(required), guid.ToString()));
            const auto earlier = LoadFile(copy->fileName);
            DoRollBackPackage(*earlier, chain);
        }
    }
    chain.pop_back();
    const TPackageInfo* stored = GetPackageInfo(package.GUID);
    if (stored && stored->version == package.Version)
        return;
    if (stored) {
        // The current version is kept whatever the history holds, so that a rollback can itself be undone.
        SysWatch().Status(Format(TrCommon("Backing up existing package version (%s / %s)."),
                                 VersionText(stored->version), DateText(stored->date)));
        SaveHistoryCopy(package.GUID);
    }
    StoreCurrent(package);
}

void TPackageManager::ExportPackage(const Guid& guid, const Path& file) {
    const auto operation = SysWatch().BeginParallelOp(packManOp_.Get(), "EXPORT");
    const auto linked = SysWatch().LinkParallelOp(operation.Get());
    const auto package = GetPackage(guid);
    if (!package)
        SysWatch().RaiseError(Format(TrCommon("Package %s not found."), guid.ToString()));
    std::vector<Guid> seen{guid};
    CollectDependencies(*package, *package, seen);
    package->SaveToFile(file, PackageFlavour::Portable);
}

void TPackageManager::CollectDependencies(TPackage& package, TPackage& into, std::vector<Guid>& seen) {
    for (int i = 0; i < package.GetElementCount(); ++i) {
        auto* dependency = dynamic_cast<TPEDependency*>(&package.GetElements(i));
        if (!dependency)
            continue;
        const Guid guid = dependency->GetGUID().value_or(Guid());
        if (std::ranges::find(seen, guid) != seen.end())
            continue;
        seen.push_back(guid);
        auto required = GetPackage(guid);
        if (!required)
            continue;
        TPackage& added = *required;
        into.AddSubPackage(std::move(required));
        CollectDependencies(added, into, seen);
    }
}

TPackageManager& PackageManager() {
    return Service<TPackageManager>();
}

} // namespace qx5
