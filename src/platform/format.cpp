#include "platform/format.h"
#include "platform/translate_context.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/args.h>
#include <fmt/printf.h>
#include <libintl.h>

extern "C" int _nl_msg_cat_cntr; // glibc's catalogue generation: raising it makes gettext look again

namespace qx5 {
namespace {

using ArgStore = fmt::dynamic_format_arg_store<fmt::printf_context>;

void Push(ArgStore& store, AnsiView text) {
    store.push_back(ToUtf8(text));
}

void Push(ArgStore& store, std::string_view text) {
    store.push_back(fmt::string_view(text.data(), text.size()));
}

template <typename Number>
void Push(ArgStore& store, Number number) {
    store.push_back(number);
}

std::string Fill(std::string_view pattern, std::initializer_list<FormatArg> args) {
    ArgStore store;
    for (const FormatArg& arg : args)
        std::visit([&](auto value) { Push(store, value); }, arg.Get());
    return fmt::vsprintf(fmt::string_view(pattern.data(), pattern.size()), fmt::printf_args(store));
}

/// A pattern that fits `arg`, whatever it is.
std::string_view PlainPattern(const FormatArg& arg) {
    const FormatArg::Value& value = arg.Get();
    if (std::holds_alternative<std::string_view>(value) || std::holds_alternative<AnsiView>(value))
        return " [%s]";
    return std::holds_alternative<double>(value) ? " [%g]" : " [%d]";
}

constexpr const char* kDomains[] = {"qx5", "common", "edi", "updater"};

/// Where the catalogues lie; empty while none are bound. Set once at start, before any text is translated.
Path& CatalogueFolder() {
    static Path folder;
    return folder;
}

/// gettext ignores the chosen language while messages follow the "C" locale, which the program keeps for numbers.
void AllowMessageLanguage() {
    const char* locale = std::setlocale(LC_MESSAGES, "");
    if (!locale || !std::strcmp(locale, "C") || !std::strcmp(locale, "POSIX"))
        std::setlocale(LC_MESSAGES, "C.UTF-8");
}

/// The empty text is the key of a catalogue's header.
std::string Translate(const char* domain, const char* text) {
    return *text ? dgettext(domain, text) : text;
}

} // namespace

std::string FormatList(std::string_view pattern, std::initializer_list<FormatArg> args) {
    try {
        return Fill(pattern, args);
    } catch (const fmt::format_error&) {
        std::string text(pattern);
        for (const FormatArg& arg : args)
            text += Fill(PlainPattern(arg), {arg});
        return text;
    }
}

void BindCatalogues(const Path& folder) {
    CatalogueFolder() = folder;
    for (const char* domain : kDomains) {
        bindtextdomain(domain, folder.c_str());
        bind_textdomain_codeset(domain, "UTF-8");
    }
    // The C library's own texts (strerror, dlerror) come in the chosen language too: as UTF-8 like ours, not in the
    // "C" locale's ASCII, which would turn every umlaut into "?".
    bind_textdomain_codeset("libc", "UTF-8");
    textdomain("qx5");
}

std::vector<std::string> CatalogueLanguages(const char* domain) {
    std::vector<std::string> languages;
    std::error_code error;
    const std::string file = std::string(domain) + ".mo";
    for (std::filesystem::directory_iterator entry(CatalogueFolder(), error), end; entry != end; entry.increment(error))
        if (std::filesystem::is_regular_file(entry->path() / "LC_MESSAGES" / file, error))
            languages.push_back(entry->path().filename().string());
    std::sort(languages.begin(), languages.end());
    return languages;
}

void SetMessageLanguage(const std::string& language) {
    if (language.empty()) {
        std::setlocale(LC_MESSAGES, "");
        return;
    }
    AllowMessageLanguage();
    setenv("LANGUAGE", language.c_str(), 1);
    ++_nl_msg_cat_cntr;
}

std::string Tr(const char* text) {
    return Translate("qx5", text);
}

std::string TrCommon(const char* text) {
    return Translate("common", text);
}

std::string TrEdi(const char* text) {
    return Translate("edi", text);
}

std::string TrUpdater(const char* text) {
    return Translate("updater", text);
}

std::string TrCtx(const char* context, const char* text) {
    // The catalogue keys such a text as the context, EOT and the text; gettext gives the key back when it has none.
    const std::string key = std::string(context) + '\004' + text;
    const char* translated = dgettext("qx5", key.c_str());
    return translated == key.c_str() ? std::string(text) : std::string(translated);
}

} // namespace qx5
