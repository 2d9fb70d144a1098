/*
 * Converts between Windows-1252 and UTF-8 in both directions through one table for the bytes 0x80
 * to 0x9F. The other bytes equal their code points and need no lookup. ToAnsi decodes one sequence
 * at a time and falls back to the single byte where decoding fails; the stream operators write
 * through ToUtf8.
 */
#include "platform/ansi_string.h"

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>

template class std::basic_string<char, qx5::AnsiTraits>;

namespace qx5 {
namespace {

/// The characters of bytes 0x80 to 0x9F. The five that Windows-1252 leaves open stand for themselves.
constexpr std::array<char32_t, 32> kHighRow = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct Decoded {
    char32_t code;
    std::size_t length;
};

/// The multi-byte character at the start of `text`, if there is a valid one (RFC 3629).
std::optional<Decoded> DecodeSequence(std::string_view text) {
    // The smallest code that needs a sequence of the length used as index. A smaller one is an
    // overlong form: E0 80 80 decodes to 0, below 0x800, and is refused.
    constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // C0 and C1 could start nothing but overlong forms, and leads above F4 lie beyond U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4 || text.size() < length)
        return std::nullopt;
    char32_t code = lead & (0x7F >> length);
    for (const char follower : text.substr(1, length - 1)) {
        if ((follower & 0xC0) != 0x80)
            return std::nullopt;
        // E2 82 AC runs through 0x2, 0x82 and 0x20AC, the euro sign.
        code = code << 6 | (follower & 0x3F);
    }
    if (code < kSmallest[length])
        return std::nullopt;
    return Decoded{code, length};
}

char AnsiByte(char32_t code) {
    if (code >= 0xA0 && code <= 0xFF)
        return static_cast<char>(code);
    const auto found = std::find(kHighRow.begin(), kHighRow.end(), code);
    return found == kHighRow.end() ? '?' : static_cast<char>(0x80 + (found - kHighRow.begin()));
}

} // namespace

AnsiString ToAnsi(std::string_view utf8) {
    AnsiString result;
    result.reserve(utf8.size());
    while (!utf8.empty()) {
        const auto sequence = (utf8[0] & 0x80) ? DecodeSequence(utf8) : std::nullopt;
        // A byte E9 before an ASCII letter fails to decode, so it is copied and the walk goes on
        // at the letter.
        result += sequence ? AnsiByte(sequence->code) : utf8[0];
        utf8.remove_prefix(sequence ? sequence->length : 1);
    }
    return result;
}

std::string ToUtf8(AnsiView text) {
    std::string result;
    result.reserve(text.size());
    for (const unsigned char byte : text) {
        if (byte < 0x80) {
            result += static_cast<char>(byte);
            continue;
        }
        const char32_t code = byte < 0xA0 ? kHighRow[byte - 0x80] : byte;
        // No code in the table exceeds 0xFFFF, so three bytes are the most.
        if (code < 0x800) {
            result += static_cast<char>(0xC0 | code >> 6);
        } else {
            result += static_cast<char>(0xE0 | code >> 12);
            result += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        }
        result += static_cast<char>(0x80 | (code & 0x3F));
    }
    return result;
}

std::ostream& operator<<(std::ostream& out, AnsiView text) {
    return out << ToUtf8(text);
}

std::ostream& operator<<(std::ostream& out, const AnsiString& text) {
    return out << ToUtf8(text);
}

} // namespace qx5
