/*
 * Registers the message hub first, then the client/server interface, in one call.
 */
#include "remote/register.h"

#include "remote/cs_server.h"
#include "remote/message_hub.h"

namespace qx5 {

void RegisterRemote(Services& services) {
    RegisterMessageHub(services);
    RegisterClientServer(services);
}

} // namespace qx5
