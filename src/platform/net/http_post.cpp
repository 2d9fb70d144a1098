/*
 * Sends one POST with libcurl, straight to the server, and gathers the answer's status, headers
 * and body in memory. `Post` sets up the request, the limits and TLS, then runs the transfer,
 * during which libcurl pulls the body from the request's stream and pushes the answer into
 * `result_`. Callbacks that catch an exception keep it in `callbackError_`, which `Run` throws on
 * before it looks at libcurl's code. The caller's hooks for the connection, the progress and the
 * server check run inside those callbacks, so they hold up the transfer while they work.
 */
#include "platform/net/http_post.h"

#include "platform/format.h"
#include "platform/net/curl_easy.h"
#include "platform/net/tls_context_settings.h"
#include "platform/network_info.h"
#include "platform/pki/openssl_support.h"
#include "platform/text_match.h"

#include <openssl/ssl.h>

#include <array>

namespace qx5 {
namespace {

HttpFailure FailureOf(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return HttpFailure::TimedOut;
    case CURLE_ABORTED_BY_CALLBACK: return HttpFailure::Cancelled;
    case CURLE_FILESIZE_EXCEEDED: return HttpFailure::TooLarge;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_PEER_FAILED_VERIFICATION: return HttpFailure::Tls;
    default: return HttpFailure::Network;
    }
}

// Cuts line ends and spaces off the end only; `Trim` does the front.
std::string Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    return std::string(text);
}

/// One POST. No exception may pass through the library, so those of the callbacks wait here.
class Post {
public:
    explicit Post(const HttpPostRequest& request) : request_(request) {}

    // For one use, since the result is moved out. Any HTTP status counts as success here, so a 500
    // comes back with its headers and body for the caller to judge.
    HttpPostResult Run() {
        SetRequest();
        SetLimits();
        SetTls();
        const CURLcode code = Perform();
        if (callbackError_)
            std::rethrow_exception(callbackError_);
        // Handled apart from `FailureOf`, so that the message can name the host.
        if (code == CURLE_COULDNT_RESOLVE_HOST)
            throw EHttpError(Format(Tr("Failed to resolve host name \"%s\""), Host()), HttpFailure::Resolve);
        if (code != CURLE_OK)
            throw EHttpError(errorText_[0] ? errorText_.data() : curl_easy_strerror(code), FailureOf(code));
        long status = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        result_.status = static_cast<int>(status);
        return std::move(result_);
    }

private:
    template <typename Value>
    void Set(CURLoption option, Value value) {
        if (const CURLcode code = curl_easy_setopt(easy_.get(), option, value))
            throw EHttpError(curl_easy_strerror(code), HttpFailure::Network);
    }

