#include "programs/qx5/wiring.h"

#include "channels/status_monitor.h"
#include "edi/register_edi.h"
#include "filterengine/register.h"
#include "partners/register.h"
#include "programs/qx5/instance_manager.h"
#include "security/certdb/cert_db.h"
#include "security/register.h"
#include "users/remote_user_db.h"

namespace qx5 {

void RegisterEngine(Services& services) {
    RegisterFilterEngine(services);
    RegisterSecurity(services);
    RegisterPartners(services);
    RegisterEdi(services);
    RegisterUsers(services);
    RegisterStatusMonitor(services, InstanceMan().GetStartedByService());
}

EngineHost::Listeners EngineListeners() {
    return {.onReplacementsAcknowledged = [] { CertDB().RemoveReferencesMarkedAsRevoked(); }};
}

} // namespace qx5
