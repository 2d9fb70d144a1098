/*
 * Turns the text of a certificate name into typed attributes and back, and answers lookups and
 * comparisons on them. Parse finds the end of an attribute by testing whether a type follows the
 * comma, then stores the attribute through Add. Add and Get run the type through the same alias
 * table, so types can be compared exactly afterwards.
 */
#include "platform/pki/distinguished_name.h"

#include <algorithm>
#include <utility>

namespace qx5 {
namespace {

constexpr std::string_view kTypeCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.";
constexpr std::size_t npos = std::string_view::npos;

// Upper-cases ASCII letters independently of the locale, then maps aliases: "s" becomes "S" and
// then "ST". A type outside the table comes back in upper case.
std::string CanonicalType(std::string_view type) {
    static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
        {"EMAILADDRESS", "E"}, {"EMAIL", "E"}, {"1.2.840.113549.1.9.1", "E"},
        {"S", "ST"},           {"SP", "ST"},   {"2.5.4.5", "SERIALNUMBER"}};
    std::string upper(type);
    for (char& c : upper)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    for (const auto& [alias, canonical] : kAliases)
        if (upper == alias)
            return std::string(canonical);
    return upper;
}

std::string_view WithoutBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == npos ? std::string_view() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool BeginsWithType(std::string_view text) {
    const std::string_view type = WithoutBlanks(text.substr(0, text.find('=')));
    // The character test also turns down text with a comma before the "=": " Sons,C=DE" yields
    // "Sons,C", which is no type, so the comma before it belongs to the value.
    return text.find('=') != npos && !type.empty() && type.find_first_not_of(kTypeCharacters) == npos;
}

/// Values are not quoted, so a comma separates only where a type follows: "O=Miller, Sons,C=DE" has two attributes.
std::size_t FindSeparator(std::string_view text) {
    std::size_t comma = text.find(',');
    while (comma != npos && !BeginsWithType(text.substr(comma + 1)))
        comma = text.find(',', comma + 1);
    return comma;
}

} // namespace

DistinguishedName DistinguishedName::Parse(std::string_view text) {
    DistinguishedName name;
    if (!BeginsWithType(text)) {
        if (!WithoutBlanks(text).empty())
            name.Add("CN", std::string(WithoutBlanks(text)));
        return name;
    }
    for (;;) {
        const std::size_t end = FindSeparator(text);
        const std::string_view attribute = text.substr(0, end);
        const std::size_t equals = attribute.find('=');
        // The first "=" splits, so "CN=a=b" has the value "a=b". There is one in each round,
        // because the text begins with a type on entry and after each separator.
        name.Add(WithoutBlanks(attribute.substr(0, equals)), std::string(WithoutBlanks(attribute.substr(equals + 1))));
        if (end == npos)
            return name;
        text.remove_prefix(end + 1);
    }
}

void DistinguishedName::Add(std::string_view type, std::string value) {
    attributes_.push_back({CanonicalType(type), std::move(value)});
}

std::string DistinguishedName::Get(std::string_view type) const {
    const auto found = std::ranges::find(attributes_, CanonicalType(type), &Attribute::type);
    return found == attributes_.end() ? std::string() : found->value;
}

std::string DistinguishedName::DisplayName() const {
    // A common name that consists of blanks counts as missing.
    const std::string commonName(WithoutBlanks(CommonName()));
    return commonName.empty() ? std::string(WithoutBlanks(Organization())) : commonName;
}

bool DistinguishedName::Contains(const DistinguishedName& other) const {
    // Order and repetition do not matter, and blanks around a value are ignored, but upper and
    // lower case in values differ.
    return std::ranges::all_of(other.attributes_, [this](const Attribute& wanted) {
        const std::string_view value = WithoutBlanks(wanted.value);
        return value.empty() || std::ranges::any_of(attributes_, [&](const Attribute& own) {
                   return own.type == wanted.type && WithoutBlanks(own.value) == value;
               });
    });
}

std::string DistinguishedName::ToString() const {
    std::string text;
    for (const auto& [type, value] : attributes_)
        if (!value.empty())
            text.append(text.empty() ? "" : ",").append(type).append("=").append(value);
    return text;
}

} // namespace qx5
