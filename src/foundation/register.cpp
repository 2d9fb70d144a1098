/*
 * Adds the main loop, timer thread and their companions to the caller's container, the claim table
 * first and the login throttle last.
 */
#include "foundation/register.h"

#include "foundation/login_throttle.h"
#include "foundation/timer.h"
#include "platform/background_syncer.h"
#include "platform/claim_table.h"
#include "platform/main_loop.h"

namespace qx5 {

void RegisterFoundation(Services& services) {
    services.Add<ClaimTable>();
    services.Add<BackgroundSyncer>();
    services.Add<MainLoop>();
    services.Add<TimerThread>();
    services.Add<LoginThrottle>();
}

} // namespace qx5
