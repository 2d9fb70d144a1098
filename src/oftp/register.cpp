/*
 * Adds the OFTP services to the program and registers one handler factory each for ISDN, TCP/IP
 * and TLS. CAPI and the ISDN settings are looked at when the ISDN factory is called, not when it
 * is registered.
 */
#include "oftp/register.h"

#include "channels/handler_registry.h"
#include "common/settings/settings.h"
#include "oftp/capi/capi_info.h"
#include "oftp/capi/isdn_controller.h"
#include "oftp/capi/isdn_settings.h"
#include "oftp/capi/register_capi.h"
#include "oftp/line/isdn_controllers.h"
#include "oftp/line/tcpip_listener.h"
#include "oftp/line/tls_listener.h"
#include "oftp/postproc/external_op.h"
#include "oftp/postproc/post_processing.h"
#include "oftp/security/oftp2_security.h"
#include "oftp/setup/own_comm_setup.h"

namespace qx5 {

void RegisterOftp(Services& services) {
    RegisterCapi(services);
    services.Add<TOdettePostProcessing>();
    services.Add<TOftp2SecurityProvider>();
    services.Adopt<IOwnCommSetup>(std::make_unique<TOwnCommSetup>());
    RegisterExternalOp(services);
    // Without CAPI, or without a controller, there is no ISDN handler; the manager then shows ISDN as disabled.
    L3Handlers().Register(TL3Type::l3tISDN, [](TMainControl& manager) -> std::unique_ptr<L3AbstractHandler> {
        if (!oftp::CapiInfo().cAvailable())
            return nullptr;
        const oftp::IsdnOwnNumbers numbers = oftp::ReadIsdnOwnNumbers();
        // Takes both conditions: with two controllers but no `ISDNManager()`, the choice still
        // falls to the single-controller handler below.
        if (oftp::CapiInfo().MaxController() > 1 && oftp::ISDNManager())
            return std::make_unique<L3ISDNMultiController>(manager, numbers.externalNumber);
        // Listens on the controller named in the settings and takes the MSN as well; the
        // multi-controller handler gets just the external number.
        return std::make_unique<L3ISDNMultiListen>(Settings().Get(oftp::kISDNController), manager, numbers.msn,
                                                   numbers.externalNumber);
    });
    L3Handlers().Register(TL3Type::l3tTCPIP,
                          [](TMainControl& manager) { return std::make_unique<TL3TCPIPMultiListen>(manager); });
    L3Handlers().Register(TL3Type::l3tTLS,
                          [](TMainControl& manager) { return std::make_unique<TL3TLSMultiListen>(manager); });
}

} // namespace qx5
