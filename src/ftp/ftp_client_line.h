#pragma once

#include "channels/abstract_handler.h"
#include "common/transfer/oftp_params.h"

#include <mutex>
#include <thread>

namespace qx5 {

class FtpClient;
class TOdetJob;

/// One FTP job: its own thread logs in to the partner's server, fetches the partner's files, uploads the job's
/// files, and hands the line back to the manager. The job is booked as done once the login succeeded; each file's
/// outcome is its transfer state.
class FTPClientLine final : public L3AbstractLine {
public:
    FTPClientLine(TGPID jobId, TOFTPParams params);
    /// Stops the transfer and announces the end of the connection.
    ~FTPClientLine() override;

    TGPID GetJobID() const override { return jobId_; }
    TL3Type GetL3Type() const override { return TL3Type::l3tFTP; }
    /// Ends the transfer at once; the line is handed back as usual.
    void AbortConnection() override;
    /// Ends the transfer and waits for its thread.
    void DisconnectCall() override;

    void Start(std::shared_ptr<TOdetJob> job, TMainControl& manager);

    /// The client of the running session, for `AbortConnection`; the session sets and clears it.
    void SetClient(FtpClient* client);

private:
    void Run(std::stop_token stop, std::shared_ptr<TOdetJob> job, TMainControl& manager);

    TGPID jobId_;
    TOFTPParams params_;
    std::mutex mutex_;
    FtpClient* client_ = nullptr;
    std::atomic<bool> releasing_{false};
    std::jthread thread_;
};

} // namespace qx5
