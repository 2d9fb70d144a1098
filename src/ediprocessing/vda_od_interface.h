#pragma once

#include "common/events/odette_interface.h"
#include "ediprocessing/edi_queue.h"
#include "filterengine/filters/held_edi_entries.h"

#include <shared_mutex>

namespace qx5 {

/// The bridge between the transfers and the EDI processing: it owns the queue, which transports and filters fill from
/// their threads, and the engine-event module "Edi Interface", through which the EDI processing learns that files were
/// unpacked, sent or acknowledged, and gets its timer.
class TVDAOdInterface final : public IHeldEdiEntries {
public:
    TVDAOdInterface() = default;
    ~TVDAOdInterface() override;

    /// Opens the queue "$STATE$\EDIProcessing.queue" and registers the module; false lets go of both. Main thread.
    void SetActive(bool active);
    bool Active() const { return active_; }
    /// Null while inactive. Main thread.
    TEDIQueue* Queue() { return queue_.get(); }

    // What transports and filters call, from any thread. Each does nothing while the bridge is inactive.

    void PutIncoming(const Path& fileName, std::string keyCode, TGPID fileGPID, TGPID jobID);
    /// For a file that its transfer has still to unpack.
    void PutIncomingOnHold(const Path& fileName, std::string keyCode, TGPID fileGPID, TGPID jobID);
    void PutIncomingEPS(const Path& fileName, std::string keyCode, TGPID fileGPID);
    /// A file taken from a folder is checked for at once, on the main thread, not only after the timer's interval.
    void PutIncomingExtEDI(const Path& fileName, std::string keyCode, TProcessingOptions procOpts, bool ebcdic,
                           std::string filter, TGPID fileGPID);
    void PutIncomingData(TEDIItemData data);
    /// The transfer's files are unpacked.
    void PushFromHold(TGPID jobID);
    void DeleteFromHold(TGPID fileId) override;
    /// Checks the queue at once. Main thread.
    void SignalNewEDI();

    /// The module's timer, once a second.
    void TimerProc();

private:
    void EndTransmission();
    void EndSendingFile(bool success);
    void SendingStarted(bool success);
    void EERPReceived();

    /// Puts hold it shared, so that the queue does not go while one of them is inside.
    mutable std::shared_mutex mutex_;
    std::atomic<bool> active_ = false;
    std::unique_ptr<TEDIQueue> queue_;
    ModuleRegistration module_;
    DateTime lastTimerQueue_;
    DateTime lastTimerExpire_;
    ModuleId moduleId_ = kNoModule; ///< of `module_`, for the puts of other threads; under `mutex_`
};

/// Null while the EDI processing does not run. The object itself lives as long as the program's services.
TVDAOdInterface* VDAOdInterface();

} // namespace qx5
