#pragma once

#include "oftp/line/server_chain.h"

#include <string>
#include <thread>

namespace qx5 {

/// Fetches the certificate chain of an FTPS server with explicit TLS (RFC 4217): after the greeting it asks for TLS,
/// takes the chain from the handshake and ends the connection there, before any login. The listener hears the
/// outcome on the fetcher's own thread, once, and hands it to its screen itself.
class TFTPGetCertificate {
public:
    /// The listener outlives the fetcher.
    TFTPGetCertificate(std::string host, int port, CertificateFetchListener& listener)
        : host_(std::move(host)), port_(port), listener_(listener) {}
    /// Waits for the fetch to end; the connection is given up if it still runs.
    ~TFTPGetCertificate();

    /// False when the fetch could not be started.
    bool Start();

private:
    void Run(const std::stop_token& stop);

    std::string host_;
    int port_;
    CertificateFetchListener& listener_;
    std::jthread thread_;
};

} // namespace qx5
