/*
 * Changes case, compares and matches wildcards directly on the bytes of UTF-8 or Windows-1252
 * text. One table of capitals serves both encodings and both directions, and covers only letters
 * whose two forms have the same length, so a change of case never changes the size of a text.
 * Comparison and file masks build on that by raising both sides to capitals.
 */
#include "platform/text_match.h"

#include <algorithm>

namespace qx5::raw_text {
namespace {

/// A run of capitals and the distance to their small letters. In UTF-8 the two differ in their last byte only.
struct Letters {
    unsigned char lead; ///< the byte before; 0 in Windows-1252
    unsigned char first;
    unsigned char last;
    int distance;
};

// The gaps at 0xD7 and, after 0xC3, at 0x97 leave out the multiplication sign, which has no small
// form.
constexpr Letters kLetters[] = {
    {0, 0xC0, 0xD6, 32},    {0, 0xD8, 0xDE, 32},    {0, 0x8A, 0x8A, 16},   {0, 0x8C, 0x8C, 16},   {0, 0x8E, 0x8E, 16},
    {0xC3, 0x80, 0x96, 32}, {0xC3, 0x98, 0x9E, 32}, {0xC5, 0xA0, 0xA0, 1}, {0xC5, 0x92, 0x92, 1}, {0xC5, 0xBD, 0xBD, 1},
};

enum class Case { Upper, Lower };

int ByteIn(Case wanted, std::string_view text, std::size_t position, Encoding encoding) {
    const int byte = static_cast<unsigned char>(text[position]);
    const auto change = [&](int first, int last, int distance) {
        // Tests the capital in both directions: for Upper, 0xE4 - 32 = 0xC4 lies in 0xC0 to 0xD6
        // and is the answer; for Lower, 0xC4 is in the range itself and becomes 0xE4. A byte
        // outside the range comes back as it was.
        const int capital = wanted == Case::Upper ? byte - distance : byte;
        return capital < first || capital > last ? byte : wanted == Case::Upper ? capital : capital + distance;
    };
    if (byte < 0x80)
        return change('A', 'Z', 32);
    // 1 stands in no row, so a UTF-8 byte above 0x7F at the very start stays unchanged.
    const int lead = encoding == Encoding::Ansi ? 0 : position > 0 ? static_cast<unsigned char>(text[position - 1]) : 1;
    for (const Letters& letters : kLetters) {
        if (const int changed = change(letters.first, letters.last, letters.distance);
            letters.lead == lead && changed != byte)
            return changed;
    }
    return byte;
}

std::string TextIn(Case wanted, std::string_view text, Encoding encoding) {
    std::string result(text);
    for (std::size_t i = 0; i < text.size(); ++i)
        result[i] = static_cast<char>(ByteIn(wanted, text, i, encoding));
    return result;
}

} // namespace

// At least 1 even on malformed UTF-8, so a loop that steps by it moves on.
std::size_t CharSize(std::string_view text, std::size_t position, Encoding encoding) {
    std::size_t end = position + 1;
    while (encoding == Encoding::Utf8 && end < text.size() && (text[end] & 0xC0) == 0x80)
        ++end;
    return end - position;
}

std::string Upper(std::string_view text, Encoding encoding) {
    return TextIn(Case::Upper, text, encoding);
}

std::string Lower(std::string_view text, Encoding encoding) {
    return TextIn(Case::Lower, text, encoding);
}

// Orders by the byte values of the capitals, not by an alphabet: "_" (95) comes after "b", which
// counts as "B" (66). Where one text begins the other, the shorter comes first.
int CompareCaseBlind(std::string_view a, std::string_view b, Encoding encoding) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i])
            continue;
        if (const int difference = ByteIn(Case::Upper, a, i, encoding) - ByteIn(Case::Upper, b, i, encoding))
            return difference < 0 ? -1 : 1;
    }
    return (a.size() > b.size()) - (a.size() < b.size());
}

// For "abbc" and "a*bc" the star first takes nothing; "b" fits, then "c" meets the second "b". The
// star then takes one character more, and "bc" fits the rest.
bool Like(std::string_view text, std::string_view pattern, Encoding encoding) {
    // Only the last "*" ever needs to take more, which keeps hostile patterns cheap.
    std::size_t afterStar = std::string_view::npos;
    std::size_t starEnd = 0;
    std::size_t p = 0;
    for (std::size_t t = 0; t < text.size();) {
        if (p < pattern.size() && pattern[p] == '*') {
            afterStar = ++p;
            starEnd = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            // "?" takes a whole character, which may be several bytes; other characters are
            // compared byte by byte.
            t += pattern[p++] == '?' ? CharSize(text, t, encoding) : 1;
        } else if (afterStar != std::string_view::npos) {
            p = afterStar;
            t = starEnd += CharSize(text, starEnd, encoding);
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern may only be stars, which match nothing.
    return pattern.find_first_not_of('*', p) == std::string_view::npos;
}

bool MatchesMask(std::string_view name, std::string_view mask, Encoding encoding) {
    // As a plain pattern "*.*" would demand a dot and refuse "README".
    if (mask == "*.*" || mask == "*")
        return true;
    if (mask == "*.")
        return name.find('.') == std::string_view::npos;
    return Like(Upper(name, encoding), Upper(mask, encoding), encoding);
}

} // namespace qx5::raw_text
