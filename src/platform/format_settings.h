#pragma once

#include <string_view>

namespace qx5 {

/// How numbers and dates are shown and typed. The date and time formats are pictures for `DateTimeToStrFmt`.
struct FormatSettings {
    char decimalSeparator;
    char thousandSeparator;
    char dateSeparator;
    char timeSeparator;
    std::string_view shortDateFormat;
    std::string_view longTimeFormat;
};

/// Also the number format of files and peers, whatever the language.
inline constexpr FormatSettings kEnglishFormats{'.', ',', '/', ':', "MM/DD/YYYY", "hh:mm:ss"};
inline constexpr FormatSettings kGermanFormats{',', '.', '.', ':', "DD.MM.YYYY", "hh:mm:ss"};

/// The formats of a language code such as "de" or "de_AT"; English for an unknown one.
const FormatSettings& FormatsOfLanguage(std::string_view language);

/// The formats of the operator's language: English until `SetFormatLanguage` is called.
const FormatSettings& Formats();
void SetFormatLanguage(std::string_view language);

} // namespace qx5
