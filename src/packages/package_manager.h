#pragma once

#include "common/oplog/sys_watch.h"
#include "packages/package.h"

#include <typeindex>

namespace qx5 {

/// The summary of one stored package.
struct TPackageInfo {
    bool conflict = false;
    DateTime date;
    std::string desc;
    Path fileName;
    std::string groupPath;
    Guid guid;
    DateTime installDate;
    bool installed = false;
    std::vector<std::type_index> mainElements;
    std::string name;
    std::string reason;
    TPackageVersion version;

    static TPackageInfo From(TPackage& package, Path fileName);
    bool ContainsElementClass(std::type_index kind) const;
};

/// Keeps the packages of this installation in "$DATA$\Packages\", with the versions they replaced in its history
/// folder, and knows the element kinds through which documents are read. One thread at a time.
class TPackageManager {
public:
    struct ElementKind {
        std::function<ElementPtr()> create;
        std::string tag; ///< empty for a kind that only the editor offers
        std::string name;
    };

    TPackageManager();

    template <typename Kind>
    void RegisterElement(bool guiOnly = false) {
        RegisterElement([] { return std::make_unique<Kind>(); }, guiOnly);
    }
    void RegisterElement(std::function<ElementPtr()> create, bool guiOnly);
    const std::vector<ElementKind>& ElementKinds() const { return kinds_; }
    ElementPtr CreateInstance(std::string_view tag) const;
    /// What packages are read with.
    ElementFactory Kinds() const {
        return [this](std::string_view tag) { return CreateInstance(tag); };
    }

    void LoadPackageList(bool validateInstall);
    const std::vector<TPackageInfo>& Packages();
    const TPackageInfo* GetPackageInfo(const Guid& guid);
    /// None when the store has no such package; load errors pass on.
    std::unique_ptr<TPackage> GetPackage(const Guid& guid);
    std::unique_ptr<TPackage> LoadFile(const Path& file, PackageOrigin origin = PackageOrigin::Outside) const;
    /// The entry that a package file would have in the list, read without the data it carries.
    TPackageInfo LoadInfo(const Path& file) const;
    /// The history copies, oldest first, up to the first gap; with `includeInstalled` the store entry last.
    std::vector<TPackageInfo> GetPackageHistory(const Guid& guid, bool includeInstalled);
    const TPackageInfo* FindPackage(std::type_index kind, std::string_view fieldName, std::string_view value);

    static Path PackageFileName(const Guid& guid);
    static Path HistoryFileName(const Guid& guid, int n);
    void ClearLocalData(const Guid& guid);
    void DeletePackage(const Guid& guid);

    /// Stores a package from outside with its sub-packages; the caller keeps `package`.
    void ImportPackage(TPackage& package, bool linkPackManOp);
    /// Stores a package changed in the editor.
    void UpdatePackage(TPackage& package);
    bool InstallPackage(const Guid& guid, bool silent, bool linkPackManOp);
    bool RollbackPackage(TPackage& package, bool linkPackManOp);
    /// Writes the package, with every package it depends on as a sub-package, in the portable flavour.
    void ExportPackage(const Guid& guid, const Path& file);
    /// Saves an installed package's new state, when the store knows it.
    void DoUpdateLocal(TPackage& package);

    std::function<void()> OnUpdatePackageList;

private:
    OperationScope BeginOperation(std::string_view id, bool link);
    void DoImportPackage(TPackage& package);
    void DoUpdatePackage(TPackage& package, bool isImport);
    void SaveHistoryCopy(const Guid& guid);
    void StoreCurrent(TPackage& package);
    void DoRollBackPackage(TPackage& package, std::vector<Guid>& chain);
    void CollectDependencies(TPackage& package, TPackage& into, std::vector<Guid>& seen);
    void Changed();

    std::vector<ElementKind> kinds_;
    std::optional<std::vector<TPackageInfo>> packages_;
    OperationScope packManOp_;
};

/// Throws "Package manager not initialized!" before `RegisterPackages`.
TPackageManager& PackageManager();

} // namespace qx5
