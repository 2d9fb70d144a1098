/*
 * Asks OpenSSL which cipher suites it implements and sorts each by key exchange, signature,
 * encryption and MAC. A short-lived SSL_CTX expands a cipher list, and the classifiers read each
 * suite's traits from its SSL_CIPHER, with the standard name filling in for the encryption. This
 * is done twice, for the defaults and for the wider list, and the two results are matched by name.
 * The outcome is built on first use and shared from then on.
 */
#include "platform/pki/tls_suites.h"

#include "platform/pki/openssl_support.h"

#include <openssl/ssl.h>

#include <algorithm>

namespace qx5 {

using namespace openssl;

namespace {

TlsSuite::KeyExchange KeyExchangeOf(const SSL_CIPHER* cipher) {
    using enum TlsSuite::KeyExchange;
    switch (SSL_CIPHER_get_kx_nid(cipher)) {
    case NID_kx_any: return Tls13;
    case NID_kx_rsa: return Rsa;
    case NID_kx_dhe: return Dhe;
    case NID_kx_ecdhe: return Ecdhe;
    case NID_kx_psk: return Psk;
    case NID_kx_dhe_psk: return DhePsk;
    case NID_kx_ecdhe_psk: return EcdhePsk;
    case NID_kx_rsa_psk: return RsaPsk;
    default: return Other;
    }
}

TlsSuite::Signature SignatureOf(const SSL_CIPHER* cipher) {
    using enum TlsSuite::Signature;
    switch (SSL_CIPHER_get_auth_nid(cipher)) {
    case NID_auth_any: return Tls13;
    case NID_auth_rsa: return Rsa;
    case NID_auth_ecdsa: return Ecdsa;
    case NID_auth_dss: return Dsa;
    // Anonymous suites and those that authenticate by a pre-shared key alone end here.
    default: return None;
    }
}

TlsSuite::Encryption EncryptionOf(const SSL_CIPHER* cipher, std::string_view name) {
    using enum TlsSuite::Encryption;
    const auto names = [name](std::string_view part) { return name.find(part) != name.npos; };
    // AEAD has to be asked first, or the "AES" in a GCM name would pass for Cbc below.
    if (SSL_CIPHER_is_aead(cipher))
        return names("CHACHA20") ? ChaCha20 : names("CAMELLIA") ? CamelliaGcm : OtherAead;
    if (names("WITH_NULL"))
        return None;
    return names("AES") || names("CAMELLIA") || names("SEED") ? Cbc : Obsolete;
}

TlsSuite::Mac MacOf(const SSL_CIPHER* cipher) {
    using enum TlsSuite::Mac;
    const int digest = SSL_CIPHER_get_digest_nid(cipher);
    // AEAD goes first here too: such a suite has no separate record digest and would otherwise
    // fall through to Sha2.
    return SSL_CIPHER_is_aead(cipher) ? Aead : digest == NID_md5 ? Md5 : digest == NID_sha1 ? Sha1 : Sha2;
}

std::vector<TlsSuite> ListSuites(const char* classic, const char* tls13) {
    constexpr std::string_view kAction = "Unable to list the cipher suites";
    const Handle<SSL_CTX, SSL_CTX_free> context(Check(SSL_CTX_new(TLS_method()), kAction));
    Check(SSL_CTX_set_ciphersuites(context.get(), tls13), kAction);
    // Governs the suites up to TLS 1.2 only; those of TLS 1.3 are set by the call above.
    Check(SSL_CTX_set_cipher_list(context.get(), classic), kAction);
    std::vector<TlsSuite> suites;
    const STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(context.get());
    for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
        const SSL_CIPHER* cipher = sk_SSL_CIPHER_value(ciphers, i);
        // A suite without a standard name is left out, since ListAllSuites matches the two lists
        // by that name.
        if (const char* name = SSL_CIPHER_standard_name(cipher))
            suites.push_back({name, SSL_CIPHER_get_name(cipher), KeyExchangeOf(cipher), SignatureOf(cipher),
                              EncryptionOf(cipher, name), MacOf(cipher)});
    }
    return suites;
}

std::vector<TlsSuite> ListAllSuites() {
    // SRP needs passwords that no endpoint of ours has.
    const std::vector<TlsSuite> defaults = ListSuites("DEFAULT:!SRP", OSSL_default_ciphersuites());
    std::vector<TlsSuite> all = ListSuites("ALL:COMPLEMENTOFALL", "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:"
                                                                  "TLS_AES_128_GCM_SHA256:TLS_AES_128_CCM_SHA256:"
                                                                  "TLS_AES_128_CCM_8_SHA256");
    for (TlsSuite& suite : all)
        suite.enabledByDefault = std::ranges::find(defaults, suite.name, &TlsSuite::name) != defaults.end();
    return all;
}

} // namespace

const std::vector<TlsSuite>& AvailableTlsSuites() {
    // Initialised once even if several threads arrive together; should ListAllSuites throw, the
    // next call tries again.
    static const std::vector<TlsSuite> suites = ListAllSuites();
    return suites;
}

} // namespace qx5
