/*
 * Finds English language names in a table of two-letter codes, and month names in an array indexed
 * from 0. Month names can also be translated, language names cannot.
 */
#include "common/product/display_names.h"

#include "platform/format.h"
#include "platform/text_match.h"

namespace qx5 {
namespace {

constexpr std::pair<const char*, const char*> kLanguages[] = {
    {"ar", "Arabic"},     {"bg", "Bulgarian"},  {"ca", "Catalan"},   {"cs", "Czech"},    {"da", "Danish"},
    {"de", "German"},     {"el", "Greek"},      {"en", "English"},   {"es", "Spanish"},  {"et", "Estonian"},
    {"fi", "Finnish"},    {"fr", "French"},     {"he", "Hebrew"},    {"hi", "Hindi"},    {"hr", "Croatian"},
    {"hu", "Hungarian"},  {"id", "Indonesian"}, {"it", "Italian"},   {"ja", "Japanese"}, {"ko", "Korean"},
    {"lt", "Lithuanian"}, {"lv", "Latvian"},    {"nb", "Norwegian"}, {"nl", "Dutch"},    {"no", "Norwegian"},
    {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},  {"sk", "Slovak"},
    {"sl", "Slovenian"},  {"sr", "Serbian"},    {"sv", "Swedish"},   {"th", "Thai"},     {"tr", "Turkish"},
    {"uk", "Ukrainian"},  {"vi", "Vietnamese"}, {"zh", "Chinese"},
};

// The names stay English here, because GetMonthName_EN returns them as they are; GetMonthName
// translates them at the time of the call.
constexpr const char* kMonths[] = {
    TrNoop("January"),   TrNoop("February"), TrNoop("March"),    TrNoop("April"),
    TrNoop("May"),       TrNoop("June"),     TrNoop("July"),     TrNoop("August"),
    TrNoop("September"), TrNoop("October"),  TrNoop("November"), TrNoop("December"),
};

} // namespace

std::string GetLanguageName(std::string_view code) {
    for (const auto& [known, name] : kLanguages)
        if (SameText(code.substr(0, code.find_first_of("_-")), known))
            return name;
    return std::string(code);
}

std::string GetMonthName(int month) {
    return TrCommon(GetMonthName_EN(month).c_str());
}

std::string GetMonthName_EN(int month) {
    // The range is tested before the index is used: 12 reads kMonths[11], while 0 and 13 give an
    // empty name.
    return month >= 1 && month <= 12 ? kMonths[month - 1] : "";
}

} // namespace qx5
