#include "ftp/ftp_client_line.h"

#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "ftp/ftp_client_session.h"
#include "ftp/ftp_partner.h"
#include "jobs/list/odet_job.h"
#include "platform/format.h"
#include "platform/ftp/ftp_client.h"
#include "platform/system_info.h"

namespace qx5 {

FTPClientLine::FTPClientLine(TGPID jobId, TOFTPParams params) : jobId_(jobId), params_(std::move(params)) {}

FTPClientLine::~FTPClientLine() {
    DisconnectCall();
    if (connId == kNoConnection)
        return;
    auto& events = OdetteInterface();
    events.ExpectPostProc(connId);
    events.ConnectionClosed(connId, connSuccess);
    events.PostProcFinished(connId, true); // nothing is post-processed for FTP
}

void FTPClientLine::Start(std::shared_ptr<TOdetJob> job, TMainControl& manager) {
    thread_ = std::jthread([this, job = std::move(job), &manager](std::stop_token stop) { Run(stop, job, manager); });
}

void FTPClientLine::SetClient(FtpClient* client) {
    const std::lock_guard lock(mutex_);
    client_ = client;
}

void FTPClientLine::AbortConnection() {
    thread_.request_stop();
    const std::lock_guard lock(mutex_);
    if (client_)
        client_->Interrupt();
}

void FTPClientLine::DisconnectCall() {
    releasing_ = true;
    AbortConnection();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void FTPClientLine::Run(std::stop_token stop, std::shared_ptr<TOdetJob> job, TMainControl& manager) {
    SetThreadName(Format("QX5 - FTPClientLine (JobID:%s)", GPIDToString(jobId_)));
    auto* partner = dynamic_cast<TFTPPartner*>(job->GetPartnerDBRecord());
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
    connId = OdetteInterface().BeginConnection(params_);
    if (partner) {
        FtpClientSession session(*this, *partner, job->GetFileList(), stop);
        session.Run();
    } else {
        OdetteInterface().InternalError(connId, Tr("The partner of the job no longer exists."), ErrorClass::Error);
    }
    if (!releasing_)
        manager.StartDeallocateLine(*this);
}

} // namespace qx5
