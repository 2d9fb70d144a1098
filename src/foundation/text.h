#pragma once

#include "platform/text_match.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Helpers for `std::string` and `AnsiString` alike. Comparing without case and masks are in platform/text_match.h.

namespace qx5 {

enum class TFitAlign { faLeft, faRight };

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr char UpCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char LoCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

namespace raw_text {

std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);
inline std::string_view Trim(std::string_view text) {
    return TrimRight(TrimLeft(text));
}
std::string Fit(std::string_view text, int length, char fill, TFitAlign align, Encoding encoding);
std::string Replace(std::string_view text, std::string_view from, std::string_view to);
std::vector<std::string_view> Split(std::string_view text, std::string_view delimiter);
std::vector<std::string_view> Lines(std::string_view text);
std::vector<std::string> ParseDelimited(std::string_view text, char delimiter, bool strict);
std::string QuoteDelimited(std::string_view item, char delimiter, bool strict);
int LogicalCompare(std::string_view a, std::string_view b, Encoding encoding);
int Levenshtein(std::string_view a, std::string_view b);
std::string ShowControls(std::string_view text);

template <AnyText T, typename Pieces>
std::vector<StringFor<T>> ListAs(const Pieces& pieces) {
    std::vector<StringFor<T>> list;
    list.reserve(pieces.size());
    for (const auto& piece : pieces)
        list.push_back(As<T>(piece));
    return list;
}

} // namespace raw_text

/// Control characters written out ("\\r", "\\n", "\\t", else "\\x1B"), so that a text quoting data from outside
/// stays on one line wherever it is shown or logged; a backslash stays as it is.
template <AnyText T>
StringFor<T> ShowControls(const T& text) {
    return raw_text::As<T>(raw_text::ShowControls(raw_text::Of(text)));
}

/// Without the blanks and control characters at its ends.
template <AnyText T>
StringFor<T> Trim(const T& text) {
    return raw_text::As<T>(raw_text::TrimLeft(raw_text::TrimRight(raw_text::Of(text))));
}

template <AnyText T>
StringFor<T> TrimLeft(const T& text) {
    return raw_text::As<T>(raw_text::TrimLeft(raw_text::Of(text)));
}

template <AnyText T>
StringFor<T> TrimRight(const T& text) {
    return raw_text::As<T>(raw_text::TrimRight(raw_text::Of(text)));
}

template <AnyText T>
bool IsBlank(const T& text) {
    return raw_text::TrimLeft(raw_text::Of(text)).empty();
}

/// Change the letters A to Z only; see `AnsiUpperCase` for umlauts.
template <AnyText T>
StringFor<T> UpperCase(const T& text) {
    StringFor<T> result(text);
    std::ranges::transform(result, result.begin(), UpCase);
    return result;
}

template <AnyText T>
StringFor<T> LowerCase(const T& text) {
    StringFor<T> result(text);
    std::ranges::transform(result, result.begin(), LoCase);
    return result;
}

/// These three ignore case.
template <AnyText T>
bool StartsWithText(const T& text, ViewFor<T> prefix) {
    return SameText(ViewFor<T>(text).substr(0, prefix.size()), prefix);
}

template <AnyText T>
bool EndsWithText(const T& text, ViewFor<T> suffix) {
    const ViewFor<T> view = text;
    return view.size() >= suffix.size() && SameText(view.substr(view.size() - suffix.size()), suffix);
}

template <AnyText T>
bool ContainsText(const T& text, ViewFor<T> part) {
    return AnsiUpperCase(text).find(AnsiUpperCase(part)) != std::string::npos;
}

template <AnyText T>
StringFor<T> ReplaceAll(const T& text, ViewFor<T> from, ViewFor<T> to) {
    return raw_text::As<T>(raw_text::Replace(raw_text::Of(text), raw_text::Of(from), raw_text::Of(to)));
}

/// What follows the last `delimiter`; the whole text when there is none.
template <AnyText T>
StringFor<T> Tail(const T& text, ViewFor<T> delimiter) {
    const ViewFor<T> view = text;
    const std::size_t found = delimiter.empty() ? view.npos : view.rfind(delimiter);
    return StringFor<T>(found == view.npos ? view : view.substr(found + delimiter.size()));
}

