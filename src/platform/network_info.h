#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// The socket error numbers that logs, error texts and mail rules use.
namespace socket_error {
inline constexpr int kWouldBlock = 10035;
inline constexpr int kAddressInUse = 10048;
inline constexpr int kConnectionAborted = 10053;
inline constexpr int kConnectionReset = 10054;
inline constexpr int kShutDown = 10058;
inline constexpr int kTimedOut = 10060;
inline constexpr int kConnectionRefused = 10061;
inline constexpr int kHostNotFound = 11001;
} // namespace socket_error

/// The socket error number for an `errno` value; a value without one stays as it is.
int SocketErrorFromErrno(int error);
/// The socket error number for a result of `getaddrinfo`.
int SocketErrorFromResolver(int result);

/// The machine's IPv4 addresses, those of the loopback interface last.
std::vector<std::string> OwnIPAddresses();

/// The address that every listener binds to: QX5_LISTEN_ADDRESS, or "0.0.0.0".
std::string ListenAddress();

/// Where a call to a partner at `destination` (a dotted address or a host name) leaves from: the address that
/// QX5_LISTEN_ADDRESS sets, so that a partner who admits only that address admits our calls too. A loopback address
/// is taken only towards a loopback destination, the only one it reaches. None leaves the choice to the system.
std::optional<std::string> OutgoingAddress(std::string_view destination);
/// Binds the IPv4 socket `fd`, not yet connected, to `OutgoingAddress(destination)` with a port of the system's
/// choice. Gives 0, or the `errno` of a bind that failed.
int BindOutgoing(int fd, std::string_view destination);

/// The process that listens on a port.
struct PortOwner {
    std::string appName; ///< empty when the process belongs to another user
    bool isSelf = false;
};

/// Who holds a TCP port in a way that keeps us from listening on it at ListenAddress().
std::optional<PortOwner> PortInUse(int port);

} // namespace qx5
