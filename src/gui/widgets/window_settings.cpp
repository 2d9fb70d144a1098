#include "gui/widgets/window_settings.h"

#include "common/settings/settings.h"

namespace qx5 {

std::string StoredAdminPassword() {
    std::string password = Settings().Get(kAdminPassword);
    return password.empty() ? Settings().Get(kFormerAdminPassword) : password;
}

} // namespace qx5
