#include "platform/files.h"
#include "platform/format.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"

#include <gmock/gmock.h>
#include <utility>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

struct Answer {
    int exitCode;
    std::string output;
    std::string errors;
};

/// A program started as an operator starts it from a terminal: a home of its own and, unless `display`, no display.
/// The start is bounded, so a program that opens its window or starts its engine fails the test instead of hanging it.
class Terminal {
public:
    Answer Run(const std::string& program, const std::string& arguments, bool display = false) const {
        return RunWith(display ? "QT_QPA_PLATFORM=offscreen" : "", program, arguments);
    }
    /// The same with `variables` ("NAME=VALUE ...") added to the environment.
    Answer RunWith(const std::string& variables, const std::string& program, const std::string& arguments) const {
        // Qt's runtime folder, too, is the test's own, rather than one that it leaves in the temporary folder.
        const std::string environment = "env -i PATH=/usr/bin:/bin HOME=" + ShellQuote(home_.native()) +
                                        " XDG_DATA_HOME=" + ShellQuote((home_ / "data").native()) +
                                        " XDG_RUNTIME_DIR=" + ShellQuote((scratch_ / "runtime").native()) + " " +
                                        variables;
        const ShellResult result =
            Shell(environment + " timeout 20 " + ShellQuote((BuildDir() / "bin" / program).native()) + " " + arguments +
                      " 2>" + ShellQuote((scratch_ / "errors").native()),
                  home_);
        return {result.exitCode, result.output, Slurp(scratch_ / "errors")};
    }
    /// Whatever a start left in the home: the data root, caches, sockets.
    std::string Left() const { return ShellOutput("find . -mindepth 1 | sort", home_); }

private:
    TempDir scratch_;
    Path home_ = [this] {
        ForceDirectories(scratch_ / "home");
        return scratch_ / "home";
    }();
};

struct Program {
    const char* name;
    const char* ownOption; ///< one of the options that the program's own command line defines
};

constexpr Program kPrograms[] = {
    {"qx5", "-WinSrvc"}, {"varnwick", "-file:"}, {"qxrestarter", "kill="}, {"updateqx", "AUTOUPDATE"}};

TEST(CommandLine, EveryProgramAnswersHelpAndVersionWithoutStartingAnything) {
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        const Terminal terminal;
        for (const bool display : {false, true}) {
            const Answer help = terminal.Run(program.name, "--help", display);
            EXPECT_EQ(help.exitCode, 0) << help.errors;
            EXPECT_THAT(help.output, StartsWith(Format("Usage: %s ", program.name)));
            for (const char* part : {program.ownOption, "-basepath DIR", "--version", "Data root:", "XDG_DATA_HOME"})
                EXPECT_THAT(help.output, HasSubstr(part));
            EXPECT_EQ(help.errors, "");

            const Answer version = terminal.Run(program.name, "-basepath somewhere --version", display);
            EXPECT_EQ(version.exitCode, 0) << version.errors;
            EXPECT_THAT(version.output, MatchesRegex(Format("%s \\(!QX5\\) [0-9]+\\.[0-9]+\\.[0-9]+\n", program.name)));
            EXPECT_EQ(version.errors, "");
        }
        EXPECT_EQ(terminal.Left(), "");
    }
}

TEST(CommandLine, AnUnknownOptionIsNamedOnStandardErrorAndNothingStarts) {
    const struct {
        const char* program;
        const char* arguments;
        const char* unknown;
        bool display = false;
    } cases[] = {
        {"qx5", "--frobnicate", "--frobnicate"},
        {"qx5", "-manualmode -frobnicate", "-frobnicate"},
        {"varnwick", "-loaddefault --frobnicate", "--frobnicate"},
        // The analyser's window would open; its options and those of Qt and every program are known before it does.
        {"varnwick", "-h", "-h", true},
        {"varnwick", "-basepath here -loaddefault -style fusion gpids:12 -frobnicate", "-frobnicate", true},
        {"qxrestarter", "restart -frobnicate", "-frobnicate"},
        {"updateqx", "-console -frobnicate", "-frobnicate"},
        // The value of an option that takes one is not an option, whatever it looks like.
        {"updateqx", "-source -x -console --frobnicate", "--frobnicate"},
    };
    for (const auto& start : cases) {
        SCOPED_TRACE(Format("%s %s", start.program, start.arguments));
        const Terminal terminal;
        const Answer answer = terminal.Run(start.program, start.arguments, start.display);
        EXPECT_EQ(answer.exitCode, 2);
        EXPECT_EQ(answer.output, "");
        EXPECT_THAT(answer.errors, HasSubstr(Format("%s: unknown option \"%s\"", start.program, start.unknown)));
        EXPECT_THAT(answer.errors, HasSubstr(Format("%s --help", start.program)));
        EXPECT_EQ(terminal.Left(), "");
    }
}

