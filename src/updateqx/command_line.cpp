/*
 * Turns the importer's argument list into options and decides whether it opens a window. The
 * language comes from a pass of its own that throws no error for a bad argument, so it can be
 * known before the full parse has to word one. Arguments that no branch knows are passed over in
 * silence.
 */
#include "updateqx/command_line.h"

#include "platform/error.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <algorithm>

namespace qx5 {
namespace {

ImportSource Generation(const std::string& name) {
    if (name == "v2")
        return ImportSource::Halden;
    if (name == "v3")
        return ImportSource::HaldenQX;
    if (name == "v4")
        return ImportSource::Radudu;
    throw Exception(Format(TrUpdater("Unknown generation \"%s\" after -import: v2, v3 or v4."), name));
}

} // namespace

std::optional<std::string> LanguageArgument(const std::vector<std::string>& arguments) {
    std::optional<std::string> language;
    // There is no early exit, so the last one wins: "lang=de" followed by "lang=en" gives "en".
    for (const std::string& argument : arguments)
        if (argument.substr(0, argument.find('=')) == "lang")
            language = argument.substr(argument.find_last_of('=') + 1);
    return language;
}

UpdaterCommandLine ParseUpdaterCommandLine(const std::vector<std::string>& arguments) {
    UpdaterCommandLine options;
    options.language = LanguageArgument(arguments);
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        // Moves the loop's own iterator, so that a value is not read again as an option: for
        // "-import v3" it returns "v3" and the loop goes on behind it. The error is raised before
        // the move and so names the option.
        const auto next = [&]() -> const std::string& {
            if (std::next(argument) == arguments.end())
                throw Exception(Format(TrUpdater("%s needs a value as the next argument."), *argument));
            return *++argument;
        };
        if (*argument == "ONLYUPDATE") {
            options.onlyUpdate = true;
        } else if (*argument == "AUTOUPDATE") {
            options.onlyUpdate = options.autoUpdate = true;
        } else if (SameText(*argument, "-console")) {
            options.console = true;
        } else if (SameText(*argument, "-import")) {
            options.import = Generation(next());
        } else if (SameText(*argument, "-source")) {
            options.source = Path(next());
        }
    }
    return options;
}

bool WantsWindow(const std::vector<std::string>& arguments, bool displayPresent) {
    if (std::ranges::any_of(arguments, [](const std::string& argument) { return SameText(argument, "-console"); }))
        return false;
    // Without a display only "AUTOUPDATE" does without the window; an empty command line still
    // gives true.
    return displayPresent || std::ranges::find(arguments, "AUTOUPDATE") == arguments.end();
}

} // namespace qx5
