#pragma once

#include "web/module_controller.h"

namespace qx5 {

/// "/root" (the default module, with the layout "index.xsl"), "/error", "/partnerdb", "/user", "/odette",
/// "/engdat", "/sysmsgs", "/engpart", "/edi".
void RegisterWebModules(TModuleController& modules, const WebContext& context);

/// The start-up module "HTTP_Q5XMONITOR", which adds the monitoring API to the running server.
void RegisterMonitorModule();

} // namespace qx5
