#pragma once

#include "platform/net/http_download.h"
#include "platform/net/http_server.h"

namespace qx5 {

/// One POST of a body that may be large, for protocols that judge the answer themselves (AS2). HTTP/1.1, no
/// redirects, only http and https.
struct HttpPostRequest {
    std::string url;
    HttpFields headers;
    Stream* body = nullptr; ///< read from its position to its end
    Milliseconds connectTimeout = std::chrono::seconds(30);
    std::chrono::seconds stallTimeout{120}; ///< the longest time without a byte moving either way
    std::int64_t maxAnswerBytes = 16 * 1024 * 1024;
    /// The address to connect to in place of resolving the URL's host, which still goes into "Host" and the TLS
    /// server name.
    std::string connectAddress;
    /// Judges the server, as `HttpOptions::acceptServer` does. Without it, the library checks against the system's
    /// issuers.
    std::function<bool(const std::string& host, const CertificateList& chain)> acceptServer;
    std::optional<Certificate> clientCertificate; ///< with its key
    CertificateList clientChain;
    int minTlsVersion = 0; ///< OpenSSL's numbers; 0 for the library's choice
    int maxTlsVersion = 0;
    std::string cipherList;
    std::string tls13Suites;
    bool securityLevel0 = false;
    std::stop_token stop;
    /// The connection is up, and the answer's head arrived.
    std::function<void(const std::string& tlsVersion, const std::string& cipher)> onConnected;
    std::function<void(std::int64_t sent, std::int64_t total)> onSent;
};

struct HttpPostResult {
    int status = 0;
    std::string headerText; ///< the answer's head, status line included
    Bytes body;
    HttpFields headers;

    std::string Field(std::string_view name) const;
};

/// Throws `EHttpError` when no answer came; any status is an answer.
HttpPostResult HttpPost(const HttpPostRequest& request);

/// The host that `url` names; empty where it names none.
std::string HostOfUrl(const std::string& url);

} // namespace qx5
