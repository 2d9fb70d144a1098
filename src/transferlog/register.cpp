#include "transferlog/register.h"

#include "common/events/odette_interface.h"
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
    // The lines stop before the cache does; without their last events a restart would show them as still open.
    const auto stop = [&] {
        OdetteInterface().ProcessMessages(true);
        cache.reset();
    };
    OdetteInit().RegisterInitProc("PROTCACHE", oisBeforeRegLoaded,
                                  StartAndStop([&] { cache.emplace().CleanUp(); }, stop), {}, oisCloseMain);
}

} // namespace qx5
