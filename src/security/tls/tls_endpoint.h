#pragma once

#include "common/transfer/transport.h"
#include "platform/pki/tls_suites.h"

namespace qx5 {

/// The protocol versions and cipher suites that a TLS client or server allows. It starts with the library's default
/// suites and no version.
struct TlsEndpoint {
    struct Suite {
        TlsSuite facts;
        bool enabled;
        int priority = 0; ///< higher ones are offered first
    };

    TlsEndpoint();

    /// In the order in which they are offered.
    std::vector<TlsSuite> EnabledSuites() const;
    /// For OpenSSL and libcurl: the suites up to TLS 1.2, and those of TLS 1.3. The first also lowers the library's
    /// security level when TLS 1.0 or 1.1 is allowed, which do not work otherwise. Either may be empty.
    std::string CipherList() const;
    std::string Tls13Suites() const;

    TTLSVersions versions; ///< when empty after `ApplySecurityLevel`, no connection is possible
    std::vector<Suite> suites;
};

inline bool IsTLS13CipherSuite(const TlsSuite& suite) {
    return suite.keyExchange == TlsSuite::KeyExchange::Tls13;
}

} // namespace qx5
