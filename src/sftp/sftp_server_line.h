#pragma once

#include "channels/abstract_handler.h"
#include "common/transfer/oftp_params.h"
#include "platform/file_descriptor.h"

#include <mutex>
#include <thread>

namespace qx5 {

class SshServerSession;

/// One partner's connection to the system's SFTP server: its own thread runs the SSH server, the login and the
/// partner's SFTP session, and hands the line back to the manager when the connection ends.
class SFTPServerLine final : public L3AbstractLine {
public:
    /// Announces the connection.
    explicit SFTPServerLine(FileDescriptor socket);
    /// Stops the session and announces the end of the connection.
    ~SFTPServerLine() override;

    TGPID GetJobID() const override { return params_.jHandle; }
    TL3Type GetL3Type() const override { return TL3Type::l3tSFTP; }
    /// Asks the session to end and returns.
    void AbortConnection() override;
    /// Ends the session and waits for its thread.
    void DisconnectCall() override;
    /// Sends away a caller whose time to log in has run out.
    void TimerProc() override;

    /// Starts the session's thread.
    void Start(TMainControl& manager);

private:
    void Run(std::stop_token stop, TMainControl& manager);
    void Interrupt();

    TOFTPParams params_;
    FileDescriptor socket_;
    std::mutex mutex_;
    SshServerSession* ssh_ = nullptr; ///< while the session runs, for `Interrupt`
    std::atomic<bool> releasing_{false};
    std::jthread thread_;
};

} // namespace qx5
