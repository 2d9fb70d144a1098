#include "foundation/register.h"

#include "platform/main_loop.h"

namespace qx5 {

void RegisterFoundation(Services& services) {
    services.Add<MainLoop>();
}

} // namespace qx5
