#pragma once

#include <string>
#include <string_view>

namespace qx5 {

/// The parameter, and the session parameter, that carry a session's token for the requests that change something.
/// A page of this server puts it into each of its forms; a page of another site cannot know it.
inline constexpr std::string_view kTokenParameter = "token";

/// A session's token: 32 characters from the cryptographic generator.
std::string NewRequestToken();
/// Whether `sent` is the session's token, compared in constant time. An empty token never matches.
bool TokenMatches(std::string_view sent, std::string_view expected);
/// Whether a request's "Origin" header (RFC 6454, 7) lets it in: none sent, or the scheme and host of the server as
/// the request addressed it (`host`, "http://" or "https://" and the "Host" header).
bool OriginAllowed(std::string_view origin, std::string_view host);
/// The value of a parameter of a query, as it stands; empty when there is none.
std::string QueryValue(std::string_view query, std::string_view name);

} // namespace qx5
