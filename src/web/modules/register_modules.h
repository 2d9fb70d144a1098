#pragma once

#include "web/module_controller.h"

namespace qx5 {

/// The ENGPART module takes its place after "/sysmsgs" once it exists. Until then the send wizard goes on with a
/// plain job for ENGPART partners.
struct LaterWebModules {
    std::optional<TModuleClass> engpart;
};

/// "/root" (the default module, with the layout "index.xsl"), "/error", "/partnerdb", "/user", "/odette",
/// "/engdat", "/sysmsgs", "/edi".
void RegisterWebModules(TModuleController& modules, const WebContext& context, const LaterWebModules& later = {});

/// The start-up module "HTTP_Q5XMONITOR", which adds the monitoring API to the running server.
void RegisterMonitorModule();

} // namespace qx5
