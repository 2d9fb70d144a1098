#include "oftp/register.h"

#include "channels/handler_registry.h"
#include "oftp/capi/register_capi.h"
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
    L3Handlers().Register(TL3Type::l3tTCPIP,
                          [](TMainControl& manager) { return std::make_unique<TL3TCPIPMultiListen>(manager); });
    L3Handlers().Register(TL3Type::l3tTLS,
                          [](TMainControl& manager) { return std::make_unique<TL3TLSMultiListen>(manager); });
}

} // namespace qx5
