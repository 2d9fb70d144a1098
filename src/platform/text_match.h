#pragma once

#include "platform/ansi_string.h"

#include <concepts>
#include <string>
#include <string_view>

namespace qx5 {

/// Text helpers take UTF-8 or Windows-1252 and answer in kind. Their first argument decides; a literal is UTF-8.
template <typename T>
concept AnyText = std::convertible_to<const T&, std::string_view> || std::convertible_to<const T&, AnsiView>;

enum class Encoding { Utf8, Ansi };

template <AnyText T>
inline constexpr Encoding kEncodingOf =
    std::convertible_to<const T&, std::string_view> ? Encoding::Utf8 : Encoding::Ansi;
template <AnyText T>
using StringFor = std::conditional_t<kEncodingOf<T> == Encoding::Utf8, std::string, AnsiString>;
template <AnyText T>
using ViewFor = std::conditional_t<kEncodingOf<T> == Encoding::Utf8, std::string_view, AnsiView>;

/// The work behind the text templates, done once on the bytes of either encoding.
namespace raw_text {

template <AnyText T>
std::string_view Of(const T& text) {
    const ViewFor<T> view = text;
    return {view.data(), view.size()};
}

template <AnyText T>
StringFor<T> As(std::string_view bytes) {
    return {bytes.data(), bytes.size()};
}

/// The number of bytes of the character at `position`.
std::size_t CharSize(std::string_view text, std::size_t position, Encoding encoding);
std::string Upper(std::string_view text, Encoding encoding);
std::string Lower(std::string_view text, Encoding encoding);
int CompareCaseBlind(std::string_view a, std::string_view b, Encoding encoding);
bool Like(std::string_view text, std::string_view pattern, Encoding encoding);
bool MatchesMask(std::string_view name, std::string_view mask, Encoding encoding);

} // namespace raw_text

/// Change the case of the letters of Windows-1252, umlauts included.
template <AnyText T>
StringFor<T> AnsiUpperCase(const T& text) {
    return raw_text::As<T>(raw_text::Upper(raw_text::Of(text), kEncodingOf<T>));
}

template <AnyText T>
StringFor<T> AnsiLowerCase(const T& text) {
    return raw_text::As<T>(raw_text::Lower(raw_text::Of(text), kEncodingOf<T>));
}

/// -1, 0 or 1, without regard to case, umlauts included.
template <AnyText T>
int CompareText(const T& a, ViewFor<T> b) {
    return raw_text::CompareCaseBlind(raw_text::Of(a), raw_text::Of(b), kEncodingOf<T>);
}

template <AnyText T>
bool SameText(const T& a, ViewFor<T> b) {
    return raw_text::Of(a).size() == b.size() && CompareText(a, b) == 0;
}

/// Orders the keys of a map without regard to case.
struct CaseBlindLess {
    using is_transparent = void;

    template <AnyText A, AnyText B>
    bool operator()(const A& a, const B& b) const {
        using Decisive = std::conditional_t<kEncodingOf<A> == Encoding::Ansi, A, B>;
        return CompareText(ViewFor<Decisive>(a), b) < 0;
    }
};

/// Whether the whole text matches: "*" is any run of characters, "?" any one. Case counts.
template <AnyText T>
bool Like(const T& text, ViewFor<T> pattern) {
    return raw_text::Like(raw_text::Of(text), raw_text::Of(pattern), kEncodingOf<T>);
}

/// `Like` for file names: case does not count, "*.*" matches every name, and "*." those without a dot.
template <AnyText T>
bool MatchesMask(const T& name, ViewFor<T> mask) {
    return raw_text::MatchesMask(raw_text::Of(name), raw_text::Of(mask), kEncodingOf<T>);
}

} // namespace qx5
