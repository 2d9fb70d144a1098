#include "platform/format.h"
#include "platform/translate_context.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/args.h>
#include <fmt/printf.h>
#include <fstream>
#include <iterator>
#include <libintl.h>
#include <map>
#include <mutex>
#include <unordered_map>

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

using Catalogue = std::unordered_map<std::string, std::string>;

/// The texts of a compiled catalogue; none when the file is missing or damaged.
Catalogue ReadCatalogue(const Path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Catalogue texts;
    const auto word = [&](std::size_t at, bool swap) -> std::optional<std::uint32_t> {
        if (at + 4 > data.size())
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint8_t>(data[at + static_cast<std::size_t>(swap ? i : 3 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    };
    const std::optional<std::uint32_t> magic = word(0, false);
    if (!magic || (*magic != 0x950412de && *magic != 0xde120495))
        return texts;
    const bool swap = *magic == 0xde120495;
    const auto count = word(8, swap);
    const auto originals = word(12, swap);
    const auto translations = word(16, swap);
    if (!count || !originals || !translations)
        return texts;
    // A text is its length and offset; of plural forms, the first serves.
    const auto text = [&](std::size_t entry) -> std::optional<std::string> {
        const auto length = word(entry, swap);
        const auto offset = word(entry + 4, swap);
        if (!length || !offset || std::size_t{*offset} + *length > data.size())
            return std::nullopt;
        const std::string whole = data.substr(*offset, *length);
        return whole.substr(0, whole.find('\0'));
    };
    for (std::size_t i = 0; i < *count; ++i) {
        const std::optional<std::string> key = text(*originals + 8 * i);
        const std::optional<std::string> value = text(*translations + 8 * i);
        if (!key || !value)
            return {};
        if (!key->empty() && !value->empty())
            texts.emplace(*key, *value);
    }
    return texts;
}

/// The catalogues of `TrInto`, read at their first use.
struct PageCatalogues {
    std::mutex mutex;
    std::map<std::string, Catalogue, std::less<>> byLanguage;
};

PageCatalogues& Catalogues() {
    static PageCatalogues catalogues;
    return catalogues;
}

} // namespace

std::string TrInto(std::string_view language, const char* text) {
    PageCatalogues& all = Catalogues();
    const std::scoped_lock lock(all.mutex);
    std::map<std::string, Catalogue, std::less<>>& catalogues = all.byLanguage;
    auto found = catalogues.find(language);
    if (found == catalogues.end()) {
        const Path file = CatalogueFolder() / std::string(language) / "LC_MESSAGES" / "qx5.mo";
        const bool plain = language.empty() || language.find_first_of("/.") != std::string_view::npos;
        found = catalogues.emplace(std::string(language), plain ? Catalogue{} : ReadCatalogue(file)).first;
    }
    const auto translated = found->second.find(text);
    return translated == found->second.end() ? std::string(text) : translated->second;
}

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
    {
        const std::scoped_lock lock(Catalogues().mutex);
        Catalogues().byLanguage.clear();
    }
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
