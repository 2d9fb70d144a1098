/*
 * Ties the EDI processing to the program's start and stop. Registration puts one module object
 * into the services, hands transports and filters thin adapters onto its bridge, and adds the
 * start-up step "EDI". Start opens the bridge first, since the bridge owns the queue, then builds
 * the converter over that queue and publishes it under the lock. The functions at the end look the
 * module up anew on each call, so callers get null, false or an empty text when it is not there.
 */
#include "ediprocessing/register.h"

#include "common/folders/dir_manager.h"
#include "common/startup/odette_init.h"
#include "common/transfer/incoming_edi.h"
#include "ediprocessing/convert_filters.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/edi_filters.h"
#include "ediprocessing/vda_od_interface.h"
#include "filterengine/model/filter_factory.h"
#include "platform/format.h"

#include <shared_mutex>

namespace qx5 {
namespace {

/// The EDI processing while the program runs. The bridge outlives the module's stop, so that a transport or filter
/// that still holds it finds it inactive rather than gone.
struct EdiProcessingModule {
    TVDAOdInterface bridge;
    std::shared_mutex mutex; ///< held shared by filter workers that use `edi`
    std::unique_ptr<TEDIAutoConvert> edi;
    std::string error;

    void Start() {
        try {
            error.clear();
            bridge.SetActive(true);
            // The queue exists only between SetActive(true) and SetActive(false), so this
            // reference, and the three callbacks that hold it, depend on the call above.
            TEDIQueue& queue = *bridge.Queue();
            auto created = std::make_unique<TEDIAutoConvert>(TEDIAutoConvert::Queue{
                .peek = [&queue] { return queue.PeekIncoming(); },
                .removeOldest = [&queue] { queue.RemoveOldest(); },
                .put = [&queue](TEDIItemData data) { queue.PutIncoming(std::move(data)); },
            });
            // Initialisation runs on the local object, before it is stored in `edi`.
            // WithEDIAutoProc on another thread therefore sees either no converter or an
            // initialised one, and a throw here leaves `edi` unset.
            created->DoInit();
            const std::unique_lock lock(mutex);
            edi = std::move(created);
        } catch (...) {
            // Stop does not clear this text, so EDIAutoProcError keeps returning it until the next
            // Start. The exception goes on to the caller of the start-up step.
            error =
                Tr("Fatal error while initializing EDI module. EDI will be deactivated while the error persists!\r\n"
                   "See protocol for further details.");
            Stop();
            throw;
        }
    }

    void Stop() {
        bridge.SetActive(false);
        // Declared outside the locked block so that the converter is destroyed after the lock is
        // released. Taking the lock exclusively waits for workers still inside WithEDIAutoProc. A
        // second Stop finds `edi` already null.
        std::unique_ptr<TEDIAutoConvert> stopping;
        {
            const std::unique_lock lock(mutex);
            stopping = std::move(edi);
        }
    }
};

/// What transports hand over: received files of partners whose EDI processing is on.
class IncomingEdi final : public IIncomingEdi {
public:
    explicit IncomingEdi(TVDAOdInterface& bridge) : bridge_(bridge) {}
    void PutIncoming(const Path& file, std::string_view keyCode, TGPID fileId, TGPID jobId) override {
        bridge_.PutIncoming(file, std::string(keyCode), fileId, jobId);
    }
    void PutIncomingOnHold(const Path& file, std::string_view keyCode, TGPID fileId, TGPID jobId) override {
        bridge_.PutIncomingOnHold(file, std::string(keyCode), fileId, jobId);
    }

private:
    TVDAOdInterface& bridge_;
};

/// Files that could not be unpacked leave the hold list, whether or not the EDI processing runs.
class HeldEdiEntries final : public IHeldEdiEntries {
public:
    explicit HeldEdiEntries(TVDAOdInterface& bridge) : bridge_(bridge) {}
    void DeleteFromHold(TGPID fileId) override { bridge_.DeleteFromHold(fileId); }
    void PushFromHold(TGPID jobId) override { bridge_.PushFromHold(jobId); }

private:
    TVDAOdInterface& bridge_;
};

} // namespace

// Takes no lock, so the pointer is good only until the module stops. Worker threads use
// WithEDIAutoProc instead.
TEDIAutoConvert* EDIAutoProc() {
    auto* module = FindService<EdiProcessingModule>();
    return module ? module->edi.get() : nullptr;
}

bool WithEDIAutoProc(const std::function<void(TEDIAutoConvert&)>& use) {
    auto* module = FindService<EdiProcessingModule>();
    if (!module)
        return false;
    // Held until `use` returns, which keeps the converter alive for the whole call. `use` must not
    // start or stop the module, as both want this mutex exclusively.
    const std::shared_lock lock(module->mutex);
    if (!module->edi)
        return false;
    use(*module->edi);
    return true;
}

const std::string& EDIAutoProcError() {
    // Gives the returned reference something lasting to point to when there is no module.
    static const std::string none;
    auto* module = FindService<EdiProcessingModule>();
    return module ? module->error : none;
}

TVDAOdInterface* VDAOdInterface() {
    auto* module = FindService<EdiProcessingModule>();
    // The bridge object outlives a stop, so its active state decides here, not its existence.
    return module && module->bridge.Active() ? &module->bridge : nullptr;
}

void RegisterEdiProcessing(Services& services) {
    // Added first because both adapters and the start and stop callbacks keep references into this
    // object.
    auto& module = services.Add<EdiProcessingModule>();
    services.Adopt<IHeldEdiEntries>(std::make_unique<HeldEdiEntries>(module.bridge));
    services.Adopt<IIncomingEdi>(std::make_unique<IncomingEdi>(module.bridge));
    FilterFactory().RegisterFilter<TFilter_EDIQueue>("TFilter_EDIQueue");
    FilterFactory().RegisterFilter<TFilter_ForEachMessage>("TFilter_ForEachMessage");
    FilterFactory().RegisterFilter<TFilter_MessageDBList>("TFilter_MessageDBList");
    FilterFactory().RegisterFilter<TFilter_PrintMessage>("TFilter_PrintMessage");
    FilterFactory().RegisterFilter<TFilter_Convert>("TFilter_Convert");
    FilterFactory().RegisterFilter<TFilter_ScriptFilter>("TFilter_ScriptFilter");
    OdetteInit().RegisterInitProc("EDI", TZazadiZAInitState::oisRegLoaded,
                                  StartAndStop([&module] { module.Start(); }, [&module] { module.Stop(); }),
                                  {"FilterEngine"});
}

} // namespace qx5
