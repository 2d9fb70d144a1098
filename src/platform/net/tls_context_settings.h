#pragma once

// For the source files of platform/ only: it brings OpenSSL's headers with it.

#include "platform/pki/openssl_support.h"

#include <openssl/ssl.h>

#include <string>

namespace qx5::openssl {

/// The protocol versions a context allows, as the library numbers them; 0 leaves the library's lowest or highest.
/// TLS 1.0 and 1.1 need the security level lowered as well.
inline void BoundVersions(SSL_CTX* context, int lowest, int highest, bool securityLevel0) {
    if (securityLevel0)
        SSL_CTX_set_security_level(context, 0);
    if (lowest)
        SSL_CTX_set_min_proto_version(context, lowest);
    if (highest)
        SSL_CTX_set_max_proto_version(context, highest);
}

/// The suites a context offers, up to TLS 1.2 and of TLS 1.3; an empty list leaves the library's default.
inline void OfferSuites(SSL_CTX* context, const std::string& cipherList, const std::string& tls13Suites) {
    if (!cipherList.empty())
        Check(SSL_CTX_set_cipher_list(context, cipherList.c_str()), "TLS cipher list");
    if (!tls13Suites.empty())
        Check(SSL_CTX_set_ciphersuites(context, tls13Suites.c_str()), "TLS 1.3 suites");
}

} // namespace qx5::openssl
