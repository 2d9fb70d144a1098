#include "script/number_text.h"

#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "script/error.h"
#include "script/variant.h"

#include <cmath>

namespace qx5::script {
namespace {

constexpr int kMaxDigits = 15;
constexpr int kMaxDecimals = 18;

/// A number as `mantissa` times ten to the `exponent`.
struct Scientific {
    double mantissa;
    int exponent;
};

/// Rounded to `digits` significant digits; the mantissa has one digit before the point.
Scientific Normalised(double number, int digits) {
    const std::string text = Format(Format("%%.%de", std::clamp(digits, 1, kMaxDigits) - 1), number);
    const std::size_t e = text.find('e');
    return {StrToFloat(text.substr(0, e), kEnglishFormats), StrToInt(text.substr(e + 1))};
}

std::string ZeroPadded(std::string digits, std::size_t width) {
    return digits.insert(0, width - std::min(width, digits.size()), '0');
}

std::string ExponentText(int exponent, std::size_t digits, bool plus) {
    return (exponent < 0 ? "-" : plus ? "+" : "") + ZeroPadded(std::to_string(std::abs(exponent)), digits);
}

std::string GeneralText(double number, int precision) {
    const Scientific rounded = Normalised(number, precision);
    if (rounded.exponent >= precision || rounded.exponent < -5)
        return FloatToStr(rounded.mantissa) + "E" + std::to_string(rounded.exponent);
    return FloatToStr(rounded.mantissa * std::pow(10.0, rounded.exponent));
}

/// One section of a `FormatFloat` picture.
struct Picture {
    struct Piece {
        char character;
        bool literal;
    };
    std::vector<Piece> pieces; ///< literal text, "#" for any digit, "." and "E"
    int wholeDigits = 0;
    int minWholeDigits = 0;
    int decimals = 0;
    int minDecimals = 0;
    bool grouped = false;
    bool hasPoint = false;
    std::string exponent; ///< "E+", "e-" and the like
    std::size_t exponentDigits = 0;

    void AddDigit(bool forced) {
        pieces.push_back({'#', false});
        if (hasPoint) {
            ++decimals;
            minDecimals = forced ? decimals : minDecimals;
        } else {
            ++wholeDigits;
            minWholeDigits += forced || minWholeDigits > 0;
        }
    }
};

std::vector<Picture> ParsePictures(std::string_view text) {
    std::vector<Picture> sections(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        Picture& picture = sections.back();
        const char c = text[i];
        if (c == '\'' || c == '"') {
            for (++i; i < text.size() && text[i] != c; ++i)
                picture.pieces.push_back({text[i], true});
        } else if (c == ';') {
            sections.emplace_back();
        } else if (c == '0' || c == '#') {
            picture.AddDigit(c == '0');
        } else if (c == ',') {
            picture.grouped = true;
        } else if (c == '.') {
            if (!std::exchange(picture.hasPoint, true))
                picture.pieces.push_back({c, false});
        } else if (UpCase(c) == 'E' && i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) {
            picture.exponent = text.substr(i++, 2);
            for (; i + 1 < text.size() && text[i + 1] == '0'; ++i)
                ++picture.exponentDigits;
            picture.pieces.push_back({'E', false});
        } else {
            picture.pieces.push_back({c, true});
        }
    }
    return sections;
}

/// The digits that a picture shows of a number that is not negative.
struct Digits {
    std::string whole;
    std::string fraction;
    int exponent = 0;
};

Digits DigitsFor(const Picture& picture, double number) {
    Digits digits;
    if (!picture.exponent.empty() && number != 0) {
        const Scientific scientific = Normalised(number, picture.wholeDigits + picture.decimals);
        const int shift = std::min(picture.wholeDigits, kMaxDigits) - 1;
        digits.exponent = scientific.exponent - shift;
        number = scientific.mantissa * std::pow(10.0, shift);
    }
    const std::string text = FloatToFixed(number, std::min(picture.decimals, kMaxDecimals), kEnglishFormats);
    const std::size_t point = std::min(text.find('.'), text.size());
    digits.whole = ZeroPadded(text.starts_with('0') ? "" : text.substr(0, point),
                              static_cast<std::size_t>(picture.minWholeDigits));
    digits.fraction = text.substr(std::min(point + 1, text.size()));
    while (std::ssize(digits.fraction) > picture.minDecimals && digits.fraction.ends_with('0'))
        digits.fraction.pop_back();
    return digits;
}

std::string Fill(const Picture& picture, const Digits& digits) {
    std::string text;
    std::size_t wholeLeft = digits.whole.size();
    // Writes whole digits until `keep` are left; the first place of the picture takes all that have none.
    const auto writeWhole = [&](std::size_t keep) {
        for (; wholeLeft > keep; --wholeLeft) {
            text += digits.whole[digits.whole.size() - wholeLeft];
            if (picture.grouped && wholeLeft > 1 && wholeLeft % 3 == 1)
                text += Formats().thousandSeparator;
        }
    };
    auto placesLeft = static_cast<std::size_t>(picture.wholeDigits);
    std::size_t decimal = 0;
    for (const auto& [character, literal] : picture.pieces) {
        if (literal) {
            text += character;
        } else if (character == 'E') {
            text +=
                picture.exponent[0] + ExponentText(digits.exponent, picture.exponentDigits, picture.exponent[1] == '+');
        } else if (character == '.') {
            writeWhole(0);
            text.append(digits.fraction.empty() ? 0 : 1, Formats().decimalSeparator);
        } else if (placesLeft > 0) {
            writeWhole(--placesLeft);
        } else if (decimal < digits.fraction.size()) {
            text += digits.fraction[decimal++];
        }
    }
    return text;
}

/// Reads the specifiers of a `Format` pattern and takes their arguments.
class Formatter {
public:
    Formatter(AnsiView pattern, std::span<const Value> arguments)
        : pattern_(pattern), rest_(pattern), arguments_(arguments) {}

