#pragma once

// The TLS side of the web and AS2 listeners: the server context made from its settings, and what a client's hello
// offered, which the handshake would otherwise forget. Only http_server.cpp includes it.

#include "platform/net/http_server.h"

#include <boost/asio/ssl/context.hpp>

#include <openssl/ssl.h>

#include <string>
#include <vector>

namespace qx5::tls_server {

/// The suites that a client offered in its hello, and whether a certificate was asked of it and came.
struct HelloFacts {
    int maxVersion = 0;
    std::vector<std::string> suites;
    std::vector<std::string> unsupported;
    bool certificateRequested = false;
    bool certificateReceived = false;
};

/// The context of a listener with these settings; throws `EHttpServerError` (Tls) or the OpenSSL error.
boost::asio::ssl::context MakeContext(const TlsServerConfig& config);
/// Lets the context's callbacks note what the client of `ssl` offers in `facts`, which outlive its handshake.
void ObserveHello(SSL* ssl, HelloFacts& facts);
/// "TLSv1.2" and the like; empty for a version without a name.
std::string VersionName(int version);

} // namespace qx5::tls_server
