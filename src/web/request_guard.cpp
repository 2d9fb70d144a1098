/*
 * Makes and compares session tokens, and takes apart the addresses that a request carries. The
 * query parsing works on views: each round cuts one pair off the front, at "&" or ";", until
 * nothing is left. Names are compared with SameText, and values stay percent-encoded.
 */
#include "web/request_guard.h"

#include "platform/crypto.h"
#include "platform/text_match.h"

namespace qx5 {

std::string NewRequestToken() {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string token;
    while (token.size() < 32)
        token += kAlphabet[RandomBelow(kAlphabet.size())];
    return token;
}

bool TokenMatches(std::string_view sent, std::string_view expected) {
    // Without the first test, an empty sent token would equal an empty expected one.
    return !expected.empty() && sent.size() == expected.size() && SecretsEqual(sent, expected);
}

bool OriginAllowed(std::string_view origin, std::string_view host) {
    return origin.empty() || SameText(origin, host);
}

// The first pair with the name wins; one without "=" is passed over, so "a&a=1" gives "1" for "a".
std::string QueryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t end = query.find_first_of("&;");
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && SameText(pair.substr(0, equals), name))
            return std::string(pair.substr(equals + 1));
    }
    return {};
}

std::optional<PageAddress> RefererPage(std::string_view referer, std::string_view host) {
    if (referer.size() <= host.size() || !SameText(referer.substr(0, host.size()), host) || referer[host.size()] != '/')
        return std::nullopt;
    const std::string_view rest = referer.substr(host.size(), referer.find('#') - host.size());
    const std::size_t question = rest.find('?');
    PageAddress page{std::string(rest.substr(0, question)), {}};
    std::string_view query = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
    while (!query.empty()) {
        const std::size_t end = query.find_first_of("&;");
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        const std::string_view name = pair.substr(0, pair.find('='));
        if (pair.empty() || SameText(name, kTokenParameter) || SameText(name, "action"))
            continue;
        page.query += (page.query.empty() ? "" : "&") + std::string(pair);
    }
    return page;
}

} // namespace qx5
