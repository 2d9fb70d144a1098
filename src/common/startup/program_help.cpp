/*
 * Answers --help and --version and sorts command line arguments by lists of known options.
 * AnswerHelpOrVersion has to come before FirstUnknownOption, which would report "--help" as
 * unknown unless a list names it. FirstUnknownOption, OptionWithoutValue and OwnArguments walk the
 * arguments alike: an option that takes a value also uses up the next argument. The two report
 * functions turn a finding into a message and an exit code. The help text is put together from the
 * caller's ProgramHelp and the shared texts here.
 */
#include "common/startup/program_help.h"

#include "common/product/version.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qx5 {
namespace {

// Names stand without the "-", which the functions below cut off before they compare.
constexpr std::array kCommonSpellings{OptionSpelling{"basepath", true}, OptionSpelling{"DEBUG"}};

// QGuiApplication's and QApplication's own options: Qt takes them away before the program reads its own.
constexpr std::array kToolkitSpellings{
    OptionSpelling{"platform", true},
    OptionSpelling{"platformpluginpath", true},
    OptionSpelling{"platformtheme", true},
    OptionSpelling{"plugin", true},
    OptionSpelling{"qwindowgeometry", true},
    OptionSpelling{"geometry", true},
    OptionSpelling{"qwindowicon", true},
    OptionSpelling{"qwindowtitle", true},
    OptionSpelling{"display", true},
    OptionSpelling{"style", true},
    OptionSpelling{"stylesheet", true},
    OptionSpelling{"session", true},
    OptionSpelling{"reverse"},
    OptionSpelling{"widgetcount"},
    OptionSpelling{"nograb"},
    OptionSpelling{"dograb"},
    OptionSpelling{"sync"},
};

// Text for display only. What is accepted is decided by kCommonSpellings and AnswerHelpOrVersion,
// so a change there has to be repeated here.
constexpr std::array kSharedHelp{
    OptionHelp{"-basepath DIR", "keep everything of this instance below DIR: settings, partners, partner folders, "
                                "protocol, temporary files"},
    OptionHelp{"-DEBUG", "write the debug log Log/swdebug-PROGRAM.log below the data root, whatever the settings say"},
    OptionHelp{"--help", "show this help and end"},
    OptionHelp{"--version", "show the program's name and version and end"},
};

constexpr std::string_view kDataRootRules =
    "Data root: without -basepath, a program works on the data of the user who starts it, below "
    "$XDG_DATA_HOME/Velmora Software/QX5 (~/.local/share/Velmora Software/QX5 when XDG_DATA_HOME is not set), with "
    "the partner folders in ~/Odette/In and ~/Odette/Out. With -basepath DIR everything lies below DIR; the service "
    "runs on /var/lib/qx5. The four programs (qx5, varnwick, qxrestarter, updateqx) given the same folder work on the "
    "same data. Only one main program runs on a data root at a time.";

constexpr std::string_view kSeeAlso =
    "Options written with one \"-\" are understood in any letter case. The operator's guide is "
    "share/doc/qx5/QX5_e.pdf of the installation (/usr/local/share/doc/qx5 by default); the manual pages are qx5(1), "
    "varnwick(1), qxrestarter(1) and updateqx(1).";

/// `text` set from column `start` on and broken before column 80; a continued line is indented by `indent` blanks.
std::string Wrapped(std::string_view text, std::size_t start, std::size_t indent) {
    // The last column a line may fill. At column 75 a word of three letters still fits (75 + 1 + 3
    // = 79), while one of four goes to the next line.
    constexpr std::size_t kWidth = 79;
    std::string out;
    std::size_t column = start;
    for (std::size_t at = 0; at < text.size();) {
        // For the last word find gives npos, which min cuts to the size of the text; at then lies
        // past the end and the loop stops.
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, blank - at);
        at = blank + 1;
        // The first word is placed without a check, and a word longer than the line is not split
        // but runs over.
        if (!out.empty() && column + 1 + word.size() > kWidth) {
            out += '\n' + std::string(indent, ' ');
            column = indent;
        } else if (!out.empty()) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

void AddOptions(std::string& text, std::span<const OptionHelp> options) {
    // Column at which the meanings begin, and to which their continued lines are indented.
    constexpr std::size_t kColumn = 26;
    for (const OptionHelp& option : options) {
        std::string line = "  " + std::string(option.spelling);
        // At least two blanks part spelling and meaning. "-basepath DIR" makes a line of 15 and
        // gets 11 blanks; a spelling of up to 22 characters fits, and a longer one has its meaning
        // start on the next line.
        line += line.size() + 2 <= kColumn ? std::string(kColumn - line.size(), ' ') : "\n" + std::string(kColumn, ' ');
        text += line + Wrapped(option.meaning, kColumn, kColumn) + "\n";
    }
}

bool Matches(std::string_view argument, const OptionSpelling& option) {
    return SameText(argument, option.name);
}

} // namespace

// The span refers to a constant array that lasts as long as the program, so callers may keep it.
std::span<const OptionSpelling> CommonOptionSpellings() {
    return kCommonSpellings;
}

std::span<const OptionSpelling> ToolkitOptionSpellings() {
    return kToolkitSpellings;
}

// The program's own options come before the shared ones. Empty notes leave out their whole
// paragraph, blank line included.
std::string HelpText(const ProgramHelp& help) {
    std::string text = Format("Usage: %s %s\n", help.name, help.usage);
    text += Format("%s: %s.\n\n", help.name, help.title);
    text += Wrapped(help.purpose, 0, 0) + "\n\nOptions:\n";
    AddOptions(text, help.options);
    AddOptions(text, kSharedHelp);
    if (!help.notes.empty())
        text += "\n" + Wrapped(help.notes, 0, 0) + "\n";
    text += "\n" + Wrapped(kDataRootRules, 0, 0) + "\n";
    text += "\n" + Wrapped(kSeeAlso, 0, 0) + "\n";
    return text;
}

std::string VersionText(std::string_view program) {
    return Format("%s (%s) %s\n", program, kProductName, ProductVersion().ToString());
}

std::optional<int> AnswerHelpOrVersion(const ProgramHelp& help, const CommandLine& arguments) {
    // Both words must match exactly, case included, and the first one found decides the answer.
    for (const std::string& argument : arguments) {
        std::string text;
        if (argument == "--help")
            text = HelpText(help);
        else if (argument == "--version")
            text = VersionText(help.name);
        else
            continue;
        std::fputs(text.c_str(), stdout);
        // Output may wait in the buffer until here, so a failed write can show only at the flush;
        // it then gives exit code 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return std::nullopt;
}

std::optional<std::string> FirstUnknownOption(const CommandLine& arguments,
                                              std::initializer_list<std::span<const OptionSpelling>> known) {
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        // An empty argument and a lone "-" are words, not options.
        if (argument->size() < 2 || !argument->starts_with('-'))
            continue;
        // Only one "-" is cut off, so "--DEBUG" is looked up as "-DEBUG" and does not match the
        // entry "DEBUG".
        const std::string_view name = std::string_view(*argument).substr(1);
        const OptionSpelling* found = nullptr;
        // The search goes on after a match, so if two lists hold the same name, takesValue of the
        // later list counts.
        for (const auto& list : known)
            if (const auto at = std::ranges::find_if(list, [&](const auto& option) { return Matches(name, option); });
                at != list.end())
                found = &*at;
        if (!found)
            return *argument;
        // Steps over the value, which may itself begin with "-": in "-basepath -x -y" only "-y" is
        // examined further. The test for the end keeps the iterator in range; a value that is
        // missing is left to OptionWithoutValue.
        if (found->takesValue && std::next(argument) != arguments.end())
            ++argument;
    }
    return std::nullopt;
}

// With the common options, "-basepath /d run -z" leaves "run -z". An unknown option is kept along
// with whatever follows it, since nothing tells whether it takes a value.
CommandLine OwnArguments(const CommandLine& arguments, std::initializer_list<std::span<const OptionSpelling>> known) {
    CommandLine own;
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        const OptionSpelling* found = nullptr;
        // Words without "-" skip the search and are kept, because found stays null.
        if (argument->size() >= 2 && argument->starts_with('-'))
            for (const auto& list : known)
                if (const auto at = std::ranges::find_if(
                        list,
                        [&](const auto& option) { return Matches(std::string_view(*argument).substr(1), option); });
                    at != list.end())
                    found = &*at;
        if (!found)
            own.push_back(*argument);
        else if (found->takesValue && std::next(argument) != arguments.end())
            ++argument;
    }
    return own;
}

