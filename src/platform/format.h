#pragma once

#include "platform/ansi_string.h"
#include "platform/path.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace qx5 {

/// One argument of `Format`. It refers to the caller's text and so lives only for the call.
class FormatArg {
public:
    using Value = std::variant<std::string_view, AnsiView, char, std::int64_t, std::uint64_t, double>;

    FormatArg(const char* text) : value_(std::string_view(text)) {}
    FormatArg(std::string_view text) : value_(text) {}
    FormatArg(const std::string& text) : value_(std::string_view(text)) {}
    FormatArg(AnsiView text) : value_(text) {}
    FormatArg(const AnsiString& text) : value_(AnsiView(text)) {}
    FormatArg(const Path& path) : value_(std::string_view(path.native())) {}
    FormatArg(char character) : value_(character) {}
    FormatArg(double number) : value_(number) {}
    FormatArg(std::signed_integral auto number) : value_(static_cast<std::int64_t>(number)) {}
    FormatArg(std::unsigned_integral auto number) : value_(static_cast<std::uint64_t>(number)) {}
    template <typename Enum, typename = std::enable_if_t<std::is_enum_v<Enum>>>
    FormatArg(Enum value) : value_(static_cast<std::int64_t>(value)) {}

    const Value& Get() const { return value_; }

private:
    Value value_;
};

std::string FormatList(std::string_view pattern, std::initializer_list<FormatArg> args);

/// Fills a printf pattern and gives UTF-8; Windows-1252 arguments are converted. It never throws: when the pattern
/// does not fit (a faulty translation, say), the result is the pattern followed by the arguments.
template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
    return FormatList(pattern, {FormatArg(args)...});
}

/// `Format`, converted to Windows-1252.
template <typename... Args>
AnsiString FormatAnsi(std::string_view pattern, const Args&... args) {
    return ToAnsi(Format(pattern, args...));
}

/// The text in the operator's language, from the catalogue "qx5", "common" or "edi".
std::string Tr(const char* text);
std::string TrCommon(const char* text);
std::string TrEdi(const char* text);
/// The data importer's texts, from the catalogue "updater".
std::string TrUpdater(const char* text);

/// The text in `language` ("de", "en"), from the catalogue "qx5", whatever the operator's language: for what a web
/// page tells its reader. The text itself when the language has no catalogue or the catalogue lacks it.
std::string TrInto(std::string_view language, const char* text);

/// Makes the catalogues below `folder` (`<language>/LC_MESSAGES/<domain>.mo`) those of the program.
void BindCatalogues(const Path& folder);

/// The languages for which `domain` has a catalogue in the bound folder, sorted.
std::vector<std::string> CatalogueLanguages(const char* domain);

/// Makes `language` ("de", "fr_CA") the language of the catalogues from now on; empty leaves it to the environment.
void SetMessageLanguage(const std::string& language);

/// Marks a text in a table for the catalogue; it is translated where it is used, through `Tr`.
constexpr const char* TrNoop(const char* text) {
    return text;
}

/// `TrNoop` for a text that is translated through `TrCommon`.
constexpr const char* TrCommonNoop(const char* text) {
    return text;
}

/// `TrNoop` for a text that is translated through `TrEdi`.
constexpr const char* TrEdiNoop(const char* text) {
    return text;
}

/// `TrNoop` for a text that is translated through `TrUpdater`.
constexpr const char* TrUpdaterNoop(const char* text) {
    return text;
}

} // namespace qx5
