/*
 * Stands between the threads that deliver files and the converter that works the queue. Puts take
 * the mutex shared and test `active_` before they touch the queue; SetActive takes it exclusively
 * to create or drop the queue. Events from the engine arrive through the registered callbacks and
 * become queue checks or reports on sent and acknowledged files. A timer repeats the queue check
 * and looks for expired entries.
 */
#include "ediprocessing/vda_od_interface.h"

#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/edi_settings.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// What a put from a folder posts to the module: the queue has work.
struct FolderArrival {};

/// Runs `handler` with the EDI operation linked to the main thread, so that its messages are logged below "EDI".
template <typename Handler>
void WithEdiOperation(Handler handler) {
    // Without a running converter the event is dropped. `linked` lives until the handler returns,
    // so it covers whatever the handler logs.
    TEDIAutoConvert* edi = EDIAutoProc();
    if (!edi)
        return;
    const OperationScope linked = SysWatch().LinkParallelOp(edi->EDISysWatchOp());
    handler(*edi);
}

} // namespace

TVDAOdInterface::~TVDAOdInterface() {
    // The registered callbacks hold `this`, so the registration must not outlast the object.
    SetActive(false);
}

void TVDAOdInterface::SetActive(bool active) {
    if (active == active_)
        return;
    if (!active) {
        // The registration goes before the queue and outside the lock. The exclusive lock below
        // then waits for puts that are still inside before the queue is destroyed.
        module_.ReleaseModule();
        const std::unique_lock lock(mutex_);
        active_ = false;
        moduleId_ = kNoModule;
        queue_.reset();
        return;
    }
    {
        // The lock covers only the creation and is released before the module is registered. Until
        // `active_` is set further down, puts from other threads still do nothing.
        const std::unique_lock lock(mutex_);
        queue_ = std::make_unique<TEDIQueue>(DirMan().Decode("$STATE$\\EDIProcessing.queue"));
    }
    module_ = OdetteInterface().RegisterModule({
        .name = "Edi Interface",
        .OnSendingStarted = [this](bool success, int) { SendingStarted(success); },
        .OnEndSendingFile = [this](bool success, int) { EndSendingFile(success); },
        .OnReceivingEERP = [this](const ReceiptInfo&) { EERPReceived(); },
        .OnPostProcFinished = [this](const TFileInfoList&) { EndTransmission(); },
        .OnPostUserMessage =
            [this](const std::any& message) {
                // The pointer form of any_cast gives null for a message of another type, where the
                // value form would throw.
                if (std::any_cast<FolderArrival>(&message))
                    SignalNewEDI();
            },
        .OnTimer = [this] { TimerProc(); },
    });
    // State and id change under one lock, so a put that finds the bridge active also finds a valid
    // id to post to.
    const std::unique_lock lock(mutex_);
    active_ = true;
    moduleId_ = module_.Id();
}

void TVDAOdInterface::PutIncoming(const Path& fileName, std::string keyCode, TGPID fileGPID, TGPID jobID) {
    PutIncomingData({.fileName = fileName, .fileGPID = fileGPID, .keyCode = std::move(keyCode), .jobID = jobID});
}

// The entry waits until PushFromHold is called with its job id, or DeleteFromHold with its file
// id.
void TVDAOdInterface::PutIncomingOnHold(const Path& fileName, std::string keyCode, TGPID fileGPID, TGPID jobID) {
    const std::shared_lock lock(mutex_);
    if (active_)
        queue_->PutIncomingOnHold(
            {.fileName = fileName, .fileGPID = fileGPID, .keyCode = std::move(keyCode), .jobID = jobID});
}

void TVDAOdInterface::PutIncomingEPS(const Path& fileName, std::string keyCode, TGPID fileGPID) {
    PutIncomingData({.fileName = fileName,
                     .fileGPID = fileGPID,
                     .keyCode = std::move(keyCode),
                     .partnerType = TEDIPartnerType::eptEPS});
}

