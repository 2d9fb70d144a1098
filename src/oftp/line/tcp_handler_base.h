#pragma once

#include "oftp/line/abstract_oftp_line.h"
#include "platform/net/tcp_socket.h"

namespace qx5 {

/// The listening socket of the OFTP handlers over TCP (plain and TLS): it listens on one fixed port, at
/// `ListenAddress()` (every local IPv4 address unless QX5_LISTEN_ADDRESS narrows it), and reports its failures as
/// listener states. Only the listener thread touches the socket.
class TOFTPTCPHandlerBase : public L3AbstractOFTPListen {
protected:
    /// True when the socket listens; otherwise the state is `lsError` with the step that failed.
    bool CreateListenSocket();
    void CloseListenSocket() { listenSocket_.Close(); }
    /// The state `lsError`, with the socket error's text after `text` when `error` is above 0.
    void DoListenError(const std::string& text, int error, bool closeSocket);
    /// While listening: `lsListeningWithError`, with the error's text when `error` is above 0.
    void DoListenWithError(const std::string& text, int error);

    TcpListenSocket listenSocket_;
};

} // namespace qx5
