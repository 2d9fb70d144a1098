#include "ftp/ftp_handler.h"

#include "ftp/ftp_client_line.h"

namespace qx5 {

std::unique_ptr<L3AbstractLine> FTPAbstractHandler::CreateActiveLine(const NetWorkParams& partner, TGPID jobId) {
    return std::make_unique<FTPClientLine>(jobId, TOFTPParams(TL3Type::l3tFTP, jobId, {}, partner.ipAddress, false));
}

void FTPAbstractHandler::InitializeActiveConnection(L3AbstractLine& line, const TOdetCaps& /*options*/,
                                                    std::shared_ptr<TOdetJob> job, TMainControl& manager) {
    dynamic_cast<FTPClientLine&>(line).Start(std::move(job), manager);
}

void FTPAbstractHandler::ReleaseChannel(L3AbstractLine& line, TTimeoutError /*reason*/) {
    // The transfer ends and its thread is gone before the line leaves the table; unsent files stay unsent.
    line.DisconnectCall();
    manager_.RemoveChannel(line, false);
}

} // namespace qx5
