#include "foundation/numbers.h"

#include "foundation/text.h"
#include "platform/error.h"
#include "platform/format.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace qx5 {
namespace {

bool TakePrefix(std::string_view& text, std::string_view prefix) {
    const bool found = StartsWithText(text, prefix);
    text.remove_prefix(found ? prefix.size() : 0);
    return found;
}

/// Takes a sign from the front, and tells whether it was a minus.
bool TakeSign(std::string_view& text) {
    return !TakePrefix(text, "+") && TakePrefix(text, "-");
}

template <typename Integer>
std::optional<Integer> ParseInteger(std::string_view text) {
    using Unsigned = std::make_unsigned_t<Integer>;
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    const bool negative = TakeSign(text);
    const bool hexadecimal = TakePrefix(text, "$") || TakePrefix(text, "0x");
    Unsigned magnitude = 0;
    const auto [end, error] = std::from_chars(text.begin(), text.end(), magnitude, hexadecimal ? 16 : 10);
    const Unsigned largest = static_cast<Unsigned>(std::numeric_limits<Integer>::max()) + negative;
    if (error != std::errc() || end != text.end() || (!hexadecimal && magnitude > largest))
        return std::nullopt;
    return static_cast<Integer>(negative ? 0 - magnitude : magnitude);
}

template <typename Number>
Number Required(std::optional<Number> number, const char* complaint, std::string_view text) {
    if (!number)
        throw EConvertError(Format(Tr(complaint), ToAnsi(text)));
    return *number;
}

constexpr const char* kNoInteger = TrNoop("'%s' is not a valid integer value");

/// The digits of `value` * 10^`decimals`. Rounding starts from 15 significant digits, so that 1.005 gives 1.01.
std::string ScaledDigits(double value, int decimals) {
    const std::string scientific = Format("%.14e", std::abs(value));
    std::string digits = scientific.substr(0, 1) + scientific.substr(2, 14);
    const int kept = std::stoi(scientific.substr(17)) + 1 + decimals;
    if (kept >= std::ssize(digits))
        return digits.append(static_cast<std::size_t>(kept) - digits.size(), '0');
    if (kept < 0)
        return "0";
    const auto cut = static_cast<std::size_t>(kept);
    return std::to_string(std::stoll("0" + digits.substr(0, cut)) + (digits[cut] >= '5'));
}

std::string Fixed(double value, int decimals, const FormatSettings& formats, bool grouped) {
    if (!std::isfinite(value))
        return FloatToStr(value, formats);
    const auto places = static_cast<std::size_t>(std::clamp(decimals, 0, 100));
    std::string text = ScaledDigits(value, static_cast<int>(places));
    const bool negative = value < 0 && text.find_first_not_of('0') != std::string::npos;
    if (text.size() <= places)
        text.insert(0, places + 1 - text.size(), '0');
    std::size_t position = text.size() - places;
    if (places > 0)
        text.insert(position, 1, formats.decimalSeparator);
    while (grouped && position > 3)
        text.insert(position -= 3, 1, formats.thousandSeparator);
    return negative ? '-' + text : text;
}

} // namespace

bool IsValidIntStr(AsciiView text) {
    return !text.empty() && std::ranges::all_of(text, IsDigit);
}

std::optional<int> TryStrToInt(AsciiView text) {
    return ParseInteger<int>(text);
}

std::optional<std::int64_t> TryStrToInt64(AsciiView text) {
    return ParseInteger<std::int64_t>(text);
}

int StrToInt(AsciiView text) {
    return Required(TryStrToInt(text), kNoInteger, text);
}

std::int64_t StrToInt64(AsciiView text) {
    return Required(TryStrToInt64(text), kNoInteger, text);
}

AnsiString IntToAnsi(std::int64_t value) {
    return AnsiString(AsAnsi(std::to_string(value)));
}

std::optional<double> TryStrToFloat(AsciiView text, const FormatSettings& formats) {
    std::string_view rest = raw_text::TrimLeft(raw_text::TrimRight(text));
    const bool negative = TakeSign(rest);
    if (rest.empty() || !(IsDigit(rest.front()) || rest.front() == formats.decimalSeparator))
        return std::nullopt;
    if (formats.decimalSeparator != '.' && rest.find('.') != rest.npos)
        return std::nullopt;
    std::string number(rest);
    std::ranges::replace(number, formats.decimalSeparator, '.');
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return negative ? -value : value;
}

double StrToFloat(AsciiView text, const FormatSettings& formats) {
    return Required(TryStrToFloat(text, formats), TrNoop("'%s' is not a valid floating point value"), text);
}

std::string FloatToStr(double value, const FormatSettings& formats) {
    // Fifteen significant digits as printf's "%.15G" gives them, written without going through a format string.
    std::array<char, 64> room{};
    const auto written =
        std::to_chars(room.data(), room.data() + room.size(), value == 0 ? 0.0 : value, std::chars_format::general, 15);
    std::string text(room.data(), written.ptr);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (const std::size_t e = text.find('E'); e != std::string::npos)
        text = text.substr(0, e + 1) + std::to_string(std::stoi(text.substr(e + 1)));
    std::ranges::replace(text, '.', formats.decimalSeparator);
    return text;
}

std::string FloatToFixed(double value, int decimals, const FormatSettings& formats) {
    return Fixed(value, decimals, formats, false);
}

std::string FloatToGrouped(double value, int decimals, const FormatSettings& formats) {
    return Fixed(value, decimals, formats, true);
}

std::string IntToStrFmt(std::string_view pattern, std::int64_t value) {
    const std::string digits = std::to_string(value);
    std::string text(pattern);
    auto digit = digits.rbegin();
    for (auto place = text.rbegin(); place != text.rend(); ++place) {
        if (*place == '#')
            *place = digit == digits.rend() ? '0' : *digit++;
    }
    return pattern.empty() ? digits : text;
}

std::optional<std::string> IntToStrFmt2(std::string_view pattern, std::int64_t value) {
    if (!pattern.empty() && std::ssize(std::to_string(value)) > std::ranges::count(pattern, '#'))
        return std::nullopt;
    return IntToStrFmt(pattern, value);
}

std::string FileSizeToString(std::int64_t bytes) {
    constexpr const char* units[] = {"Bytes", "KB", "MB", "GB", "TB", "PB"};
    auto amount = static_cast<double>(bytes);
    std::size_t unit = 0;
    for (; amount >= 1024 && unit + 1 < std::size(units); ++unit)
        amount /= 1024;
    return (amount == std::floor(amount) ? FloatToFixed(amount, 0) : FloatToGrouped(amount, 2)) + " " + units[unit];
}

} // namespace qx5