    void SetRequest() {
        Set(CURLOPT_URL, request_.url.c_str());
        if (const auto own = OutgoingAddress(curl::HostOf(request_.url.c_str())))
            Set(CURLOPT_INTERFACE, ("host!" + *own).c_str());
        Set(CURLOPT_NOSIGNAL, 1L);
        Set(CURLOPT_ERRORBUFFER, errorText_.data());
        Set(CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect is not followed; its 3xx answer goes back to the caller.
        Set(CURLOPT_FOLLOWLOCATION, 0L);
        Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        // Both settings keep proxies from the environment out, so the connection is direct.
        Set(CURLOPT_PROXY, "");
        Set(CURLOPT_NOPROXY, "*");
        Set(CURLOPT_POST, 1L);
        if (!request_.connectAddress.empty())
            PinAddress();
        for (const auto& [name, value] : request_.headers)
            headers_.reset(curl_slist_append(headers_.release(), (name + ": " + value).c_str()));
        // libcurl would otherwise wait a second for "100 Continue" before every body.
        headers_.reset(curl_slist_append(headers_.release(), "Expect:"));
        // libcurl does not copy the list; `headers_` keeps it until the handle is gone.
        Set(CURLOPT_HTTPHEADER, headers_.get());
        // Sends from the stream's current position: a size of 1000 at position 200 gives 800
        // bytes. Without a body the length is 0.
        const std::int64_t size = request_.body ? request_.body->Size() - request_.body->Position() : 0;
        bodySize_ = size;
        Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        Set(CURLOPT_READFUNCTION, &Post::OnRead);
        Set(CURLOPT_READDATA, this);
        Set(CURLOPT_WRITEFUNCTION, &Post::OnData);
        Set(CURLOPT_WRITEDATA, this);
        Set(CURLOPT_HEADERFUNCTION, &Post::OnHeader);
        Set(CURLOPT_HEADERDATA, this);
    }

    // Makes libcurl connect to `connectAddress` without looking the name up. The URL stays as it
    // is, so the Host header and the TLS server name still carry its host.
    void PinAddress() {
        const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_set(url.get(), CURLUPART_URL, request_.url.c_str(), CURLU_DEFAULT_SCHEME) != CURLUE_OK)
            throw EHttpError(Format(Tr("Invalid URL \"%s\""), request_.url), HttpFailure::Network);
        curl_url_get(url.get(), CURLUPART_HOST, &host, 0);
        // Gives the scheme's port when the URL names none, such as 443 for https. The entry takes
        // effect only if host and port match those that libcurl connects to.
        curl_url_get(url.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        const std::unique_ptr<char, decltype(&curl_free)> ownedHost(host, curl_free), ownedPort(port, curl_free);
        std::string address = request_.connectAddress;
        // A colon marks an IPv6 address, which needs brackets among the entry's own colons: "::1"
        // for a.example over https gives "a.example:443:[::1]".
        if (address.find(':') != std::string::npos)
            address = "[" + address + "]";
        resolve_.reset(
            curl_slist_append(nullptr, Format("%s:%s:%s", host ? host : "", port ? port : "", address).c_str()));
        Set(CURLOPT_RESOLVE, resolve_.get());
    }

    // Sets no limit on the whole transfer: a long upload may go on as long as bytes keep moving,
    // and ends only after `stallTimeout` below 1 byte a second.
    void SetLimits() {
        Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request_.connectTimeout.count()));
        Set(CURLOPT_QUICK_EXIT, 1L);
        Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        Set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(request_.stallTimeout.count()));
        Set(CURLOPT_XFERINFOFUNCTION, &Post::OnProgress);
        Set(CURLOPT_XFERINFODATA, this);
        // libcurl calls the progress function only when this is 0.
        Set(CURLOPT_NOPROGRESS, 0L);
    }

    void SetTls() {
        // Every connection makes a full handshake, because a resumed one would skip the
        // certificate check and with it `acceptServer`.
        Set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
        if (request_.acceptServer) {
            Set(CURLOPT_SSL_VERIFYHOST, 0L);
            Set(CURLOPT_CAINFO, nullptr);
            Set(CURLOPT_CAPATH, nullptr);
        }
        // Set with or without `acceptServer`, because TLS versions, cipher suites and the client
        // certificate are applied there as well.
        Set(CURLOPT_SSL_CTX_DATA, this);
        Set(
            CURLOPT_SSL_CTX_FUNCTION, +[](CURL*, void* context, void* self) {
                return static_cast<Post*>(self)->PrepareContext(static_cast<SSL_CTX*>(context));
            });
    }

    // libcurl calls this after its own TLS setup and before the handshake, so what is set here
    // prevails. The code returned on an exception merely ends the transfer; the caller gets the
    // exception itself.
    CURLcode PrepareContext(SSL_CTX* context) {
        try {
            openssl::BoundVersions(context, request_.minTlsVersion, request_.maxTlsVersion, request_.securityLevel0);
            openssl::OfferSuites(context, request_.cipherList, request_.tls13Suites);
            // A certificate without its key cannot prove anything to the server, so none is
            // offered then.
            if (request_.clientCertificate && request_.clientCertificate->Key()) {
                openssl::Check(SSL_CTX_use_certificate(context, request_.clientCertificate->Native()),
                               "TLS client certificate");
                openssl::Check(SSL_CTX_use_PrivateKey(context, request_.clientCertificate->Key()->Native()),
                               "TLS client key");
                // The chain belongs to the certificate set last, so this must follow
                // `SSL_CTX_use_certificate`. `add1` takes a reference of its own and leaves the
                // request's intact.
                for (const Certificate& issuer : request_.clientChain)
                    openssl::Check(SSL_CTX_add1_chain_cert(context, issuer.Native()), "TLS client chain");
            }
            if (request_.acceptServer)
                SSL_CTX_set_cert_verify_callback(context, &Post::OnServerCertificate, this);
            return CURLE_OK;
        } catch (...) {
            callbackError_ = std::current_exception();
            return CURLE_SSL_CERTPROBLEM;
        }
    }

    static int OnServerCertificate(X509_STORE_CTX* context, void* self) {
        auto& post = *static_cast<Post*>(self);
        try {
            const CertificateList chain = openssl::ToList(X509_STORE_CTX_get0_untrusted(context));
            // The URL's host is the right name even with a pinned address, and no redirect can
            // change it. An exception or an empty chain refuses the server.
            if (!chain.empty() && post.request_.acceptServer(post.Host(), chain))
                return 1;
        } catch (...) {
            post.callbackError_ = std::current_exception();
        }
        X509_STORE_CTX_set_error(context, X509_V_ERR_CERT_REJECTED);
        return 0;
    }

    // The default scheme lets a URL without one, such as "a.example/x", still give its host.
    std::string Host() const { return curl::HostOf(request_.url.c_str(), CURLU_DEFAULT_SCHEME); }

    CURLcode Perform() { return curl::PerformUntilStopped(easy_.get(), request_.stop); }

    static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto& post = *static_cast<Post*>(self);
        try {
            if (!post.request_.body)
                return 0;
            // A count of 0 tells libcurl that the body has ended.
            return post.request_.body->ReadSome({buffer, size * count});
        } catch (...) {
            post.callbackError_ = std::current_exception();
            return CURL_READFUNC_ABORT;
        }
    }

    static std::size_t OnData(char* data, std::size_t, std::size_t size, void* self) {
        auto& post = *static_cast<Post*>(self);
        // Checked before appending, so the body never grows past the limit: with 100 allowed, 60
        // and then 40 bytes fit, but one more ends the transfer.
        if (std::ssize(post.result_.body) + static_cast<std::int64_t>(size) > post.request_.maxAnswerBytes)
            return CURL_WRITEFUNC_ERROR;
        post.result_.body.append(data, size);
        return size;
    }

    // libcurl passes one whole header line at a time, the status line and the blank line at the
    // end included.
    static std::size_t OnHeader(char* data, std::size_t, std::size_t size, void* self) {
        auto& post = *static_cast<Post*>(self);
        const std::string_view line(data, size);
        if (line.starts_with("HTTP/")) {
            // A "100 Continue" or an earlier head is not the answer.
            post.result_.headerText.clear();
            post.result_.headers.clear();
        }
        // Bounds the header text at 256 KiB, since `maxAnswerBytes` covers the body alone.
        if (post.result_.headerText.size() + size > 256 * 1024)
            return CURL_WRITEFUNC_ERROR;
        post.result_.headerText.append(line);
        // "Content-Type: text/xml\r\n" becomes "Content-Type" and "text/xml". The status line is
        // left out, even if its text has a colon.
        if (const std::size_t colon = line.find(':'); colon != std::string_view::npos && !line.starts_with("HTTP/"))
            post.result_.headers.emplace_back(Trimmed(line.substr(0, colon)), Trim(Trimmed(line.substr(colon + 1))));
        // The blank line ends a head. The flag keeps `onConnected` to one call, even when a "100
        // Continue" head comes before the answer's.
        if (line == "\r\n" && !post.connectedTold_ && post.request_.onConnected) {
            post.connectedTold_ = true;
            post.TellConnected();
        }
        return size;
    }

    // Asks during the transfer, because libcurl's TLS pointer is valid only while the connection
    // is in use. Over plain http both texts stay empty.
    void TellConnected() {
        std::string version, cipher;
        const curl_tlssessioninfo* info = nullptr;
        if (curl_easy_getinfo(easy_.get(), CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK && info &&
            info->backend == CURLSSLBACKEND_OPENSSL && info->internals) {
            SSL* ssl = static_cast<SSL*>(info->internals);
            version = SSL_get_version(ssl);
            if (const SSL_CIPHER* current = SSL_get_current_cipher(ssl))
                cipher = SSL_CIPHER_get_name(current);
        }
        request_.onConnected(version, cipher);
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
        auto& post = *static_cast<Post*>(self);
        // libcurl calls this often, also when nothing moved; only growth is passed on. Returning 0
        // lets the transfer continue.
        if (post.request_.onSent && sent > post.lastSent_) {
            post.lastSent_ = sent;
            post.request_.onSent(sent, post.bodySize_);
        }
        return 0;
    }

    static std::string Trim(std::string text) {
        const std::size_t first = text.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : text.substr(first);
    }

    const HttpPostRequest& request_;
    HttpPostResult result_;
    std::int64_t bodySize_ = 0;
    std::int64_t lastSent_ = 0;
    bool connectedTold_ = false;
    std::exception_ptr callbackError_;
    std::array<char, CURL_ERROR_SIZE> errorText_{};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers_{nullptr, curl_slist_free_all};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve_{nullptr, curl_slist_free_all};
    // Declared last and so cleaned up first, before the lists and the error buffer that it refers
    // to.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy_{curl_easy_init(), curl_easy_cleanup};
};

} // namespace

std::string HttpPostResult::Field(std::string_view name) const {
    // The first match wins when a header is repeated. A missing header and one with an empty value
    // both give an empty text.
    for (const auto& [key, value] : headers) {
        if (SameText(key, name))
            return value;
    }
    return {};
}

HttpPostResult HttpPost(const HttpPostRequest& request) {
    PrepareCurl();
    // Each call has its own handle, so no connection is kept for the next.
    return Post(request).Run();
}

std::string HostOfUrl(const std::string& url) {
    // Reads the URL as `Post::Host` does, so the name equals the one that `acceptServer` gets.
    return curl::HostOf(url.c_str(), CURLU_DEFAULT_SCHEME);
}

} // namespace qx5
