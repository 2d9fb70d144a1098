#include "oftp/capi/register_capi.h"

#include "common/oplog/sys_watch.h"
#include "common/startup/odette_init.h"
#include "oftp/capi/capi_info.h"
#include "oftp/capi/isdn_controller.h"
#include "platform/format.h"

namespace qx5 {
namespace {

void WarnOfIsdnTrouble(const oftp::TCapiInfo& capi, const oftp::TISDNController* manager) {
    if (!capi.cAvailable())
        SysWatch().Warning(Tr("OFTP/ISDN: Listening disabled as no CAPI was found on system.") + " " +
                           capi.UnavailableReason());
    if (manager && !manager->bLoadedFromReg())
        SysWatch().Warning(Tr("Error loading ISDN controller settings. Check settings manually and restart !QX5."));
}

} // namespace

void RegisterCapi(Services& services) {
    const auto& capi = services.Add<oftp::TCapiInfo>();
    const oftp::TISDNController* manager = nullptr;
    if (capi.MaxController() > 1)
        manager = &services.Adopt<oftp::TISDNController>(std::make_unique<oftp::TISDNController>(capi));
    // Told once the start has begun: a warning of the start reaches the transfer protocol and the window's messages,
    // while one logged before would only be echoed to the output.
    OdetteInit().RegisterInitProc("CAPI", TZazadiZAInitState::oisBeforeRegLoaded,
                                  StartAndStop([&capi, manager] { WarnOfIsdnTrouble(capi, manager); }));
}

} // namespace qx5
