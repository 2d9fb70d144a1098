/*
 * Splits a partner address at its last colon, and gives the whole text with the default port when
 * no port from 1 to 65535 follows.
 */
#include "oftp/line/partner_address.h"

#include <charconv>
#include <string_view>

namespace qx5 {

std::pair<std::string, int> SplitPartnerAddress(const std::string& address, int defaultPort) {
    const auto colon = address.rfind(':');
    if (colon == std::string::npos)
        return {address, defaultPort};
    const std::string_view text = std::string_view(address).substr(colon + 1);
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The digits must reach the end of the text: "host:33x" and "host:70000" stay whole, while
    // "host:3306" gives "host" and 3306.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || port <= 0 || port > 65535)
        return {address, defaultPort};
    return {address.substr(0, colon), port};
}

} // namespace qx5
