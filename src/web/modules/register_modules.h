#pragma once

#include "web/module_controller.h"

namespace qx5 {

/// The modules that take their place in the order once they exist: ENGDAT after "/odette", ENGPART after
/// "/sysmsgs". Until then the send wizard goes on with a plain job for such partners.
struct LaterWebModules {
    std::optional<TModuleClass> engdat;
    std::optional<TModuleClass> engpart;
};

/// "/root" (the default module, with the layout "index.xsl"), "/error", "/partnerdb", "/user", "/odette",
/// "/sysmsgs", "/edi".
void RegisterWebModules(TModuleController& modules, const WebContext& context, const LaterWebModules& later = {});

/// The start-up module "HTTP_Q5XMONITOR", which adds the monitoring API to the running server.
void RegisterMonitorModule();

} // namespace qx5
