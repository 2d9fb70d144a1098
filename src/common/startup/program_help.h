#pragma once

#include "platform/system/process.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

/// The exit code of a start whose command line holds an option that the program does not know.
inline constexpr int kExitUsage = 2;

/// One line of a program's `--help`: how an argument is written, and what it does.
struct OptionHelp {
    std::string_view spelling; ///< "-basepath DIR"
    std::string_view meaning;
};

/// What `--help` says of a program. The options that every program shares (`-basepath`, `-DEBUG`) and the rules of
/// the data root are added to it.
struct ProgramHelp {
    std::string_view name;    ///< the program's file name: "qx5"
    std::string_view title;   ///< what it is, in a few words
    std::string_view usage;   ///< what follows the name on the usage line
    std::string_view purpose; ///< a paragraph below the usage line
    std::vector<OptionHelp> options;
    std::string_view notes; ///< a paragraph after the options, or empty
};

/// An option that a program understands, as its command line spells it after "-" (compared without case).
struct OptionSpelling {
    std::string_view name;
    bool takesValue = false; ///< the next argument is its value, whatever it looks like
};

/// `-basepath DIR` and `-DEBUG`, which every program takes.
std::span<const OptionSpelling> CommonOptionSpellings();
/// The options that Qt takes from a program with a window (QApplication's and QGuiApplication's own).
std::span<const OptionSpelling> ToolkitOptionSpellings();

/// The text of `--help`.
std::string HelpText(const ProgramHelp& help);
/// The text of `--version`: "qx5 (!QX5) 5.01.0007".
std::string VersionText(std::string_view program);

/// Answers `--help` and `--version` on standard output before anything is started, read or written: the exit code
/// when the start ends here, none when it goes on.
std::optional<int> AnswerHelpOrVersion(const ProgramHelp& help, const CommandLine& arguments);

/// The first argument that is written as an option ("-" in front) and is none of the `known` lists, none when all are
/// known. Arguments without "-" are the program's words or values and are left to it.
std::optional<std::string> FirstUnknownOption(const CommandLine& arguments,
                                              std::initializer_list<std::span<const OptionSpelling>> known);

/// The arguments that are none of the `known` options nor the value of one: the program's own words and options.
CommandLine OwnArguments(const CommandLine& arguments, std::initializer_list<std::span<const OptionSpelling>> known);

/// Says on standard error that `option` is unknown, and where the known ones are listed; gives `kExitUsage`.
int ReportUnknownOption(std::string_view program, std::string_view option);

/// The first option of the `known` lists that takes a value and has none: it is the last argument, or the value is
/// empty. None when every such option has its value.
std::optional<std::string> OptionWithoutValue(const CommandLine& arguments,
                                              std::initializer_list<std::span<const OptionSpelling>> known);

/// Says on standard error that `option` needs a value; gives `kExitUsage`.
int ReportMissingValue(std::string_view program, std::string_view option);

} // namespace qx5