std::optional<std::string> OptionWithoutValue(const CommandLine& arguments,
                                              std::initializer_list<std::span<const OptionSpelling>> known) {
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        if (argument->size() < 2 || !argument->starts_with('-'))
            continue;
        const std::string_view name = std::string_view(*argument).substr(1);
        // It is enough that one of the lists says that the option takes a value.
        const bool takesValue = std::ranges::any_of(known, [&](const auto& list) {
            return std::ranges::any_of(list,
                                       [&](const auto& option) { return option.takesValue && Matches(name, option); });
        });
        if (!takesValue)
            continue;
        if (std::next(argument) == arguments.end() || std::next(argument)->empty())
            return *argument;
        // The value is not examined as an option, so "-basepath -basepath" counts as complete.
        ++argument;
    }
    return std::nullopt;
}

// The exit code is returned so that the caller can end the start with it.
int ReportMissingValue(std::string_view program, std::string_view option) {
    std::fputs(
        Format("%s: option \"%s\" needs a value\nTry \"%s --help\" for what it takes.\n", program, option, program)
            .c_str(),
        stderr);
    return kExitUsage;
}

int ReportUnknownOption(std::string_view program, std::string_view option) {
    std::fputs(
        Format("%s: unknown option \"%s\"\nTry \"%s --help\" for the options it knows.\n", program, option, program)
            .c_str(),
        stderr);
    return kExitUsage;
}

} // namespace qx5
