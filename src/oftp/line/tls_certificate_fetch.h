#pragma once

#include "oftp/line/server_chain.h"

#include <functional>
#include <string>
#include <thread>

namespace qx5 {

/// Fetches the certificate chain that a TLS server presents, for an operator who is about to trust it: it connects,
/// takes the chain from the handshake and ends the connection there. Both callbacks run on the fetcher's own thread,
/// once, and the caller hands their results to its screen itself.
class TTLSGetCertificate {
public:
    /// `host` is a name or a dotted address, optionally with ":port"; the port is 6619 when none is given.
    explicit TTLSGetCertificate(std::string host) : host_(std::move(host)) {}
    /// Waits for the fetch to end; the connection is given up if it still runs.
    ~TTLSGetCertificate();

    /// False when the fetch could not be started.
    bool Start();

    CertificateReceived OnCertificateReceived;
    ConnectionError OnError;

private:
    void Run(const std::stop_token& stop);

    std::string host_;
    std::jthread thread_;
};

} // namespace qx5
