#pragma once

#include "platform/file_descriptor.h"
#include "platform/net/accept_shortage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

namespace qx5 {

// IPv4 stream sockets for the transports. Every socket is non-blocking and close-on-exec, and connections send
// without delay (TCP_NODELAY). Errors are the socket error numbers of network_info.h, 0 for none.

/// The outcome of one send or receive.
struct SocketTransfer {
    std::size_t bytes = 0;
    int error = 0;       ///< a failure; `kWouldBlock` when nothing could move now
    bool closed = false; ///< the peer has closed its side: nothing more will come
    bool WouldBlock() const;
};

/// One TCP connection.
class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(FileDescriptor fd) : fd_(std::move(fd)) {}

    /// A new unconnected socket, or the error that kept it from being made.
    static TcpSocket Open(int& error);

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int Fd() const { return fd_.Get(); }
    void Close() { fd_.Close(); }

    /// Starts to connect; 0 or `kWouldBlock` means that the outcome comes with the socket's first writability.
    int StartConnect(const std::string& dottedAddress, int port);
    /// The outcome of the connect, once the socket is writable.
    int ConnectResult() const;

    SocketTransfer Send(std::span<const std::uint8_t> data);
    SocketTransfer Receive(std::span<std::uint8_t> room);
    /// Ends both directions, so that a thread that waits on the socket wakes.
    void Shutdown();

private:
    FileDescriptor fd_;
};

/// A listening socket.
class TcpListenSocket {
public:
    explicit operator bool() const { return static_cast<bool>(fd_); }
    int Fd() const { return fd_.Get(); }
    void Close() { fd_.Close(); }

    /// The step that failed is named in `failedStep`: "socket", "bind" or "listen".
    int Listen(const std::string& address, int port, int backlog, std::string& failedStep);
    /// The next waiting call with the caller's dotted address; none with `error` set, or `kWouldBlock`. When
    /// descriptors ran out, the waiting caller is turned away and `Shortage()` pauses the listener.
    std::optional<TcpSocket> Accept(int& error, std::string& peerAddress);
    AcceptShortage& Shortage() { return shortage_; }

private:
    FileDescriptor fd_;
    AcceptShortage shortage_;
};

/// Whether `text` is a dotted IPv4 address.
bool IsDottedIPv4(const std::string& text);

/// A host's first IPv4 address in dotted form. A resolver that does not answer before `stop` is abandoned: it ends
/// by itself later, and the result is `kHostNotFound`.
struct ResolvedAddress {
    std::string address;
    int error = 0;
};
ResolvedAddress ResolveIPv4(const std::string& host, std::stop_token stop = {});

} // namespace qx5
