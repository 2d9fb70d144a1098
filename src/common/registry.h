#pragma once

#include "platform/services.h"
#include "platform/system/registry_file.h"

namespace qx5 {

inline constexpr std::string_view kRegistryFile = "$DATA$\\Registry.dat";

/// The program's own key; "Paths" below it holds the operator's folders.
inline constexpr std::string_view kRegistryRoot = "Software\\Velmora Software\\QX5";

/// The instance's registry, for any thread.
inline const RegistryFile& Registry() {
    return Service<RegistryFile>();
}

} // namespace qx5