    AnsiString Run() {
        AnsiString text;
        while (!rest_.empty()) {
            if (!Accept('%') || rest_.starts_with('%'))
                text += Take();
            else
                text += Specifier();
            CheckedLength(std::ssize(text));
        }
        return text;
    }

private:
    [[noreturn]] void Fail() const {
        throw EConvertError(Format("Format '%s' invalid or incompatible with argument", pattern_));
    }

    char Take() {
        if (rest_.empty())
            Fail();
        return std::exchange(rest_, rest_.substr(1)).front();
    }

    bool Accept(char c) { return rest_.starts_with(c) && Take(); }

    const Value& NextArgument() {
        if (next_ >= arguments_.size())
            Fail();
        return arguments_[next_++];
    }

    std::optional<std::size_t> Number() {
        if (Accept('*'))
            return CheckedLength(VariantToInt(NextArgument()));
        std::optional<std::size_t> number;
        while (!rest_.empty() && IsDigit(rest_.front()))
            number = CheckedLength(static_cast<std::int64_t>(number.value_or(0)) * 10 + (Take() - '0'));
        return number;
    }

    AnsiString Specifier() {
        bool left = Accept('-');
        std::optional<std::size_t> width = Number();
        if (Accept(':')) {
            next_ = width.value_or(0);
            left = Accept('-');
            width = Number();
        }
        const std::optional<std::size_t> precision = Accept('.') ? std::optional(Number().value_or(0)) : std::nullopt;
        const char letter = LoCase(Take());
        AnsiString text = Converted(letter, NextArgument(), precision);
        return text.insert(left ? text.size() : 0, std::max(width.value_or(0), text.size()) - text.size(), ' ');
    }

    AnsiString Converted(char letter, const Value& value, std::optional<std::size_t> precision) const {
        const auto real = [&](TFloatFormat format, int significant, int digits) {
            return FloatToStrF(VariantToReal(value), format, significant, digits);
        };
        const int places = static_cast<int>(precision.value_or(letter == 'e' || letter == 'g' ? kMaxDigits : 2));
        switch (letter) {
        case 's': return VariantToString(value).substr(0, precision.value_or(AnsiString::npos));
        case 'd':
        case 'u':
        case 'x': return ToAnsi(IntegerText(letter, VariantToInt(value), precision.value_or(0)));
        case 'e': return real(TFloatFormat::ffExponent, places, 3);
        case 'f': return real(TFloatFormat::ffFixed, kMaxDigits, places);
        case 'g': return real(TFloatFormat::ffGeneral, places, 0);
        case 'n':
        case 'm': return real(TFloatFormat::ffNumber, kMaxDigits, places);
        default: Fail();
        }
    }

    static std::string IntegerText(char letter, std::int64_t number, std::size_t digits) {
        if (letter == 'd')
            return (number < 0 ? "-" : "") + ZeroPadded(std::to_string(number).substr(number < 0), digits);
        const std::uint64_t bits =
            number < 0 && number >= INT32_MIN ? static_cast<std::uint32_t>(number) : static_cast<std::uint64_t>(number);
        return ZeroPadded(Format(letter == 'x' ? "%X" : "%u", bits), digits);
    }

    AnsiView pattern_;
    AnsiView rest_;
    std::span<const Value> arguments_;
    std::size_t next_ = 0;
};

} // namespace

std::optional<double> ParseReal(AnsiView text) {
    return TryStrToFloat(text, text.find(',') == AnsiView::npos ? kEnglishFormats : kGermanFormats);
}

AnsiString RealText(double number) {
    return ToAnsi(FloatToStr(number, kEnglishFormats));
}

AnsiString FloatToStrF(double number, TFloatFormat format, int precision, int digits) {
    if (!std::isfinite(number))
        return RealText(number);
    precision = std::clamp(precision, 1, kMaxDigits);
    digits = std::clamp(digits, 0, kMaxDecimals);
    switch (format) {
    case TFloatFormat::ffGeneral: return ToAnsi(GeneralText(number, precision));
    case TFloatFormat::ffFixed: return ToAnsi(FloatToFixed(number, digits));
    case TFloatFormat::ffExponent: {
        const Scientific rounded = Normalised(number, precision);
        return ToAnsi(FloatToFixed(rounded.mantissa, precision - 1) + "E" +
                      ExponentText(rounded.exponent, static_cast<std::size_t>(std::min(digits, 4)), true));
    }
    default: return ToAnsi(FloatToGrouped(number, digits));
    }
}

AnsiString FormatFloat(AnsiView picture, double number) {
    const std::vector<Picture> sections = ParsePictures(AsBytes(picture));
    const std::size_t wanted = number == 0 ? 2 : number < 0 ? 1 : 0;
    const bool hasOwn = wanted < sections.size() && !sections[wanted].pieces.empty();
    const Picture& section = sections[hasOwn ? wanted : 0];
    if (section.pieces.empty() || !std::isfinite(number))
        return ToAnsi(FloatToStr(number));

    const Digits digits = DigitsFor(section, std::abs(number));
    const bool minus =
        number < 0 && !hasOwn && (digits.whole + digits.fraction).find_first_not_of('0') != std::string::npos;
    return AnsiString(AsAnsi((minus ? "-" : "") + Fill(section, digits)));
}

AnsiString FormatVariants(AnsiView pattern, std::span<const Value> arguments) {
    return Formatter(pattern, arguments).Run();
}

} // namespace qx5::script
