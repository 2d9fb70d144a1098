#include "foundation/register.h"

#include "foundation/db/db_manager.h"
#include "platform/main_loop.h"

namespace qx5 {

void RegisterFoundation(Services& services) {
    services.Add<MainLoop>();
    services.Add<TDBManager>();
}

} // namespace qx5