void TVDAOdInterface::PutIncomingExtEDI(const Path& fileName, std::string keyCode, TProcessingOptions procOpts,
                                        bool ebcdic, std::string filter, TGPID fileGPID) {
    ModuleId module = kNoModule;
    {
        const std::shared_lock lock(mutex_);
        if (!active_)
            return;
        queue_->PutIncoming({.fileName = fileName,
                             .fileGPID = fileGPID,
                             .keyCode = std::move(keyCode),
                             .partnerType = TEDIPartnerType::eptExternalEDI,
                             .filter = std::move(filter),
                             .ebcdic = ebcdic,
                             .procOpts = procOpts});
        // Copied under the lock so that the message can be posted after the lock is released.
        module = moduleId_;
    }
    OdetteInterface().PostUserMessage(module, FolderArrival{});
}

void TVDAOdInterface::PutIncomingData(TEDIItemData data) {
    const std::shared_lock lock(mutex_);
    if (active_)
        queue_->PutIncoming(std::move(data));
}

void TVDAOdInterface::PushFromHold(TGPID jobID) {
    const std::shared_lock lock(mutex_);
    if (active_)
        queue_->PushFromHold(jobID);
}

void TVDAOdInterface::DeleteFromHold(TGPID fileId) {
    const std::shared_lock lock(mutex_);
    if (active_)
        queue_->RemoveFromHold(fileId);
}

void TVDAOdInterface::SignalNewEDI() {
    // Both tests count: during start the bridge is active before the converter is published, and
    // during stop it turns inactive while the converter still exists.
    if (TEDIAutoConvert* edi = EDIAutoProc(); edi && active_)
        edi->CheckEDIQueue();
}

void TVDAOdInterface::EndTransmission() {
    SignalNewEDI();
}

void TVDAOdInterface::EndSendingFile(bool success) {
    if (OdetteInterface().GetSpecFunc("EnableVDA").empty())
        return;
    WithEdiOperation([&](TEDIAutoConvert& edi) {
        edi.FileSent(OdetteInterface().GetCurrentVirt(), success, OdetteInterface().GetCurrentFileID());
    });
}

void TVDAOdInterface::SendingStarted(bool success) {
    // A successful start reports nothing, because EndSendingFile brings the result later. A failed
    // start is reported at once as a file not sent.
    if (success || OdetteInterface().GetSpecFunc("EnableVDA").empty())
        return;
    WithEdiOperation([&](TEDIAutoConvert& edi) {
        edi.FileSent(OdetteInterface().GetCurrentVirt(), false, OdetteInterface().GetCurrentFileID());
    });
}

void TVDAOdInterface::EERPReceived() {
    WithEdiOperation([&](TEDIAutoConvert& edi) { edi.EerpReceived(OdetteInterface().GetCurrentFileID()); });
}

void TVDAOdInterface::TimerProc() {
    TEDIAutoConvert* edi = EDIAutoProc();
    if (!active_ || !edi)
        return;
    const DateTime now = Now();
    // A zero time means that the check has not run yet, so the first tick runs it at once. The
    // time is stored after the call, so an exception leaves the check due on the next tick.
    if (lastTimerExpire_.IsZero() || now - lastTimerExpire_ >= std::chrono::minutes(60)) {
        edi->CheckExpired();
        lastTimerExpire_ = now;
    }
    // Read on each tick, so a changed setting counts without a restart. With 30 seconds and a
    // check at 10:00:00, the ticks up to 10:00:29 pass and the one at 10:00:30 checks again.
    const auto interval = std::chrono::seconds(Settings().Get(kEdiImportTimerIntervall));
    if (lastTimerQueue_.IsZero() || now - lastTimerQueue_ >= interval) {
        // Stored before the call, so a check that throws is tried again only after a full
        // interval. Checks through SignalNewEDI do not move this time.
        lastTimerQueue_ = now;
        edi->CheckEDIQueue();
    }
}

} // namespace qx5
