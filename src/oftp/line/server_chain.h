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
using CertificateReceived = std::function<void(const CertificateList& chain)>;
using ConnectionError = std::function<void(TErrorType type, int code)>;

/// What a server protocol says in plain text before TLS begins: 0 when TLS may start, else the socket error.
using PlainPrelude = std::function<int(TcpSocket& socket, FetchDeadline deadline, const std::stop_token& stop)>;

/// Whether the socket became ready before the deadline and the stop.
bool AwaitSocket(const TcpSocket& socket, bool write, FetchDeadline deadline, const std::stop_token& stop);

/// Connects to `host` on `port`, lets `prelude` (if any) speak first, and runs the TLS handshake only until the
/// server's certificate chain is in hand; nothing is checked, and no data goes over TLS. Exactly one of the two
/// callbacks is called.
void FetchServerChain(const std::string& host, int port, const std::stop_token& stop, const PlainPrelude& prelude,
                      const CertificateReceived& onChain, const ConnectionError& onError);

} // namespace qx5
