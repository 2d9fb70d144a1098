/*
 * Looks up and sets header fields in a plain list, where the first match counts, and splits Cookie
 * headers into pairs.
 */
#include "web/web_request.h"

#include "platform/text_match.h"

#include "foundation/text.h"

namespace qx5 {
namespace {} // namespace

std::string WebRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (SameText(key, name))
            return value;
    }
    // A missing header and an empty one look the same to the caller.
    return {};
}

void WebResponse::SetHeader(std::string name, std::string value) {
    for (auto& [key, old] : fields) {
        if (SameText(key, name)) {
            // The field keeps its place and the spelling of its name.
            old = std::move(value);
            return;
        }
    }
    fields.emplace_back(std::move(name), std::move(value));
}

std::vector<std::pair<std::string, std::string>> ParseCookies(const HttpFields& headers) {
    std::vector<std::pair<std::string, std::string>> cookies;
    for (const auto& [name, value] : headers) {
        if (!SameText(name, "Cookie"))
            continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            const std::size_t end = rest.find(';');
            const std::string_view part = raw_text::Trim(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            // The first "=" splits, so "t=ab==" keeps "ab==" as its value. Parts without a name or
            // without "=" are skipped, and repeated names are all kept in order.
            const std::size_t equals = part.find('=');
            if (equals == std::string_view::npos || equals == 0)
                continue;
            std::string_view cookieValue = raw_text::Trim(part.substr(equals + 1));
            // The size test keeps a lone quote from counting as both ends.
            if (cookieValue.size() >= 2 && cookieValue.front() == '"' && cookieValue.back() == '"')
                cookieValue = cookieValue.substr(1, cookieValue.size() - 2);
            cookies.emplace_back(std::string(raw_text::Trim(part.substr(0, equals))), std::string(cookieValue));
        }
    }
    return cookies;
}

} // namespace qx5
