#include "platform/net/blocking_tcp.h"

#include "platform/net/poll_wait.h"
#include "platform/network_info.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace qx5 {
namespace {

[[noreturn]] void ThrowSocketError(const std::string& action, int error = errno) {
    throw ESocketError(SocketErrorFromErrno(error), action + ": " + SysErrorMessage(error));
}

} // namespace

std::string ResolveHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0)
        throw ESocketError(SocketErrorFromResolver(result), host + ": " + gai_strerror(result));
    char text[INET6_ADDRSTRLEN] = {};
    getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
    freeaddrinfo(found);
    return text;
}

FileDescriptor ConnectTcp(const std::string& address, int port, std::chrono::milliseconds timeout,
                          std::stop_token stop) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (result != 0)
        throw ESocketError(SocketErrorFromResolver(result), address + ": " + gai_strerror(result));
    FileDescriptor socket(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) {
        freeaddrinfo(found);
        ThrowSocketError("socket");
    }
    if (const int error = found->ai_family == AF_INET ? BindOutgoing(socket.Get(), address) : 0; error != 0) {
        freeaddrinfo(found);
        ThrowSocketError("bind", error);
    }
    const int connected = ::connect(socket.Get(), found->ai_addr, found->ai_addrlen);
    const int error = errno;
    freeaddrinfo(found);
    if (connected != 0 && error != EINPROGRESS)
        ThrowSocketError("connect", error);
    if (connected != 0) {
        switch (WaitWritable(socket.Get(), timeout, stop)) {
        case WaitResult::TimedOut: ThrowSocketError("connect", ETIMEDOUT);
        case WaitResult::Stopped: ThrowSocketError("connect", ECANCELED);
        case WaitResult::Ready: break;
        }
        int failure = 0;
        socklen_t length = sizeof failure;
        getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &failure, &length);
        if (failure != 0)
            ThrowSocketError("connect", failure);
    }
    fcntl(socket.Get(), F_SETFL, fcntl(socket.Get(), F_GETFL) & ~O_NONBLOCK);
    const int on = 1;
    setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

std::string PeerAddress(int socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
    return text;
}

TcpListener::TcpListener(int port) : port_(port) {
    const std::string address = ListenAddress();
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (result != 0)
        throw EListenError(SocketErrorFromResolver(result), address + ": " + gai_strerror(result), true);
    socket_ = FileDescriptor(::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    setsockopt(socket_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool bound = socket_ && ::bind(socket_.Get(), found->ai_addr, found->ai_addrlen) == 0;
    const int error = errno;
    freeaddrinfo(found);
    if (!bound)
        throw EListenError(SocketErrorFromErrno(error), SysErrorMessage(error), true);
    if (::listen(socket_.Get(), 16) != 0)
        throw EListenError(SocketErrorFromErrno(errno), SysErrorMessage(errno), false);
    sockaddr_storage own{};
    socklen_t length = sizeof own;
    getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&own), &length);
    port_ = ntohs(own.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&own)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&own)->sin_port);
}

int TcpListener::StopEvent() {
    if (!stopEvent_) {
        const int injected = InjectedFault(faults_.get(), ListenerStep::StopEvent);
        stopEvent_ = FileDescriptor(injected ? -1 : ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        if (!stopEvent_)
            throw EOSError("eventfd", injected ? injected : errno);
    }
    return stopEvent_.Get();
}

FileDescriptor TcpListener::Accept(std::chrono::milliseconds timeout, std::stop_token stop) {
    const int stopEvent = StopEvent();
    eventfd_t signalled = 0;
    eventfd_read(stopEvent, &signalled);
    const std::stop_callback onStop(stop, [stopEvent] { eventfd_write(stopEvent, 1); });
    // While descriptors are short the waiting call is left alone: it would wake us at once.
    const auto pause = shortage_.PauseLeft();
    const bool paused = pause > std::chrono::milliseconds(0);
    std::array<PollEntry, 2> entries{
        {{.fd = stopEvent, .read = true}, {.fd = paused ? -1 : socket_.Get(), .read = true}}};
    PollFor(entries, paused && (timeout < std::chrono::milliseconds(0) || pause < timeout) ? pause : timeout);
    if (paused || !entries[1].readable || stop.stop_requested())
        return {};
    const int injected = InjectedFault(faults_.get(), ListenerStep::Accept);
    FileDescriptor accepted(injected ? -1 : ::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (injected)
        errno = injected;
    if (!accepted && AcceptShortage::IsShortage(errno))
        shortage_.TurnAway(socket_.Get());
    if (accepted) {
        const int on = 1;
        setsockopt(accepted.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return accepted;
}

} // namespace qx5
