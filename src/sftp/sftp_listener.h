#pragma once

#include "channels/abstract_handler.h"
#include "platform/net/blocking_tcp.h"
#include "platform/net/caller_admission.h"

#include <thread>

namespace qx5 {

/// Accepts the calls of the SFTP server and hands each, as an `SFTPServerLine`, to the manager.
///
/// The manager holds the channel lock while it stops listeners and while it takes an accepted line. So that
/// stopping never waits for a listener that waits for the lock, the listener only takes the lock when it can have it
/// at once, and gives up the call when it is asked to stop meanwhile.
class SftpListener {
public:
    SftpListener(L3AbstractHandler& handler, TMainControl& manager);
    /// Stops and joins the thread.
    ~SftpListener();

    /// Checks the host keys and opens the socket; on failure the handler's state is `lsError` with the reason.
    bool Init(int port);
    void Start();
    int Port() const { return socket_ ? socket_->Port() : 0; }

private:
    /// Until stopped: a failure is reported, and the listener backs off and takes calls again.
    void Run(std::stop_token stop);
    void AcceptCall(const std::stop_token& stop);
    void HandOver(FileDescriptor socket, AdmissionTicket admission, std::stop_token stop);

    L3AbstractHandler& handler_;
    TMainControl& manager_;
    std::optional<TcpListener> socket_;
    CallerAdmission admission_;
    std::jthread thread_;
};

} // namespace qx5
