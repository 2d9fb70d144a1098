/*
 * Works on raw bytes in views, beneath the templates that serve both string types. Most parsers
 * share TakeWhile, which cuts a run off the front of the view it is given, so each call continues
 * where the last one stopped. Split and Lines return views into the caller's text, which must
 * outlive them; the functions that build new text return strings.
 */
#include "foundation/text.h"

#include "foundation/table_code_page.h"

#include <numeric>

namespace qx5 {
namespace {

// Built on the first call and then shared; the language guarantees that this happens once even
// with several threads.
const TableCodePage& CodePage850() {
    constexpr std::uint8_t kLanguageDriver = 0x02;
    static const TableCodePage page(kLanguageDriver);
    return page;
}

// Compared as unsigned, because where char is signed the bytes from 0x80 on are negative and
// letters such as umlauts would count as blanks.
bool IsSpace(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

/// Takes the characters that `belongs` accepts from the front of `text`.
template <typename Predicate>
std::string_view TakeWhile(std::string_view& text, Predicate belongs) {
    const std::string_view run(text.begin(), std::ranges::find_if_not(text, belongs));
    text.remove_prefix(run.size());
    return run;
}

// Expects a quote at the front, which the first step of the loop drops. A quote right after the
// closing one means a doubled quote: one is added and the loop drops the other, so "a""b" in
// quotes gives a"b. Without a closing quote the rest of the text is the item.
std::string TakeQuoted(std::string_view& text) {
    std::string item;
    for (;;) {
        text.remove_prefix(1);
        item += TakeWhile(text, [](char c) { return c != '"'; });
        text.remove_prefix(text.empty() ? 0 : 1);
        if (!text.starts_with('"'))
            return item;
        item += '"';
    }
}

// Never converts to a number, so runs of any length compare without overflow. With the leading
// zeros gone the longer run is greater, and equal lengths compare as text: 007 against 10 becomes
// 7 against 10, which gives -1.
int CompareNumbers(std::string_view a, std::string_view b) {
    TakeWhile(a, [](char c) { return c == '0'; });
    TakeWhile(b, [](char c) { return c == '0'; });
    const auto order = std::pair(a.size(), a) <=> std::pair(b.size(), b);
    return (order > 0) - (order < 0);
}

} // namespace

namespace raw_text {

std::string_view TrimLeft(std::string_view text) {
    TakeWhile(text, IsSpace);
    return text;
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Counts characters by their encoded size, not bytes, so a cut never splits one. For "abcde" and a
// length of 3, `faLeft` skips 3 characters and keeps "abc", while `faRight` skips 2 and keeps
// "cde".
std::string Fit(std::string_view text, int length, char fill, TFitAlign align, Encoding encoding) {
    if (length <= 0)
        return std::string(text);
    const auto wanted = static_cast<std::size_t>(length);
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += CharSize(text, i, encoding))
        ++count;
    const bool left = align == TFitAlign::faLeft;
    if (count <= wanted)
        return std::string(text).insert(left ? text.size() : 0, wanted - count, fill);
    std::size_t cut = 0;
    for (std::size_t skip = left ? wanted : count - wanted; skip > 0; --skip)
        cut += CharSize(text, cut, encoding);
    return std::string(left ? text.substr(0, cut) : text.substr(cut));
}

// An empty `from` changes nothing, as Split then returns the text whole. Inserted text is not
// searched again.
std::string Replace(std::string_view text, std::string_view from, std::string_view to) {
    return JoinStrings(Split(text, from), to);
}

std::vector<std::string_view> Split(std::string_view text, std::string_view delimiter) {
    std::vector<std::string_view> pieces;
    if (text.empty())
        return pieces;
    for (std::size_t found; !delimiter.empty() && (found = text.find(delimiter)) != text.npos;) {
        pieces.push_back(text.substr(0, found));
        text.remove_prefix(found + delimiter.size());
    }
    // What follows the last delimiter is a piece even when empty: "a," gives "a" and "".
    pieces.push_back(text);
    return pieces;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        lines.push_back(TakeWhile(text, [](char c) { return c != '\r' && c != '\n'; }));
        // CR LF goes as one end, or it would add an empty line.
        text.remove_prefix(text.starts_with("\r\n") ? 2 : text.empty() ? 0 : 1);
    }
    return lines;
}

std::vector<std::string> ParseDelimited(std::string_view text, char delimiter, bool strict) {
    // The delimiter is never a gap, so a blank or tab can serve as one. When not strict, "a, b c"
    // gives three items.
    const auto isGap = [&](char c) { return !strict && c != delimiter && IsSpace(c); };
    std::vector<std::string> items;
    TakeWhile(text, isGap);
    while (!text.empty()) {
        if (text.starts_with('"'))
            items.push_back(TakeQuoted(text));
        else
            items.emplace_back(TakeWhile(text, [&](char c) { return c != delimiter && !isGap(c); }));
        TakeWhile(text, isGap);
        if (text.starts_with(delimiter)) {
            text.remove_prefix(1);
            // A delimiter at the very end still announces an item, which the loop would miss
            // because no text is left.
            if (text.empty())
                items.emplace_back();
            TakeWhile(text, isGap);
        }
    }
    return items;
}

// Quotes just what ParseDelimited would otherwise split or misread, so the item comes back
// unchanged.
std::string QuoteDelimited(std::string_view item, char delimiter, bool strict) {
    if (std::ranges::none_of(item, [&](char c) { return c == delimiter || c == '"' || (!strict && IsSpace(c)); }))
        return std::string(item);
    return '"' + Replace(item, "\"", "\"\"") + '"';
}

// Compares run by run: "file9" and "file10" tie on "file", then 9 is less than 10. A result of 0
// does not mean equal bytes, since "a01" and "a1" tie as well.
int LogicalCompare(std::string_view a, std::string_view b, Encoding encoding) {
    const auto isOther = [](char c) { return !IsDigit(c); };
    while (!a.empty() && !b.empty()) {
        if (IsDigit(a.front()) != IsDigit(b.front()))
            return CompareCaseBlind(a, b, encoding);
        const int order = IsDigit(a.front()) ? CompareNumbers(TakeWhile(a, IsDigit), TakeWhile(b, IsDigit))
                                             : CompareCaseBlind(TakeWhile(a, isOther), TakeWhile(b, isOther), encoding);
        if (order != 0)
            return order;
    }
    return !a.empty() - !b.empty();
}

int Levenshtein(std::string_view a, std::string_view b) {
    std::vector<int> row(b.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (const char c : a) {
        // One row is enough: `row[j]` still holds the distance for the previous prefix of `a`
        // until it is replaced, and `diagonal` keeps the old value to its left. From "ab" to "b"
        // the last entry goes 1, 1, 1.
        int diagonal = row[0]++;
        for (std::size_t j = 1; j < row.size(); ++j)
            diagonal = std::exchange(row[j], std::min({row[j] + 1, row[j - 1] + 1, diagonal + (c != b[j - 1])}));
    }
    return row.back();
}

std::string ShowControls(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 on pass unchanged, so letters outside ASCII stay readable.
        if (byte >= ' ' && byte != 0x7F) {
            shown += c;
            continue;
        }
        switch (c) {
        case '\r': shown += "\\r"; break;
        case '\n': shown += "\\n"; break;
        case '\t': shown += "\\t"; break;
        default: {
            constexpr char kHex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
        }
    }
    return shown;
}

} // namespace raw_text

bool IsValidIPAddress(std::string_view text) {
    const auto numbers = raw_text::Split(text, ".");
    // Comparing with "255" as text is right only because both have three digits; shorter numbers
    // cannot exceed 99.
    return numbers.size() == 4 && std::ranges::all_of(numbers, [](std::string_view number) {
               return !number.empty() && std::ranges::all_of(number, IsDigit) &&
                      (number.size() < 3 || (number.size() == 3 && number <= "255"));
           });
}

std::string Ansi2OEM(AnsiView text) {
    return CodePage850().Encode(text);
}

} // namespace qx5
