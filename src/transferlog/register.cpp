#include "transferlog/register.h"

#include "common/startup/odette_init.h"
#include "transferlog/log_copier.h"
#include "transferlog/main_protocol.h"
#include "transferlog/protocol_cache.h"

namespace qx5 {

void RegisterTransferLog(Services& services) {
    using enum TZazadiZAInitState;
    services.Adopt<IProtocolPatterns>(std::make_unique<TSysWatchQXProtocol>());
    auto& protocol = services.Add<TQXMainProtocol>();
    auto& cache = services.Add<std::optional<TProtocolCache>>();
    OdetteInit().RegisterInitProc("MAINPROT", oisRegLoaded, StartAndStop([&] { protocol.CompressDelayedArchives(); }),
                                  {"FilterEngine"});
    OdetteInit().RegisterInitProc("PROTCACHE", oisBeforeRegLoaded,
                                  StartAndStop([&] { cache.emplace().CleanUp(); }, [&] { cache.reset(); }), {},
                                  oisCloseMain);
}

} // namespace qx5
