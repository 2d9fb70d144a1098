#pragma once

#include "channels/abstract_handler.h"
#include "common/transfer/oftp_params.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace qx5 {

class TFileList;
class TOdetJob;
class TPartnerDB;

/// The line of one job on a transport where the system is the client of the partner's server (FTP, SFTP): its own
/// thread announces the connection, runs the transport's session and hands the line back to the manager. The job is
/// booked as done once the login succeeded; each file's outcome is its transfer state.
class RemoteClientLine : public L3AbstractLine {
public:
    /// What a transport puts into its line. Neither part may outlive the line's object.
    struct Transport {
        TL3Type type;
        const char* threadName; ///< the pattern of the line's thread name, which takes the job id
        /// The job's partner if it is one of this transport's, or none.
        std::function<TPartnerDB*(TPartnerDB* record)> partnerOf;
        /// One session for the partner that `partnerOf` accepted.
        std::function<void(RemoteClientLine& line, TPartnerDB& partner, TFileList& files, std::stop_token stop)>
            runSession;
    };

    RemoteClientLine(TGPID jobId, TOFTPParams params, Transport transport);
    /// Stops the transfer and announces the end of the connection.
    ~RemoteClientLine() override;

    TGPID GetJobID() const override { return jobId_; }
    TL3Type GetL3Type() const override { return transport_.type; }
    /// Ends the transfer at once; the line is handed back as usual.
    void AbortConnection() override;
    /// Ends the transfer and waits for its thread.
    void DisconnectCall() override;

    void Start(std::shared_ptr<TOdetJob> job, TMainControl& manager);

    /// How `AbortConnection` breaks off the running session's blocking call; the session sets it once its client
    /// exists and clears it (with none) before the client goes.
    void SetInterrupt(std::function<void()> interrupt);

private:
    void Run(std::stop_token stop, std::shared_ptr<TOdetJob> job, TMainControl& manager);

    TGPID jobId_;
    TOFTPParams params_;
    Transport transport_;
    std::mutex mutex_;
    std::function<void()> interrupt_;
    std::atomic<bool> releasing_{false};
    std::jthread thread_;
};

} // namespace qx5