/// Exactly `length` characters: `faLeft` fills and cuts on the right, `faRight` on the left.
/// A length of 0 or less changes nothing.
template <AnyText T>
StringFor<T> FitString(const T& text, int length, char fill = ' ', TFitAlign align = TFitAlign::faLeft) {
    return raw_text::As<T>(raw_text::Fit(raw_text::Of(text), length, fill, align, kEncodingOf<T>));
}

/// The pieces between the delimiters, empty ones included. An empty text has none.
template <AnyText T>
std::vector<StringFor<T>> SplitStrings(const T& text, ViewFor<T> delimiter) {
    return raw_text::ListAs<T>(raw_text::Split(raw_text::Of(text), raw_text::Of(delimiter)));
}

template <AnyText T>
std::vector<StringFor<T>> SplitStrings(const T& text, char delimiter) {
    return SplitStrings(text, ViewFor<T>(&delimiter, 1));
}

template <std::ranges::range List, AnyText T = std::ranges::range_value_t<List>>
StringFor<T> JoinStrings(const List& parts, ViewFor<T> separator) {
    StringFor<T> text;
    bool first = true;
    for (const auto& part : parts)
        text.append(std::exchange(first, false) ? ViewFor<T>() : separator).append(part);
    return text;
}

/// The lines of a text, ended by CR LF, LF or CR. The last needs no end.
template <AnyText T>
std::vector<StringFor<T>> SplitLines(const T& text) {
    return raw_text::ListAs<T>(raw_text::Lines(raw_text::Of(text)));
}

/// Each line followed by CR LF.
template <std::ranges::range List, AnyText T = std::ranges::range_value_t<List>>
StringFor<T> JoinLines(const List& lines) {
    StringFor<T> text;
    for (const auto& line : lines)
        text.append(line).append("\r\n");
    return text;
}

/// How a list stands in one text. Items that need it are in double quotes, with inner quotes doubled.
struct CommaTextStyle {
    char delimiter = ',';
    bool strict = false; ///< when false, blanks and control characters separate unquoted items too
};

template <AnyText T>
std::vector<StringFor<T>> ParseCommaText(const T& text, CommaTextStyle style = {}) {
    return raw_text::ListAs<T>(raw_text::ParseDelimited(raw_text::Of(text), style.delimiter, style.strict));
}

template <std::ranges::range List, AnyText T = std::ranges::range_value_t<List>>
StringFor<T> ToCommaText(const List& items, CommaTextStyle style = {}) {
    std::vector<std::string> quoted;
    for (const auto& item : items)
        quoted.push_back(raw_text::QuoteDelimited(raw_text::Of(item), style.delimiter, style.strict));
    const bool oneEmptyItem = quoted.size() == 1 && quoted.front().empty();
    return raw_text::As<T>(oneEmptyItem ? "\"\"" : JoinStrings(quoted, {&style.delimiter, 1}));
}

/// Escapes "&", "<" and ">", and nothing else: not enough for an attribute value.
template <AnyText T>
StringFor<T> HTMLEncode(const T& text) {
    return ReplaceAll(ReplaceAll(ReplaceAll(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

/// Only the printable ASCII characters, tabs and line ends.
template <AnyText T>
StringFor<T> StrippedOfNonAscii(const T& text) {
    StringFor<T> result(text);
    std::erase_if(result, [](char c) { return (c < ' ' || c > '~') && c != '\t' && c != '\r' && c != '\n'; });
    return result;
}

/// -1, 0 or 1 in natural order: runs of digits by their value, the rest without regard to case.
template <AnyText T>
int StringLogicalCompare(const T& a, ViewFor<T> b) {
    return raw_text::LogicalCompare(raw_text::Of(a), raw_text::Of(b), kEncodingOf<T>);
}

/// The fewest insertions, deletions and replacements of a byte that turn one text into the other.
template <AnyText T>
int LevenshteinDistance(const T& a, ViewFor<T> b) {
    return raw_text::Levenshtein(raw_text::Of(a), raw_text::Of(b));
}

/// Whether the text is a dotted IPv4 address.
bool IsValidIPAddress(std::string_view text);

/// The text in code page 850, for programs of the DOS age; what that lacks becomes "?".
std::string Ansi2OEM(AnsiView text);

} // namespace qx5