TEST(CommandLine, AnOptionWithoutItsValueIsNamedOnStandardErrorAndNothingStarts) {
    const struct {
        const char* program;
        const char* arguments;
        const char* option;
    } cases[] = {
        {"qx5", "-WinSrvc -basepath", "-basepath"},
        {"varnwick", "-loaddefault -basepath", "-basepath"},
        {"qxrestarter", "restart -BASEPATH ''", "-BASEPATH"},
        {"updateqx", "-console -import v4 -basepath", "-basepath"},
    };
    for (const auto& start : cases) {
        SCOPED_TRACE(Format("%s %s", start.program, start.arguments));
        const Terminal terminal;
        const Answer answer = terminal.Run(start.program, start.arguments);
        EXPECT_EQ(answer.exitCode, 2);
        EXPECT_EQ(answer.output, "");
        EXPECT_THAT(answer.errors, HasSubstr(Format("%s: option \"%s\" needs a value", start.program, start.option)));
        EXPECT_EQ(terminal.Left(), "");
    }
}

TEST(CommandLine, AProgramThatCannotBeStartedIsNamed) {
    const Terminal terminal;
    const Answer answer = terminal.Run("qx5", "-RunDravik");
    EXPECT_EQ(answer.exitCode, 1);
    EXPECT_THAT(answer.errors, HasSubstr("Error starting Dravik. \"" + (BuildDir() / "bin/dravik").native() + "\""));
}

TEST(CommandLine, TheAnalyserSaysThatItNeedsADisplayWhereThereIsNone) {
    // Also when the main program is asked to start it: that start ends at once and would hide what the analyser says.
    for (const auto& [program, arguments] : {std::pair{"varnwick", "-loaddefault"}, {"qx5", "-RunVarnwick"}}) {
        SCOPED_TRACE(program);
        const Terminal terminal;
        const Answer answer = terminal.Run(program, arguments);
        EXPECT_EQ(answer.exitCode, 2);
        EXPECT_THAT(answer.errors, HasSubstr("The protocol analyser is a window and needs a display"));
    }
}

TEST(CommandLine, TheToolsProgramNamesAWordThatItDoesNotKnow) {
    const Terminal terminal;
    const Answer answer = terminal.Run("qxrestarter", "restar");
    EXPECT_EQ(answer.exitCode, 2);
    EXPECT_THAT(answer.errors, HasSubstr("qxrestarter: \"restar\" is not a word that it knows, and is ignored"));
    EXPECT_THAT(answer.errors, HasSubstr("needs a display"));
}

TEST(CommandLine, TheToolsProgramInATerminalSaysThatTheMainProgramIsNotRunningAndWaitsForNothing) {
    const Terminal terminal;
    const Answer answer = terminal.Run("qxrestarter", "kill=0");
    EXPECT_EQ(answer.exitCode, 0) << answer.errors;
    EXPECT_EQ(answer.errors, "!QX5 is not running.\n");
}

/// An X display that no server serves: neither its socket nor its lock file is there.
std::string DisplayWithoutServer() {
    for (int number = 977;; ++number)
        if (!FileExists(Format("/tmp/.X11-unix/X%d", number)) && !FileExists(Format("/tmp/.X%d-lock", number)))
            return Format(":%d", number);
}

TEST(CommandLine, ADisplayThatCannotBeOpenedCountsAsNone) {
    // A DISPLAY left over from a session whose X server has gone: the toolkit cannot open it, and the programs do
    // as they do without a display instead of letting the toolkit abort them.
    const std::string stale = "DISPLAY=" + DisplayWithoutServer();
    const struct {
        const char* program;
        const char* arguments;
        int exitCode;
        const char* said;
    } cases[] = {
        {"varnwick", "-loaddefault", 2, "needs a display"},
        {"qxrestarter", "", 2, "needs a display"},
        {"updateqx", "", 3, "needs a display"},
        // The main program runs without a window, as for the service, and so gets as far as the companion's start.
        {"qx5", "-RunDravik", 1, "is not installed with !QX5"},
        {"qx5", "-RunVarnwick", 2, "needs a display"},
    };
    for (const auto& start : cases) {
        SCOPED_TRACE(start.program);
        const Terminal terminal;
        const Answer answer = terminal.RunWith(stale, start.program, start.arguments);
        EXPECT_EQ(answer.exitCode, start.exitCode) << answer.errors;
        EXPECT_THAT(answer.errors, HasSubstr(start.said));
        EXPECT_THAT(answer.errors, Not(HasSubstr("platform plugin")));
    }
}

} // namespace
} // namespace qx5::test
