/*
 * Builds the table of web modules and hands it to a module controller: each entry pairs a module's
 * own identifier and login type with a factory that makes the module from a web context. The
 * monitoring module comes separately, through a start-up callback, because it needs a server that
 * already exists.
 */
#include "web/server/register_modules.h"

#include "channels/status_monitor.h"
#include "common/startup/odette_init.h"
#include "web/modules/mod_edi.h"
#include "web/modules/mod_engdat.h"
#include "web/modules/mod_engpart.h"
#include "web/modules/mod_monitor.h"
#include "web/modules/mod_odette.h"
#include "web/modules/mod_partnerdb.h"
#include "web/modules/mod_root.h"
#include "web/modules/mod_user.h"
#include "web/server/web_server.h"

namespace qx5 {
namespace {

template <typename Module>
TModuleClass ClassOf(TLoginType login) {
    // The factory captures nothing and makes a new module on each call, so a `Module` needs only
    // `kModuleId` and a constructor that takes a `WebContext&`.
    return {std::string(Module::kModuleId), login,
            [](WebContext& context) { return std::make_unique<Module>(context); }};
}

} // namespace

void RegisterWebModules(TModuleController& modules, const WebContext& context) {
    using enum TLoginType;
    // The layout is worked out when the lambda runs, from a context held by reference, so
    // `context` must outlive every call of it.
    modules.RegisterModule(ClassOf<TMOD_Root>(ltNone), [&context] { return TMOD_Root::DefaultLayout(context); });
    modules.RegisterModule(ClassOf<TMOD_Error>(ltNone));
    modules.RegisterModule(ClassOf<TMOD_PartnerDB>(ltFatalFail));
    modules.RegisterModule(ClassOf<TMOD_User>(ltNone));
    modules.RegisterModule(ClassOf<TMOD_Odette>(ltFatalFail));
    modules.RegisterModule(ClassOf<TMOD_EngDat>(ltFatalFail));
    modules.RegisterModule(ClassOf<TMOD_SysMsgs>(ltFatalFail));
    modules.RegisterModule(ClassOf<TMOD_EngPart>(ltFatalFail));
    modules.RegisterModule(ClassOf<TMod_EDI>(ltFatalFail));
}

void RegisterMonitorModule() {
    const auto callback = [](InitMode mode) {
        if (mode == InitMode::INITMODE_INIT) {
            // `HTTPServer()` is null while no server exists; the test for the identifier keeps a
            // repeated INIT from registering the module twice.
            if (TODHTTPServer* server = HTTPServer();
                server && !server->ModuleController().ModuleExists(TMod_QX5Status::kModuleId))
                server->ModuleController().RegisterModule(MonitorModuleClass(QX5Monitor()));
        }
        // True for every mode, even when there was no server to extend.
        return true;
    };
    OdetteInit().RegisterInitProc("HTTP_Q5XMONITOR", TZazadiZAInitState::oisRegLoaded, callback,
                                  {"HTTPServer", "QX5MONITOR"});
}

} // namespace qx5
