/*
 * Runs the fetch of a server's certificate chain on its own thread, which ends with the object.
 */
#include "oftp/line/tls_certificate_fetch.h"

#include "oftp/line/server_chain.h"
#include "oftp/line/tcpip_line.h"
#include "oftp/line/tls_line.h"

namespace qx5 {

TTLSGetCertificate::~TTLSGetCertificate() {
    // A thread that never started cannot be joined. The stop request comes first, so that the
    // fetch can end early.
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

bool TTLSGetCertificate::Start() {
    try {
        thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void TTLSGetCertificate::Run(const std::stop_token& stop) {
    const auto [host, port] = SplitPartnerAddress(host_, L3TLSLine::kDefaultTLSPort);
    FetchServerChain(host, port, stop, {}, listener_);
}

} // namespace qx5
