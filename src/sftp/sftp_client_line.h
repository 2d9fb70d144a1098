#pragma once

#include "channels/remote_client_line.h"

namespace qx5 {

/// One SFTP job: its own thread logs in to the partner's server, fetches the partner's files, uploads the job's
/// files, and hands the line back to the manager (`RemoteClientLine`).
class SFTPClientLine final : public RemoteClientLine {
public:
    SFTPClientLine(TGPID jobId, TOFTPParams params);
};

} // namespace qx5
