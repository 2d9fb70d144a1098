#include "platform/format.h"

#include <cstdlib>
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

void SetMessageLanguage(const std::string& language) {
    if (language.empty())
        return;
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

} // namespace qx5
