#include "platform/net/tcp_socket.h"

#include "platform/network_info.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qx5 {
namespace {

int LastError() {
    return SocketErrorFromErrno(errno);
}

std::optional<sockaddr_in> MakeAddress(const std::string& dotted, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, dotted.c_str(), &address.sin_addr) != 1)
        return std::nullopt;
    return address;
}

} // namespace

bool SocketTransfer::WouldBlock() const {
    return error == socket_error::kWouldBlock;
}

TcpSocket TcpSocket::Open(int& error) {
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    error = fd ? 0 : LastError();
    if (fd) {
        const int on = 1;
        ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return TcpSocket(std::move(fd));
}

int TcpSocket::StartConnect(const std::string& dottedAddress, int port) {
    const auto address = MakeAddress(dottedAddress, port);
    if (!address)
        return socket_error::kHostNotFound;
    if (const int error = BindOutgoing(fd_.Get(), dottedAddress); error != 0)
        return SocketErrorFromErrno(error);
    if (::connect(fd_.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0)
        return 0;
    return errno == EINPROGRESS ? socket_error::kWouldBlock : LastError();
}

int TcpSocket::ConnectResult() const {
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return LastError();
    return error == 0 ? 0 : SocketErrorFromErrno(error);
}

SocketTransfer TcpSocket::Send(std::span<const std::uint8_t> data) {
    const ssize_t sent = ::send(fd_.Get(), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent >= 0)
        return {.bytes = static_cast<std::size_t>(sent)};
    return {.error = errno == EWOULDBLOCK ? socket_error::kWouldBlock : LastError()};
}

SocketTransfer TcpSocket::Receive(std::span<std::uint8_t> room) {
    const ssize_t received = ::recv(fd_.Get(), room.data(), room.size(), 0);
    if (received > 0)
        return {.bytes = static_cast<std::size_t>(received)};
    if (received == 0)
        return {.closed = true};
    return {.error = errno == EWOULDBLOCK ? socket_error::kWouldBlock : LastError()};
}

void TcpSocket::Shutdown() {
    if (fd_)
        ::shutdown(fd_.Get(), SHUT_RDWR);
}

int TcpListenSocket::Listen(const std::string& address, int port, int backlog, std::string& failedStep) {
    fd_ = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd_) {
        failedStep = "socket";
        return LastError();
    }
    // Calls in TIME_WAIT must not keep a restarted program from its port; a second listener is still refused.
    const int on = 1;
    ::setsockopt(fd_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const auto bound = MakeAddress(address, port);
    if (!bound || ::bind(fd_.Get(), reinterpret_cast<const sockaddr*>(&*bound), sizeof *bound) != 0) {
        failedStep = "bind";
        const int error = bound ? LastError() : socket_error::kHostNotFound;
        fd_.Close();
        return error;
    }
    if (::listen(fd_.Get(), backlog) != 0) {
        failedStep = "listen";
        const int error = LastError();
        fd_.Close();
        return error;
    }
    return 0;
}

std::optional<TcpSocket> TcpListenSocket::Accept(int& error, std::string& peerAddress) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    FileDescriptor fd(::accept4(fd_.Get(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
        const int failure = errno;
        if (AcceptShortage::IsShortage(failure))
            shortage_.TurnAway(fd_.Get());
        error = failure == EWOULDBLOCK ? socket_error::kWouldBlock : SocketErrorFromErrno(failure);
        return std::nullopt;
    }
    error = 0;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    peerAddress = text;
    const int on = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return TcpSocket(std::move(fd));
}

bool IsDottedIPv4(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

ResolvedAddress ResolveIPv4(const std::string& host, std::stop_token stop) {
    if (IsDottedIPv4(host))
        return {host};
    struct Shared {
        std::mutex mutex;
        std::condition_variable_any done;
        std::optional<ResolvedAddress> result;
    };
    auto shared = std::make_shared<Shared>();
    // The resolver cannot be interrupted; one that is abandoned finishes on its own and finds nobody waiting.
    std::thread([shared, host] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        ResolvedAddress result;
        if (const int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); code != 0 || !found) {
            result.error = code != 0 ? SocketErrorFromResolver(code) : socket_error::kHostNotFound;
        } else {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
            result.address = text;
        }
        if (found)
            ::freeaddrinfo(found);
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(result);
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    shared->done.wait(lock, stop, [&] { return shared->result.has_value(); });
    return shared->result.value_or(ResolvedAddress{.error = socket_error::kHostNotFound});
}

} // namespace qx5
