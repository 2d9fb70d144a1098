#include "platform/net/tls_stream.h"

#include "platform/format.h"
#include "platform/net/tls_context_settings.h"
#include "platform/network_info.h"
#include "platform/pki/openssl_support.h"
#include "platform/pki/private_key.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace qx5 {
namespace {

using Context = openssl::Handle<SSL_CTX, SSL_CTX_free>;
using Connection = openssl::Handle<SSL, SSL_free>;

std::string LibraryError() {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text = buffer;
    }
    return text;
}

} // namespace

struct TlsStream::Impl {
    TlsStreamConfig config;
    Context context;
    Connection ssl;
};

namespace {

int OnPeerCertificate(X509_STORE_CTX* context, void* arg) {
    const auto& config = *static_cast<const TlsStreamConfig*>(arg);
    try {
        CertificateList chain;
        if (X509* leaf = X509_STORE_CTX_get0_cert(context))
            chain.push_back(Certificate::Share(leaf));
        for (const Certificate& issuer : openssl::ToList(X509_STORE_CTX_get0_untrusted(context)))
            if (chain.empty() || !(issuer == chain.front()))
                chain.push_back(issuer);
        if (!chain.empty() && config.acceptPeer && config.acceptPeer(chain))
            return 1;
    } catch (...) {
        // Nothing may cross OpenSSL's C frames: a check that cannot decide refuses the certificate, and the
        // handshake fails as rejected.
    }
    X509_STORE_CTX_set_error(context, X509_V_ERR_CERT_REJECTED);
    return 0;
}

void OnInfo(const SSL* ssl, int where, int value) {
    auto* stream = static_cast<TlsStream*>(SSL_get_app_data(ssl));
    if (!stream)
        return;
    if ((where & SSL_CB_ALERT) != 0)
        stream->NoteAlert(value & 0xFF, (where & SSL_CB_READ) != 0, (value >> 8) == SSL3_AL_FATAL);
    else if ((where & SSL_CB_LOOP) != 0 && SSL_get_state(ssl) == TLS_ST_SW_CERT_REQ)
        stream->NoteCertificateRequest();
}

std::string SuiteName(const SSL_CIPHER* cipher) {
    const char* name = SSL_CIPHER_standard_name(cipher);
    return name ? name : SSL_CIPHER_get_name(cipher);
}

bool Enabled(SSL* ssl, const SSL_CIPHER* cipher) {
    const STACK_OF(SSL_CIPHER)* own = SSL_get_ciphers(ssl);
    for (int i = 0; own && i < sk_SSL_CIPHER_num(own); ++i)
        if (SSL_CIPHER_get_id(sk_SSL_CIPHER_value(own, i)) == SSL_CIPHER_get_id(cipher))
            return true;
    return false;
}

int OnClientHello(SSL* ssl, int* /*alert*/, void* /*arg*/) {
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    int highest = SSL_client_hello_get0_legacy_version(ssl);
    // The list of a TLS 1.3 hello: a length byte, then two bytes a version (RFC 8446, 4.2.1).
    if (SSL_client_hello_get0_ext(ssl, TLSEXT_TYPE_supported_versions, &data, &length) && length >= 1) {
        const std::size_t end = std::min<std::size_t>(length, std::size_t{data[0]} + 1);
        for (std::size_t at = 1; at + 1 < end; at += 2)
            if (const int version = data[at] << 8 | data[at + 1]; version >= SSL3_VERSION && version <= TLS1_3_VERSION)
                highest = std::max(highest, version);
    }
    // Two bytes a suite (RFC 8446, 4.1.2); one that the library does not know goes by its number.
    std::vector<std::string> supported, unsupported;
    const unsigned char* suites = nullptr;
    const std::size_t suitesLength = SSL_client_hello_get0_ciphers(ssl, &suites);
    for (std::size_t at = 0; at + 1 < suitesLength; at += 2) {
        const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, suites + at);
        if (cipher && Enabled(ssl, cipher))
            supported.push_back(SuiteName(cipher));
        else
            unsupported.push_back(cipher ? SuiteName(cipher)
                                         : Format("0x%02X%02X", int{suites[at]}, int{suites[at + 1]}));
    }
    if (auto* stream = static_cast<TlsStream*>(SSL_get_app_data(ssl)))
        stream->NoteOffer(highest, std::move(supported), std::move(unsupported));
    return SSL_CLIENT_HELLO_SUCCESS;
}

