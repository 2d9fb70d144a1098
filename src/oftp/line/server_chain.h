#pragma once

#include "channels/abstract_line.h"
#include "platform/net/tcp_socket.h"
#include "platform/pki/certificate.h"

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

namespace qx5 {

using FetchDeadline = std::chrono::steady_clock::time_point;

/// Hears how a fetch of a server's certificate chain ended: exactly one of the two is called, once.
class CertificateFetchListener {
public:
    virtual ~CertificateFetchListener() = default;
    /// The chain as the server presented it, its own certificate first.
    virtual void CertificateReceived(const CertificateList& chain) = 0;
    /// The fetch failed: a socket error, or a TLS alert with `etSSLError`.
    virtual void FetchFailed(TErrorType type, int code) = 0;
};

/// What a server protocol says in plain text before TLS begins: 0 when TLS may start, else the socket error.
using PlainPrelude = std::function<int(TcpSocket& socket, FetchDeadline deadline, const std::stop_token& stop)>;

/// Whether the socket became ready before the deadline and the stop.
bool AwaitSocket(const TcpSocket& socket, bool write, FetchDeadline deadline, const std::stop_token& stop);

/// Connects to `host` on `port`, lets `prelude` (if any) speak first, and runs the TLS handshake only until the
/// server's certificate chain is in hand; nothing is checked, and no data goes over TLS. The outcome goes to
/// `listener`.
void FetchServerChain(const std::string& host, int port, const std::stop_token& stop, const PlainPrelude& prelude,
                      CertificateFetchListener& listener);

} // namespace qx5
