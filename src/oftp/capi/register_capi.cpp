#include "oftp/capi/register_capi.h"

#include "common/oplog/sys_watch.h"
#include "oftp/capi/capi_info.h"
#include "oftp/capi/isdn_controller.h"
#include "platform/format.h"

namespace qx5 {

void RegisterCapi(Services& services) {
    const auto& capi = services.Add<oftp::TCapiInfo>();
    if (!capi.cAvailable())
        SysWatch().Warning(Tr("OFTP/ISDN: Listening disabled as no CAPI was found on system.") + " " +
                           capi.UnavailableReason());
    if (capi.MaxController() <= 1)
        return;
    const auto& manager = services.Adopt<oftp::TISDNController>(std::make_unique<oftp::TISDNController>(capi));
    if (!manager.bLoadedFromReg())
        SysWatch().Warning(Tr("Error loading ISDN controller settings. Check settings manually and restart !QX5."));
}

} // namespace qx5