long OnWire(BIO* bio, int operation, const char* data, std::size_t /*length*/, int /*argi*/, long /*argl*/, int result,
            std::size_t* processed) {
    const bool read = operation == (BIO_CB_READ | BIO_CB_RETURN);
    const bool written = operation == (BIO_CB_WRITE | BIO_CB_RETURN);
    if ((read || written) && result > 0 && processed && *processed > 0) {
        const auto& config = *reinterpret_cast<const TlsStreamConfig*>(BIO_get_callback_arg(bio));
        try {
            config.onWire(written, {reinterpret_cast<const std::uint8_t*>(data), *processed});
        } catch (...) {
            // A trace that fails leaves the connection alone.
        }
    }
    return result;
}

void UseOwnCertificate(SSL_CTX* context, const TlsStreamConfig& config) {
    if (!config.certificate || !config.certificate->Key())
        return;
    openssl::Check(SSL_CTX_use_certificate(context, config.certificate->Native()), "TLS certificate");
    openssl::Check(SSL_CTX_use_PrivateKey(context, config.certificate->Key()->Native()), "TLS key");
    for (const Certificate& issuer : config.chain)
        openssl::Check(SSL_CTX_add1_chain_cert(context, issuer.Native()), "TLS chain");
}

/// An empty list leaves the library's versions.
void AllowOnly(SSL_CTX* context, const std::vector<int>& versions) {
    if (versions.empty())
        return;
    const auto [lowest, highest] = std::ranges::minmax(versions);
    SSL_CTX_set_min_proto_version(context, lowest);
    SSL_CTX_set_max_proto_version(context, highest);
    // A version between the two that is not allowed is switched off on its own.
    constexpr std::pair<int, unsigned long> kSwitches[] = {{TLS1_VERSION, SSL_OP_NO_TLSv1},
                                                           {TLS1_1_VERSION, SSL_OP_NO_TLSv1_1},
                                                           {TLS1_2_VERSION, SSL_OP_NO_TLSv1_2},
                                                           {TLS1_3_VERSION, SSL_OP_NO_TLSv1_3}};
    for (const auto& [version, option] : kSwitches)
        if (std::ranges::find(versions, version) == versions.end())
            SSL_CTX_set_options(context, option);
}

} // namespace

TlsStream::TlsStream(int fd, const TlsStreamConfig& config) : impl_(std::make_unique<Impl>()) {
    impl_->config = config;
    TlsStreamConfig& own = impl_->config;
    impl_->context.reset(
        openssl::Check(SSL_CTX_new(own.server ? TLS_server_method() : TLS_client_method()), "TLS context"));
    SSL_CTX* context = impl_->context.get();
    UseOwnCertificate(context, own);
    if (own.securityLevel0)
        SSL_CTX_set_security_level(context, 0);
    AllowOnly(context, own.versions);
    openssl::OfferSuites(context, own.cipherList, own.tls13Suites);
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(context, 0);
    SSL_CTX_set_info_callback(context, &OnInfo);
    if (own.server) {
        SSL_CTX_set_client_hello_cb(context, &OnClientHello, nullptr);
        if (own.requireClientCert)
            SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    } else {
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    }
    SSL_CTX_set_cert_verify_callback(context, &OnPeerCertificate, &own);
    impl_->ssl.reset(openssl::Check(SSL_new(context), "TLS connection"));
    SSL* ssl = impl_->ssl.get();
    SSL_set_app_data(ssl, this);
    openssl::Check(SSL_set_fd(ssl, fd), "TLS socket");
    if (own.onWire) {
        // Reading and writing share the socket's BIO.
        BIO* socket = SSL_get_rbio(ssl);
        BIO_set_callback_arg(socket, reinterpret_cast<char*>(&own));
        BIO_set_callback_ex(socket, &OnWire);
    }
    if (own.server) {
        SSL_set_accept_state(ssl);
    } else {
        SSL_set_connect_state(ssl);
        if (!own.serverName.empty())
            SSL_set_tlsext_host_name(ssl, own.serverName.c_str());
    }
    ERR_clear_error();
}

