#include "remote/register.h"

#include "common/startup/odette_init.h"
#include "remote/message_hub.h"

namespace qx5 {

void RegisterRemote(Services& services) {
    RegisterMessageHub(services);
    const auto start = [] { ClientServerMessages().Start(); };
    OdetteInit().RegisterInitProc("CS2", TZazadiZAInitState::oisRegLoaded, StartAndStop(start), {"REMOTEUSER"},
                                  TZazadiZAInitState::oisDestroyMain);
}

} // namespace qx5
