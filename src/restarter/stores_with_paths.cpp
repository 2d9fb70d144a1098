#include "restarter/stores_with_paths.h"

#include "automation/rule_file.h"
#include "common/folders/dir_manager.h"

namespace qx5 {

std::vector<PathStore> StoresWithPaths() {
    return {{DirMan().Decode(kAutoRulesFile), MoveRulePaths}};
}

} // namespace qx5
