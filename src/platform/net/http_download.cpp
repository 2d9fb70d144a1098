/*
 * Fetches a URL with libcurl into a sink, using a fresh handle for each call. `Transfer` sets the
 * options, runs the request and turns its outcome into a response or an exception. While it runs,
 * libcurl calls back with body data and, if the caller judges the server, with its certificates.
 * Those callbacks leave their exceptions and the byte count in the object, and `Run` looks at them
 * before it trusts libcurl's own result code.
 */
#include "platform/net/http_download.h"

#include "platform/format.h"
#include "platform/net/curl_easy.h"
#include "platform/pki/openssl_support.h"
#include "platform/text_match.h"

#include <openssl/ssl.h>

#include <array>
#include <memory>
#include <mutex>

namespace qx5 {
namespace {

constexpr long kMaxRedirects = 5;
constexpr int kNotModified = 304;

unsigned long AuthFlags(ProxyAuth auth) {
    return auth == ProxyAuth::Digest ? CURLAUTH_DIGEST : auth == ProxyAuth::Ntlm ? CURLAUTH_NTLM : CURLAUTH_BASIC;
}

// A stop arrives here as `CURLE_ABORTED_BY_CALLBACK`, from `PerformUntilStopped`. Codes not
// listed, a failed name lookup among them, count as Network.
HttpFailure FailureOf(CURLcode code) {
    switch (code) {
    case CURLE_HTTP_RETURNED_ERROR: return HttpFailure::Status;
    case CURLE_OPERATION_TIMEDOUT: return HttpFailure::TimedOut;
    case CURLE_FILESIZE_EXCEEDED: return HttpFailure::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK: return HttpFailure::Cancelled;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_PEER_FAILED_VERIFICATION: return HttpFailure::Tls;
    default: return HttpFailure::Network;
    }
}

/// One request. No exception may pass through the library, so those of the callbacks wait here.
class Transfer {
public:
    Transfer(Sink& body, const HttpOptions& options) : body_(body), options_(options) {}

    HttpResponse Run(const std::string& url) {
        SetRequest(url);
        SetLimits();
        SetProxy();
        // Must follow `SetRequest`, whose `caFile` setting it takes back.
        if (options_.acceptServer)
            SetOwnServerCheck();
        CURLcode code = Perform();
        // Comes first, because libcurl's code would only say that a callback failed, not why.
        if (callbackError_)
            std::rethrow_exception(callbackError_);
        // When `Take` refuses data, libcurl reports a write error. The code is replaced, and its
        // text cleared so that the message fits the new code.
        if (received_ > options_.maxBytes) {
            code = CURLE_FILESIZE_EXCEEDED;
            errorText_ = {};
        }
        const HttpResponse response = Response();
        if (code != CURLE_OK)
            throw EHttpError(errorText_[0] ? errorText_.data() : curl_easy_strerror(code), FailureOf(code),
                             response.status);
        // `CURLOPT_FAILONERROR` already fails statuses from 400 up. This catches the rest, such as
        // a 300 without a new address: 300 / 100 is 3, not 2.
        if (response.status / 100 != 2 && response.status != kNotModified)
            throw EHttpError(Format(Tr("Unexpected HTTP status %d"), response.status), HttpFailure::Status,
                             response.status);
        return response;
    }

private:
    // `curl_easy_setopt` is variadic and converts nothing, so the argument must have the exact
    // type that the option expects: hence `1L` and the casts to `long`.
    template <typename Value>
    void Set(CURLoption option, Value value) {
        if (const CURLcode code = curl_easy_setopt(easy_.get(), option, value))
            throw EHttpError(curl_easy_strerror(code), HttpFailure::Network);
    }

    void SetRequest(const std::string& url) {
        Set(CURLOPT_URL, url.c_str());
        Set(CURLOPT_NOSIGNAL, 1L);
        // libcurl keeps this pointer and writes to it during the transfer.
        Set(CURLOPT_ERRORBUFFER, errorText_.data());
        Set(CURLOPT_PROTOCOLS_STR, "http,https");
        Set(CURLOPT_REDIR_PROTOCOLS_STR, SameText(url.substr(0, 6), "https:") ? "https" : "http,https");
        Set(CURLOPT_FOLLOWLOCATION, 1L);
        Set(CURLOPT_MAXREDIRS, kMaxRedirects);
        Set(CURLOPT_FAILONERROR, 1L);
        Set(CURLOPT_USERAGENT, options_.userAgent.c_str());
        for (const std::string& header : options_.headers)
            headers_.reset(curl_slist_append(headers_.release(), header.c_str()));
        Set(CURLOPT_HTTPHEADER, headers_.get());
        if (options_.postBody) {
            // With the size given, the body may hold zero bytes. libcurl does not copy it, so the
            // options must stay alive until the transfer ends.
            Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options_.postBody->size()));
            Set(CURLOPT_POSTFIELDS, options_.postBody->data());
        }
        if (!options_.caFile.empty()) {
            Set(CURLOPT_CAINFO, options_.caFile.c_str());
            // Otherwise issuers from the default directory would be accepted beside those in
            // `caFile`.
            Set(CURLOPT_CAPATH, nullptr);
        }
        Set(CURLOPT_WRITEFUNCTION, &Transfer::OnData);
        Set(CURLOPT_WRITEDATA, this);
    }

