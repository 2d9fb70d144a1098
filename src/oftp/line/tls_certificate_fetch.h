#pragma once

#include "oftp/line/server_chain.h"

#include <string>
#include <thread>

namespace qx5 {

/// Fetches the certificate chain that a TLS server presents, for an operator who is about to trust it: it connects,
/// takes the chain from the handshake and ends the connection there. The listener hears the outcome on the fetcher's
/// own thread, once, and hands it to its screen itself.
class TTLSGetCertificate {
public:
    /// `host` is a name or a dotted address, optionally with ":port"; the port is 6619 when none is given. The
    /// listener outlives the fetcher.
    TTLSGetCertificate(std::string host, CertificateFetchListener& listener)
        : host_(std::move(host)), listener_(listener) {}
    /// Waits for the fetch to end; the connection is given up if it still runs.
    ~TTLSGetCertificate();

    /// False when the fetch could not be started.
    bool Start();

private:
    void Run(const std::stop_token& stop);

    std::string host_;
    CertificateFetchListener& listener_;
    std::jthread thread_;
};

} // namespace qx5