TlsStream::~TlsStream() = default;

void TlsStream::NoteAlert(int value, bool fromPeer, bool fatal) {
    // Close notifications end a connection in order and tell nothing of a failure.
    if (alert_ != 0 || value == SSL_AD_CLOSE_NOTIFY)
        return;
    alert_ = value;
    alertFromPeer_ = fromPeer;
    alertFatal_ = fatal;
}

void TlsStream::NoteOffer(int version, std::vector<std::string> supported, std::vector<std::string> unsupported) {
    offeredVersion_ = version;
    offeredSuites_ = std::move(supported);
    unsupportedSuites_ = std::move(unsupported);
}

std::vector<std::string> TlsStream::OwnSuites() const {
    std::vector<std::string> names;
    STACK_OF(SSL_CIPHER)* suites = SSL_get1_supported_ciphers(impl_->ssl.get());
    for (int i = 0; suites && i < sk_SSL_CIPHER_num(suites); ++i)
        names.push_back(SuiteName(sk_SSL_CIPHER_value(suites, i)));
    sk_SSL_CIPHER_free(suites);
    return names;
}

int TlsStream::VersionNumber() const {
    return established_ ? SSL_version(impl_->ssl.get()) : 0;
}

SocketTransfer TlsStream::Failure(int result) {
    const int error = SSL_get_error(impl_->ssl.get(), result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        ERR_clear_error();
        return {.error = socket_error::kWouldBlock};
    }
    if (error == SSL_ERROR_ZERO_RETURN) {
        ERR_clear_error();
        return {.closed = true};
    }
    if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
        // The peer closed the socket without ending the stream.
        return {.closed = true};
    }
    errorText_ = LibraryError();
    return {.error = kTlsFailure};
}

TlsStream::Step TlsStream::Handshake() {
    if (established_)
        return Step::Done;
    const int result = SSL_do_handshake(impl_->ssl.get());
    if (result == 1) {
        established_ = true;
        return Step::Done;
    }
    const SocketTransfer failure = Failure(result);
    if (failure.WouldBlock())
        return Step::Again;
    if (errorText_.empty())
        errorText_ = "The connection was closed during the TLS handshake.";
    return Step::Failed;
}

SocketTransfer TlsStream::Read(std::span<std::uint8_t> room) {
    std::size_t got = 0;
    const int result = SSL_read_ex(impl_->ssl.get(), room.data(), room.size(), &got);
    if (result == 1)
        return {.bytes = got};
    return Failure(result);
}

SocketTransfer TlsStream::Write(std::span<const std::uint8_t> data) {
    std::size_t sent = 0;
    const int result = SSL_write_ex(impl_->ssl.get(), data.data(), data.size(), &sent);
    if (result == 1)
        return {.bytes = sent};
    return Failure(result);
}

bool TlsStream::HasPending() const {
    // Only bytes of a record that is read whole: part of a record waits for the socket, which signals the rest.
    return SSL_pending(impl_->ssl.get()) > 0;
}

void TlsStream::Close() {
    if (established_)
        SSL_shutdown(impl_->ssl.get());
    ERR_clear_error();
}

std::string TlsStream::Version() const {
    return SSL_get_version(impl_->ssl.get());
}

std::string TlsStream::Cipher() const {
    const SSL_CIPHER* cipher = SSL_get_current_cipher(impl_->ssl.get());
    return cipher ? SuiteName(cipher) : std::string();
}

} // namespace qx5
