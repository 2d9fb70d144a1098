#pragma once

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/path.h"
#include "platform/pki/certificate.h"
#include "platform/stream.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qx5 {

enum class HttpFailure { Status, Resolve, Network, Tls, TimedOut, TooLarge, Cancelled };

class EHttpError : public Exception {
public:
    EHttpError(const std::string& text, HttpFailure failure, int status = 0)
        : Exception(text), failure_(failure), status_(status) {}

    HttpFailure Failure() const { return failure_; }
    /// The server's status code; 0 when it gave none.
    int Status() const { return status_; }

private:
    HttpFailure failure_;
    int status_;
};

enum class ProxyAuth { None, Basic, Digest, Ntlm };

struct HttpProxy {
    std::string host;
    int port = 3128;
    ProxyAuth auth = ProxyAuth::None;
    std::string user;
    std::string password;
};

struct HttpOptions {
    std::string userAgent;
    std::optional<HttpProxy> proxy; ///< none: direct, whatever the environment says
    Milliseconds connectTimeout = std::chrono::seconds(30);
    std::chrono::seconds idleTimeout{60};
    Milliseconds totalTimeout = std::chrono::minutes(30);
    std::int64_t maxBytes = 64 * 1024 * 1024;
    std::vector<std::string> headers; ///< "Name: value"
    std::optional<Bytes> postBody;    ///< makes the request a POST
    Path caFile;                      ///< trusted instead of the system's issuers
    /// Judges a server in place of the library, by its name and the certificates that it sent, its own first.
    std::function<bool(const std::string& host, const CertificateList& chain)> acceptServer;
    std::stop_token stop;
    /// The bytes received, and those announced or 0.
    std::function<void(std::int64_t, std::int64_t)> onProgress;
};

struct HttpResponse {
    int status = 0;
    std::string contentType;
};

/// Fetches an http or https URL into `body`. It checks the server's certificate and follows up to five redirects,
/// but none from https to http. Anything other than a complete answer of status 2xx or 304 throws `EHttpError`.
HttpResponse HttpDownload(const std::string& url, Sink& body, const HttpOptions& options = {});

/// The same, for a small body.
Bytes HttpGet(const std::string& url, const HttpOptions& options = {});

/// Sets libcurl up, once; for every wrapper that uses it.
void PrepareCurl();

} // namespace qx5
