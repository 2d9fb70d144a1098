#pragma once

#include "foundation/login_throttle.h"
#include "platform/net/http_server.h"
#include "web/request_response.h"

#include <optional>

namespace qx5 {

/// A request as the request loop has read it, for the dispatcher.
struct WebRequest {
    std::string method;   ///< upper-cased, after a method override
    std::string version;  ///< "HTTP/1.1"
    std::string uri;      ///< the path before "?", as sent
    std::string document; ///< the URL-decoded path
    std::string query;    ///< the text after "?"
    HttpFields headers;
    /// The body as parameters: a form's fields joined by "&", or lines "name=value" of what an upload stored.
    std::string formParams;
    std::string remoteIp;
    /// Where a login of the request waits for its turn: among its listener's callers who have not logged in, whose
    /// place the request gave up when it came. The listener outlives its requests.
    const LoginRoom* loginRoom = nullptr;
    std::vector<std::pair<std::string, std::string>> cookies;
    std::optional<std::pair<std::string, std::string>> basicAuth; ///< user and password
    std::string sessionId;
    /// Set when the body could not be taken: the request shows this error instead.
    std::optional<EODHTTPException> bodyError;
    /// Set when an upload came from a page of an earlier login: nothing of it is kept, and the page is shown afresh.
    bool stalePage = false;

    std::string Header(std::string_view name) const;
    std::string Host() const { return Header("Host"); }
};

/// What the dispatcher answers.
struct WebResponse {
    int status = 200;
    HttpFields fields;
    std::string contentType;
    std::string body;
    ActionResult stream;  ///< instead of `body`
    std::string location; ///< a redirect
    bool closeSession = false;
    std::string renewedSessionId; ///< the session's new id after a login, for the cookie
    std::string authRealm;        ///< asks for basic authentication

    void SetHeader(std::string name, std::string value);
};

/// The "name=value" pairs of "Cookie" headers.
std::vector<std::pair<std::string, std::string>> ParseCookies(const HttpFields& headers);

} // namespace qx5
