#include "platform/case_blind_search.h"

#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {
namespace {

/// The capital of each byte, as `AnsiUpperCase` has it.
const std::array<unsigned char, 256>& Capitals() {
    static const std::array<unsigned char, 256> capitals = [] {
        std::array<unsigned char, 256> table{};
        for (std::size_t byte = 0; byte < table.size(); ++byte)
            table[byte] = static_cast<unsigned char>(AnsiUpperCase(AnsiString(1, static_cast<char>(byte))).front());
        return table;
    }();
    return capitals;
}

} // namespace

CaseBlindSearch::CaseBlindSearch(AnsiView wanted) : wanted_(wanted.size(), '\0') {
    const auto& capitals = Capitals();
    for (std::size_t i = 0; i < wanted.size(); ++i)
        wanted_[i] = static_cast<char>(capitals[static_cast<unsigned char>(wanted[i])]);
    // How far the window may move on, by its last byte. A move shorter than possible is always safe, which lets a
    // byte hold it for texts of any length.
    const std::size_t longest = std::clamp<std::size_t>(wanted_.size(), 1, 255);
    shift_.fill(static_cast<std::uint8_t>(longest));
    for (std::size_t i = 0; i + 1 < wanted_.size(); ++i)
        shift_[static_cast<unsigned char>(wanted_[i])] =
            static_cast<std::uint8_t>(std::min(wanted_.size() - 1 - i, longest));
}

std::size_t CaseBlindSearch::In(AnsiView text) const {
    const std::size_t size = wanted_.size();
    if (size == 0)
        return 0;
    const auto& capitals = Capitals();
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const auto* wanted = reinterpret_cast<const unsigned char*>(wanted_.data());
    for (std::size_t at = 0; at + size <= text.size();) {
        const unsigned char last = capitals[data[at + size - 1]];
        if (last == wanted[size - 1]) {
            std::size_t same = 0;
            while (same + 1 < size && capitals[data[at + same]] == wanted[same])
                ++same;
            if (same + 1 == size)
                return at;
        }
        at += shift_[last];
    }
    return AnsiView::npos;
}

} // namespace qx5
