/*
 * Keeps the current formats as an atomic pointer to one of two constants.
 */
#include "platform/format_settings.h"

#include "platform/text_match.h"

#include <atomic>

namespace qx5 {
namespace {

constinit std::atomic<const FormatSettings*> current = &kEnglishFormats;

} // namespace

const FormatSettings& FormatsOfLanguage(std::string_view language) {
    // Only the first two letters count: "de_AT" gives German, "fr" English.
    return SameText(language.substr(0, 2), "de") ? kGermanFormats : kEnglishFormats;
}

const FormatSettings& Formats() {
    return *current;
}

void SetFormatLanguage(std::string_view language) {
    current = &FormatsOfLanguage(language);
}

} // namespace qx5
