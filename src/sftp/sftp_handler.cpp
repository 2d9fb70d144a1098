/*
 * Ties the channel manager to SFTP in both directions. For an outgoing job CreateActiveLine builds
 * the line and InitializeActiveConnection starts it; for an incoming call the listener has already
 * built the line and InitializePassiveConnection only starts it. The listener exists only between
 * a successful StartListening and StopListening.
 */
#include "sftp/sftp_handler.h"

#include "common/settings/settings.h"
#include "sftp/sftp_client_line.h"
#include "sftp/sftp_listener.h"
#include "sftp/sftp_server_line.h"
#include "sftp/sftp_settings.h"

namespace qx5 {

SFTPAbstractHandler::SFTPAbstractHandler(TMainControl& manager) : L3ServerHandler(manager) {}

SFTPAbstractHandler::~SFTPAbstractHandler() = default;

// While listening this is the port the listener reports, otherwise the configured one.
int SFTPAbstractHandler::GetListenPort() const {
    return listener_ ? listener_->Port() : Settings().Get(kSFTPServerPort);
}

std::unique_ptr<L3AbstractLine> SFTPAbstractHandler::CreateActiveLine(const NetWorkParams& partner, TGPID jobId) {
    return std::make_unique<SFTPClientLine>(jobId, TOFTPParams(TL3Type::l3tSFTP, jobId, {}, partner.ipAddress, false));
}

void SFTPAbstractHandler::InitializeActiveConnection(L3AbstractLine& line, const TOdetCaps& /*options*/,
                                                     std::shared_ptr<TOdetJob> job, TMainControl& manager) {
    dynamic_cast<SFTPClientLine&>(line).Start(std::move(job), manager);
}

void SFTPAbstractHandler::InitializePassiveConnection(L3AbstractLine& line, const TOdetCaps& /*options*/,
                                                      TMainControl& manager) {
    dynamic_cast<SFTPServerLine&>(line).Start(manager);
}

bool SFTPAbstractHandler::ServerEnabled() const {
    return Settings().Get(kSFTPServerEnabled);
}

void SFTPAbstractHandler::StartListening() {
    if (!Settings().Get(kSFTPServerEnabled))
        return;
    if (listener_)
        return;
    SetListenStateProperty(TListenState::lsInitializing);
    auto listener = std::make_unique<SftpListener>(*this, Manager());
    // Init has already set lsError with its reason, so the state stays untouched; listener_ stays
    // null and a later call can try again.
    if (!listener->Init(Settings().Get(kSFTPServerPort)))
        return;
    SetListenPort(listener->Port());
    listener->Start();
    listener_ = std::move(listener);
    SetListenStateProperty(TListenState::lsListening);
}

void SFTPAbstractHandler::StopListening() {
    // Destroying the listener stops and joins its thread.
    listener_.reset();
}

} // namespace qx5
