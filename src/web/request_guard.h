#pragma once

#include <optional>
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

/// A page of this server, as a browser asks for it.
struct PageAddress {
    std::string path;  ///< as it stands in the address, percent-encoded
    std::string query; ///< without the token and the action that a form's address may carry
};
/// The page of this server that a request's "Referer" header names (RFC 9110, 10.1.3), `host` being "http://" or
/// "https://" and the "Host" header: the page that sent the request, to be shown again. None for another site's.
std::optional<PageAddress> RefererPage(std::string_view referer, std::string_view host);

} // namespace qx5
