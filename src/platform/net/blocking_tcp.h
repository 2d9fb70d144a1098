#pragma once

#include "platform/error.h"
#include "platform/file_descriptor.h"
#include "platform/net/accept_shortage.h"
#include "platform/net/listener_faults.h"

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

namespace qx5 {

/// A socket call that failed; the code is a socket error number (`SocketErrorFromErrno`).
class ESocketError : public Exception {
public:
    ESocketError(int code, const std::string& text) : Exception(text), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

/// The first IPv4 address of a host name in numeric form, by the system's resolver. Throws `ESocketError`.
std::string ResolveHost(const std::string& host);

/// A TCP connection to a numeric address. Throws `ESocketError`.
FileDescriptor ConnectTcp(const std::string& address, int port, std::chrono::milliseconds timeout,
                          std::stop_token stop = {});

/// The peer of a connected socket in numeric form, or empty.
std::string PeerAddress(int socket);

/// A listening TCP socket on `ListenAddress()`.
class TcpListener {
public:
    /// Throws `ESocketError`: `bindFailed` tells a failed bind from a failed listen.
    explicit TcpListener(int port);

    /// An accepted connection, or none when `timeout` passed, `stop` was asked or the call could not be taken. While
    /// descriptors are short it waits (see `AcceptShortage`). Throws `EOSError` when it cannot wait; the listener
    /// stays usable, and the next call tries again.
    FileDescriptor Accept(std::chrono::milliseconds timeout, std::stop_token stop);
    /// Makes the steps of this listener meet the failures that a test chose.
    void SetFaults(std::shared_ptr<ListenerFaults> faults) { faults_ = std::move(faults); }
    /// The port, which the system chose when 0 was asked for.
    int Port() const { return port_; }
    /// Whether a shortage of descriptors turned callers away since it was last asked; once a minute at most.
    bool ShortageDueForReport() { return shortage_.DueForReport(); }

private:
    /// The event that a stop signals, made once: a wait for a call needs no descriptor of its own, so that one is
    /// still taken, and turned away, while descriptors are short.
    int StopEvent();

    FileDescriptor socket_;
    int port_;
    AcceptShortage shortage_;
    FileDescriptor stopEvent_;
    std::shared_ptr<ListenerFaults> faults_;
};

/// Thrown by `TcpListener` with its step.
class EListenError : public ESocketError {
public:
    EListenError(int code, const std::string& text, bool bindFailed) : ESocketError(code, text), bind_(bindFailed) {}
    bool BindFailed() const { return bind_; }

private:
    bool bind_;
};

} // namespace qx5
