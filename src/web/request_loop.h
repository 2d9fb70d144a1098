#pragma once

#include "web/dispatcher.h"
#include "web/upload_space.h"

namespace qx5 {

/// What one connection of the web server needs.
struct RequestLoopContext {
    HttpSessionList& httpSessions;
    TServerSessionController& sessions;
    TWebDispatcher& dispatcher;
    Path tempRoot;
    UploadSpace& uploads; ///< what an upload may store; a body is counted as it arrives, before it is stored
    bool useHttps = false;
};

/// Serves one request on the connection and closes it: the head and its checks, method overrides, the body (an upload
/// streamed into the session's folder within its limits, any other body of at most `kMaxFormBody`), the session, the
/// dispatch and the answer. Protocol errors are answered with 400, 411, 413 or 417. A login of the request waits for
/// its turn in `loginRoom`, when one is given.
void ServeWebConnection(HttpServerConnection& connection, RequestLoopContext& context,
                        const LoginRoom* loginRoom = nullptr);

inline constexpr std::int64_t kMaxFormBody = 1024 * 1024;

/// The document of a request target: the URL-decoded path, also of an absolute URI.
std::string RequestDocument(std::string_view uri);

} // namespace qx5
