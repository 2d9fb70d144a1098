#include "programs/qx5/wiring.h"

#include "edi/register_edi.h"
#include "filterengine/register.h"
#include "security/filters/cms_compressor.h"

namespace qx5 {

void RegisterEngine(Services& services) {
    RegisterFilterEngine(services);
    RegisterCmsCompressor(services);
    RegisterEdi(services);
}

EngineHost::Listeners EngineListeners() {
    return {};
}

} // namespace qx5
