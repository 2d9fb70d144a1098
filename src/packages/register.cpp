#include "packages/register.h"

#include "packages/file_elements.h"
#include "packages/package_manager.h"

namespace qx5 {

void RegisterPackages(Services& services) {
    TPackageManager& manager = services.Add<TPackageManager>();
    manager.RegisterElement<TPEDependency>();
    manager.RegisterElement<TPEFile>();
    manager.RegisterElement<TPEMessage>();
    manager.RegisterElement<TPEFilter>();
    manager.RegisterElement<TPEConversion>();
    manager.RegisterElement<TPETextFileAddLine>();
}

} // namespace qx5
