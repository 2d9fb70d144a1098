#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace qx5 {

/// Makes Windows-1252 text a type of its own, so that a missed conversion does not compile.
struct AnsiTraits : std::char_traits<char> {};

/// Windows-1252 text, one byte a character: tables, ini files, wire fields, EDI data and script strings.
/// A literal converts as it stands and so must be ASCII; any other goes through `ToAnsi`.
using AnsiString = std::basic_string<char, AnsiTraits>;
using AnsiView = std::basic_string_view<char, AnsiTraits>;

/// Converts UTF-8. A character that Windows-1252 lacks becomes "?"; a byte that is no valid UTF-8 is taken as it is.
AnsiString ToAnsi(std::string_view utf8);

/// Converts to UTF-8. `ToAnsi` gives back the same bytes, for all 256 values.
std::string ToUtf8(AnsiView text);

/// Bytes that are known to be Windows-1252, unconverted.
inline AnsiView AsAnsi(std::string_view bytes) {
    return {bytes.data(), bytes.size()};
}

/// The bytes of the text, unconverted, as they go to a file or a peer.
inline std::string_view AsBytes(AnsiView text) {
    return {text.data(), text.size()};
}

/// Writes the text as UTF-8.
std::ostream& operator<<(std::ostream& out, AnsiView text);
std::ostream& operator<<(std::ostream& out, const AnsiString& text);

} // namespace qx5

extern template class std::basic_string<char, qx5::AnsiTraits>;

template <>
struct std::hash<qx5::AnsiView> {
    std::size_t operator()(qx5::AnsiView text) const noexcept { return hash<string_view>{}(qx5::AsBytes(text)); }
};

template <>
struct std::hash<qx5::AnsiString> : std::hash<qx5::AnsiView> {};
