#include "engdat/register_engdat.h"

#include "common/folders/dir_manager.h"
#include "common/startup/odette_init.h"
#include "engdat/engdat_eval_pickup.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_send.h"

#include <optional>

namespace qx5 {
namespace {

/// The store while its module runs.
struct RunningEngdatManager {
    std::optional<TEngdatManager> manager;
    std::optional<EngdatPickUp> pickUp; ///< received packages, picked up at the end of each connection
};

/// Gives the OFTP partner table its partners' sets.
class StoreEngDatSets final : public IEngDatSets {
public:
    std::unique_ptr<IEngDatSet> CreateSet(std::string_view keyCode, std::optional<int> version) override {
        TEngdatManager* manager = EngDatManager();
        if (!manager)
            return nullptr;
        return manager->CreateEngDatSet(keyCode,
                                        version ? static_cast<TEngDatVersion>(*version) : TEngDatVersion::VUnknown);
    }
};

} // namespace

EngdatPickUp* EngdatReceiving() {
    RunningEngdatManager* running = FindService<RunningEngdatManager>();
    return running && running->pickUp ? &*running->pickUp : nullptr;
}

TEngdatManager* EngDatManager() {
    RunningEngdatManager* running = FindService<RunningEngdatManager>();
    return running && running->manager ? &*running->manager : nullptr;
}

void RegisterEngdat(Services& services) {
    RunningEngdatManager& running = services.Add<RunningEngdatManager>();
    services.Adopt<IEngDatSets>(std::make_unique<StoreEngDatSets>());
    services.Adopt<IStandingJobPacker>(std::make_unique<EngdatStandingJobPacker>());
    const auto start = [&running] {
        running.manager.emplace(DirMan().Decode("$DATA$\\Engdat\\EngdatDB.xml"));
        running.pickUp.emplace();
    };
    const auto stop = [&running] {
        running.pickUp.reset();
        running.manager.reset();
    };
    OdetteInit().RegisterInitProc("ENGDATMAN", TZazadiZAInitState::oisRegLoaded, StartAndStop(start, stop), {},
                                  TZazadiZAInitState::oisDestroyMain);
}

} // namespace qx5