    void SetLimits() {
        Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
        Set(CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeout.count()));
        // Without it, a time-out or a stop still waits for a name server that does not answer.
        Set(CURLOPT_QUICK_EXIT, 1L);
        // Fewer than 1 byte a second for `idleTimeout` ends the transfer as timed out. This option
        // counts in seconds, the two above in milliseconds.
        Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        Set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.idleTimeout.count()));
        // This goes by the length that the server announces; `Take` counts what really arrives,
        // for answers that announce none.
        Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBytes));
    }

    void SetProxy() {
        const HttpProxy proxy = options_.proxy.value_or(HttpProxy());
        // An empty host, as without a proxy, makes libcurl connect directly and ignore the proxy
        // variables of the environment. The empty `CURLOPT_NOPROXY` likewise overrides the
        // environment's exceptions.
        Set(CURLOPT_PROXY, proxy.host.c_str());
        Set(CURLOPT_NOPROXY, "");
        Set(CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
        if (proxy.auth != ProxyAuth::None) {
            Set(CURLOPT_PROXYAUTH, AuthFlags(proxy.auth));
            Set(CURLOPT_PROXYUSERNAME, proxy.user.c_str());
            Set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
        }
    }

    void SetOwnServerCheck() {
        Set(CURLOPT_SSL_VERIFYHOST, 0L);
        // A resumed session skips the certificate check, so `acceptServer` would not be asked.
        Set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
        Set(CURLOPT_CAINFO, nullptr);
        Set(CURLOPT_CAPATH, nullptr);
        Set(CURLOPT_SSL_CTX_DATA, this);
        Set(
            CURLOPT_SSL_CTX_FUNCTION, +[](CURL*, void* context, void* self) {
                SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), &Transfer::OnServerCertificate, self);
                return CURLE_OK;
            });
    }

    // Returns 1 to accept the server and 0 to refuse it. An empty chain or an exception refuses it
    // too, which ends the handshake; `Run` then throws the exception on.
    static int OnServerCertificate(X509_STORE_CTX* context, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        try {
            CertificateList chain = openssl::ToList(X509_STORE_CTX_get0_untrusted(context));
            if (!chain.empty() && transfer.options_.acceptServer(transfer.CurrentHost(), chain))
                return 1;
        } catch (...) {
            transfer.callbackError_ = std::current_exception();
        }
        X509_STORE_CTX_set_error(context, X509_V_ERR_CERT_REJECTED);
        return 0;
    }

    /// After a redirect, that of the new address.
    std::string CurrentHost() const { return curl::HostOf(Info<char*>(CURLINFO_EFFECTIVE_URL)); }

    CURLcode Perform() { return curl::PerformUntilStopped(easy_.get(), options_.stop); }

    static std::size_t OnData(char* data, std::size_t, std::size_t size, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        try {
            return transfer.Take({data, size}) ? size : CURL_WRITEFUNC_ERROR;
        } catch (...) {
            transfer.callbackError_ = std::current_exception();
            return CURL_WRITEFUNC_ERROR;
        }
    }

    // Counts before it checks, so that `Run` can see the excess. With a limit of 100, blocks of 60
    // and 50 bytes make 110: the sink keeps the first 60 and gets nothing of the second block.
    bool Take(BytesView data) {
        received_ += std::ssize(data);
        if (received_ > options_.maxBytes)
            return false;
        body_.Write(data);
        if (options_.onProgress)
            options_.onProgress(received_,
                                std::max<curl_off_t>(Info<curl_off_t>(CURLINFO_CONTENT_LENGTH_DOWNLOAD_T), 0));
        return true;
    }

    template <typename Value>
    Value Info(CURLINFO what) const {
        // Stays zero or null if libcurl cannot answer.
        Value value{};
        curl_easy_getinfo(easy_.get(), what, &value);
        return value;
    }

    HttpResponse Response() const {
        const char* type = Info<char*>(CURLINFO_CONTENT_TYPE);
        return {static_cast<int>(Info<long>(CURLINFO_RESPONSE_CODE)), type ? type : ""};
    }

    Sink& body_;
    const HttpOptions& options_;
    std::int64_t received_ = 0;
    std::exception_ptr callbackError_;
    std::array<char, CURL_ERROR_SIZE> errorText_{};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers_{nullptr, curl_slist_free_all};
    // Declared last and so destroyed first, while the header list and the error buffer that it
    // points to still exist.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy_{curl_easy_init(), curl_easy_cleanup};
};

} // namespace

void PrepareCurl() {
    static std::once_flag once;
    // Threads that come during the first call wait until the setup is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResponse HttpDownload(const std::string& url, Sink& body, const HttpOptions& options) {
    PrepareCurl();
    return Transfer(body, options).Run(url);
}

Bytes HttpGet(const std::string& url, const HttpOptions& options) {
    // Holds the whole body in memory, up to `options.maxBytes`.
    MemoryStream body;
    HttpDownload(url, body, options);
    return body.Data();
}

} // namespace qx5
