#include "restarter/update_package.h"

#include "packages/file_elements.h"
#include "packages/package_download.h"
#include "packages/package_manager.h"

namespace qx5 {

TPackageVersion GetPackageVersion(const Path& file) {
    const Guid product = *Guid::Parse(kProductPackageGuid);
    try {
        const auto package = PackageManager().LoadFile(file);
        for (int i = 0; i < package->GetElementCount(); ++i)
            if (auto* dependency = dynamic_cast<TPEDependency*>(&package->GetElements(i));
                dependency && dependency->GetGUID() == product)
                return dependency->GetVersion();
    } catch (const std::exception&) {
        // A package that cannot be read brings nothing.
    }
    return {};
}

bool NeedsDataUpdate(const Path& file) {
    const TPackageVersion version = GetPackageVersion(file);
    if (version <= TPackageVersion{})
        return false;
    const TPackageInfo* installed = PackageManager().GetPackageInfo(*Guid::Parse(kProductPackageGuid));
    return !installed || version > installed->version;
}

} // namespace qx5
