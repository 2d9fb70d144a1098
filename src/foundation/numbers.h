#pragma once

#include "platform/format_settings.h"
#include "platform/text_match.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx5 {

/// Text of either encoding, for a function that reads only digits and ASCII signs from it.
class AsciiView : public std::string_view {
public:
    template <AnyText T>
    AsciiView(const T& text) : std::string_view(raw_text::Of(text)) {}
};

/// Whether the text is one or more of the digits 0 to 9, and nothing else.
bool IsValidIntStr(AsciiView text);

/// A whole number: leading blanks, a sign, and decimal digits or hexadecimal ones after "$" or "0x".
/// Hexadecimal digits may fill all bits, so "$FFFFFFFF" is the 32-bit -1.
std::optional<int> TryStrToInt(AsciiView text);
std::optional<std::int64_t> TryStrToInt64(AsciiView text);
/// These throw `EConvertError`.
int StrToInt(AsciiView text);
std::int64_t StrToInt64(AsciiView text);

inline int StrToIntDef(AsciiView text, int fallback) {
    return TryStrToInt(text).value_or(fallback);
}

inline std::int64_t StrToInt64Def(AsciiView text, std::int64_t fallback) {
    return TryStrToInt64(text).value_or(fallback);
}

/// Decimal digits, for tables, ini files and the wire.
AnsiString IntToAnsi(std::int64_t value);

/// A decimal number with an optional exponent and no grouping; blanks around it do not count.
std::optional<double> TryStrToFloat(AsciiView text, const FormatSettings& formats = Formats());
double StrToFloat(AsciiView text, const FormatSettings& formats = Formats());
/// Up to 15 significant digits, without grouping; very large and small numbers as "1E20" and "1E-7".
std::string FloatToStr(double value, const FormatSettings& formats = Formats());
/// Exactly `decimals` decimals, halves rounded away from zero; the second also groups thousands.
std::string FloatToFixed(double value, int decimals, const FormatSettings& formats = Formats());
std::string FloatToGrouped(double value, int decimals, const FormatSettings& formats = Formats());

/// Fills the "#" of `pattern` from the right with the value's digits and then with zeros; digits that find no place
/// are dropped. An empty pattern gives the plain number.
std::string IntToStrFmt(std::string_view pattern, std::int64_t value);
/// The same, but none when digits find no place.
std::optional<std::string> IntToStrFmt2(std::string_view pattern, std::int64_t value);

/// "512 Bytes", "2 KB", "1.50 MB".
std::string FileSizeToString(std::int64_t bytes);

} // namespace qx5
