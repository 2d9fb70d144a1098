/*
 * Builds the OpenSSL server context of a listener and notes, for a connection, what its client
 * offered and whether it sent a certificate. MakeContext installs the callbacks; ObserveHello ties
 * a HelloFacts to one SSL object before its handshake, and the callbacks find it there through a
 * shared ex-data index. A connection without facts goes through the same handshake, just unnoted.
 */
#include "platform/net/http_server_tls.h"

#include "platform/format.h"
#include "platform/net/tls_context_settings.h"
#include "platform/pki/openssl_support.h"

#include <algorithm>

namespace qx5::tls_server {
namespace {

using Kind = EHttpServerError::Kind;

// The index is registered once, on first use; a second registration would give another slot, where
// the callbacks would not find what ObserveHello stored.
int HelloFactsIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int OnClientHello(SSL* ssl, int*, void*) {
    auto* facts = static_cast<HelloFacts*>(SSL_get_ex_data(ssl, HelloFactsIndex()));
    if (!facts)
        return SSL_CLIENT_HELLO_SUCCESS;
    const unsigned char* data = nullptr;
    const std::size_t length = SSL_client_hello_get0_ciphers(ssl, &data);
    const STACK_OF(SSL_CIPHER)* enabled = SSL_get_ciphers(ssl);
    const auto isEnabled = [&](const SSL_CIPHER* cipher) {
        for (int i = 0; enabled && i < sk_SSL_CIPHER_num(enabled); ++i)
            if (SSL_CIPHER_get_id(sk_SSL_CIPHER_value(enabled, i)) == SSL_CIPHER_get_id(cipher))
                return true;
        return false;
    };
    // Suites come as two bytes each. The pair 13 01 is found as TLS_AES_128_GCM_SHA256 and goes to
    // suites if this server enables it, else to unsupported; a pair that OpenSSL does not know,
    // such as 0A 0A, is noted as "0x0A0A".
    for (std::size_t at = 0; at + 1 < length; at += 2) {
        if (const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, data + at))
            (isEnabled(cipher) ? facts->suites : facts->unsupported).emplace_back(SSL_CIPHER_get_name(cipher));
        else
            facts->unsupported.push_back(Format("0x%02X%02X", int{data[at]}, int{data[at + 1]}));
    }
    int* versions = nullptr;
    std::size_t count = 0;
    if (SSL_client_hello_get1_extensions_present(ssl, &versions, &count) == 1)
        OPENSSL_free(versions);
    const unsigned char* supported = nullptr;
    std::size_t supportedLength = 0;
    facts->maxVersion = static_cast<int>(SSL_client_hello_get0_legacy_version(ssl));
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_versions, &supported, &supportedLength) == 1 &&
        supportedLength >= 1) {
        // The first byte is the length of the list, so the versions start at 1: 02 03 04 gives
        // 0x0304, TLS 1.3, though the legacy field stops at 0x0303.
        for (std::size_t at = 1; at + 1 < supportedLength; at += 2)
            facts->maxVersion = std::max(facts->maxVersion, supported[at] << 8 | supported[at + 1]);
    }
    return SSL_CLIENT_HELLO_SUCCESS;
}

void OnInfo(const SSL* ssl, int where, int /*value*/) {
    auto* facts = static_cast<HelloFacts*>(SSL_get_ex_data(ssl, HelloFactsIndex()));
    if (facts && (where & SSL_CB_LOOP) != 0 && SSL_get_state(ssl) == TLS_ST_SW_CERT_REQ)
        facts->certificateRequested = true;
}

// Takes the place of OpenSSL's whole chain check: 1 accepts the client, 0 ends the handshake. The
// receipt is noted before the verdict, so a refused certificate still counts as received.
int OnClientCertificate(X509_STORE_CTX* context, void* arg) {
    const auto& config = *static_cast<const TlsServerConfig*>(arg);
    const auto* ssl =
        static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(context, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (auto* facts = ssl ? static_cast<HelloFacts*>(SSL_get_ex_data(ssl, HelloFactsIndex())) : nullptr)
        facts->certificateReceived = true;
    try {
        const CertificateList chain = openssl::ToList(X509_STORE_CTX_get0_untrusted(context));
        if (!chain.empty() && config.acceptClient(chain))
            return 1;
    } catch (...) {
        // Nothing may cross OpenSSL's C frames: a check that cannot decide refuses the certificate, and the
        // handshake fails as rejected.
    }
    X509_STORE_CTX_set_error(context, X509_V_ERR_CERT_REJECTED);
    return 0;
}

} // namespace

boost::asio::ssl::context MakeContext(const TlsServerConfig& config) {
    boost::asio::ssl::context context(boost::asio::ssl::context::tls_server);
    SSL_CTX* native = context.native_handle();
    openssl::Check(SSL_CTX_use_certificate(native, config.certificate.Native()), "TLS server certificate");
    if (!config.certificate.Key())
        throw EHttpServerError("The TLS server certificate has no private key", Kind::Tls);
    // The key goes in after its certificate, so that OpenSSL can refuse one that does not match.
    openssl::Check(SSL_CTX_use_PrivateKey(native, config.certificate.Key()->Native()), "TLS server key");
    for (const Certificate& issuer : config.chain)
        openssl::Check(SSL_CTX_add1_chain_cert(native, issuer.Native()), "TLS server chain");
    openssl::BoundVersions(native, config.minVersion, config.maxVersion, config.securityLevel0);
    openssl::OfferSuites(native, config.cipherList, config.tls13Suites);
    SSL_CTX_set_client_hello_cb(native, &OnClientHello, nullptr);
    SSL_CTX_set_info_callback(native, &OnInfo);
    SSL_CTX_set_session_cache_mode(native, SSL_SESS_CACHE_OFF);
    if (config.acceptClient) {
        SSL_CTX_set_verify(native, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        // The context keeps only the address of config, which must stay in place as long as the
        // context and its connections do handshakes.
        SSL_CTX_set_cert_verify_callback(native, &OnClientCertificate, const_cast<TlsServerConfig*>(&config));
    }
    return context;
}

std::string VersionName(int version) {
    switch (version) {
    case TLS1_VERSION: return "TLSv1";
    case TLS1_1_VERSION: return "TLSv1.1";
    case TLS1_2_VERSION: return "TLSv1.2";
    case TLS1_3_VERSION: return "TLSv1.3";
    default: return {};
    }
}

void ObserveHello(SSL* ssl, HelloFacts& facts) {
    SSL_set_ex_data(ssl, HelloFactsIndex(), &facts);
}

} // namespace qx5::tls_server
