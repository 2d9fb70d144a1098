#pragma once

#include "platform/path.h"
#include "web/web_request.h"

namespace qx5 {

/// Serves a file of the web root: a path that leads outside it, or to no file, is 404. A browser whose copy is as
/// new as the file (within 2 seconds) gets 304 without a body.
void ServeStaticFile(const Path& wwwRoot, std::string_view requestPath, const WebRequest& request,
                     WebResponse& response);

/// The MIME type of a file name's extension; "application/octet-stream" for one not known.
std::string MimeTypeOf(std::string_view fileName);

/// RFC 7231, 7.1.1.1: "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(SystemTime time);
std::optional<SystemTime> ParseHttpDate(std::string_view text);

} // namespace qx5
