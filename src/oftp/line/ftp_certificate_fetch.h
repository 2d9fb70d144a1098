#pragma once

#include "oftp/line/server_chain.h"

#include <string>
#include <thread>

namespace qx5 {

/// Fetches the certificate chain of an FTPS server with explicit TLS (RFC 4217): after the greeting it asks for TLS,
/// takes the chain from the handshake and ends the connection there, before any login. Both callbacks run on the
/// fetcher's own thread, once, and the caller hands their results to its screen itself.
class TFTPGetCertificate {
public:
    TFTPGetCertificate(std::string host, int port) : host_(std::move(host)), port_(port) {}
    /// Waits for the fetch to end; the connection is given up if it still runs.
    ~TFTPGetCertificate();

    /// False when the fetch could not be started.
    bool Start();

    CertificateReceived OnCertificateReceived;
    ConnectionError OnError;

private:
    void Run(const std::stop_token& stop);

    std::string host_;
    int port_;
    std::jthread thread_;
};

} // namespace qx5
