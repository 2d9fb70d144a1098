/*
 * Runs one job's session on a thread of its own. `Start` launches `Run`, which fills the
 * parameters from the partner, begins the connection, calls the transport's `runSession` and hands
 * the line back. An abort reaches the session in two ways: through the stop token and through the
 * interrupt callback.
 */
#include "channels/remote_client_line.h"

#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "jobs/list/odet_job.h"
#include "platform/format.h"
#include "platform/system_info.h"

namespace qx5 {

RemoteClientLine::RemoteClientLine(TGPID jobId, TOFTPParams params, Transport transport)
    : jobId_(jobId), params_(std::move(params)), transport_(std::move(transport)) {}

RemoteClientLine::~RemoteClientLine() {
    // The thread must have ended before the connection is announced as closed, or the session
    // could still send events for it.
    DisconnectCall();
    if (ConnId() == kNoConnection)
        return;
    auto& events = OdetteInterface();
    events.ExpectPostProc(ConnId());
    events.ConnectionClosed(ConnId(), ConnSuccess());
    events.PostProcFinished(ConnId(), true); // nothing is post-processed for a client transport
}

void RemoteClientLine::Start(std::shared_ptr<TOdetJob> job, TMainControl& manager) {
    thread_ = std::jthread([this, job = std::move(job), &manager](std::stop_token stop) { Run(stop, job, manager); });
}

void RemoteClientLine::SetInterrupt(std::function<void()> interrupt) {
    const std::lock_guard lock(mutex_);
    interrupt_ = std::move(interrupt);
}

void RemoteClientLine::AbortConnection() {
    // The stop is requested first, so that a session woken by the interrupt already sees it. The
    // lock is held during the callback: `SetInterrupt` with none waits until it has returned, and
    // the client can then go.
    thread_.request_stop();
    const std::lock_guard lock(mutex_);
    if (interrupt_)
        interrupt_();
}

void RemoteClientLine::DisconnectCall() {
    // Set before the abort, so that `Run` does not hand back a line that is already being
    // released.
    releasing_ = true;
    AbortConnection();
    // A thread cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void RemoteClientLine::Run(std::stop_token stop, std::shared_ptr<TOdetJob> job, TMainControl& manager) {
    SetThreadName(Format(transport_.threadName, GPIDToString(jobId_)));
    TPartnerDB* partner = transport_.partnerOf(job->GetPartnerDBRecord());
    if (partner) {
        SpecialFunctions special;
        if (partner->GetEDISettings().ediActive)
            special["EnableVDA"] = "true";
        params_.SetParams({.name = partner->GetName(),
                           .keyCode = partner->GetKeyCode(),
                           .jobId = jobId_,
                           .specialFunctions = std::move(special),
                           .outDir = DirMan().Decode(partner->GetDirOutgoing()),
                           .inDir = DirMan().Decode(partner->GetDirIncoming())});
    }
    BeginConnection(params_);
    if (partner)
        transport_.runSession(*this, *partner, job->GetFileList(), stop);
    else
        OdetteInterface().InternalError(ConnId(), Tr("The partner of the job no longer exists."), ErrorClass::Error);
    if (!releasing_)
        manager.StartDeallocateLine(*this);
}

} // namespace qx5
