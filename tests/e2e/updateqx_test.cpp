/*
 * Runs the built updateqx program through the shell on the fixture's root and judges each run by
 * its exit code and its printed text. Both are needed, because different refusals share one exit
 * code and only the message tells them apart. The runs of one test work on the same root, one
 * after the other, so what an earlier run or the test itself leaves there is what the next one
 * finds.
 */
#include "common/support/core_fixture.h"
#include "platform/files.h"
#include "platform/system/single_instance.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "updateqx/command_line.h"
#include "updateqx/support/old_generations.h"

namespace qx5 {
namespace {

using testing::HasSubstr;
using testing::Not;

/// The importer as the tools program starts it: the exit code says how the run went.
class UpdaterProgram : public test::CoreTest {
protected:
    // Error output is folded into the captured text, so a test can look for a message whichever
    // stream it went to. The arguments go in unquoted, so that one string can carry several words;
    // a caller quotes any path in it.
    test::ShellResult Updater(const std::string& arguments) {
        return test::Shell(Format("%s -basepath %s -console %s 2>&1",
                                  test::ShellQuote((test::BuildDir() / "bin" / "updateqx").native()),
                                  test::ShellQuote(Root().native()), arguments));
    }
};

TEST_F(UpdaterProgram, ItsExitCodeSaysWhetherTheUpdateWentThrough) {
    const auto updated = Updater("AUTOUPDATE");
    EXPECT_EQ(updated.exitCode, EXIT_SUCCESS) << updated.output;
    EXPECT_THAT(updated.output, HasSubstr("Update finished"));

    {
        // The test process itself holds the lock while the child runs. The block ends the lock's
        // lifetime before the next run, which expects another reason for its refusal.
        const auto lock = LockFile::TryLock(DirMan().MakeFolder("$DATA$") / ".qx5.lock");
        const auto refused = Updater("AUTOUPDATE");
        EXPECT_EQ(refused.exitCode, kExitRefused);
        EXPECT_THAT(refused.output,
                    HasSubstr("Please close any running instances of !QX5 before starting the data update."));
    }

    // The source is the very folder given as base path, so the import would read from the data it
    // writes to.
    const auto failed = Updater("-import v4 -source " + test::ShellQuote(Root().native()));
    EXPECT_EQ(failed.exitCode, kExitRefused) << failed.output;
    EXPECT_THAT(failed.output, HasSubstr("is the current data folder"));
    EXPECT_THAT(failed.output, Not(HasSubstr("Update finished")));

    // A folder below the root is accepted as a source; only the root itself was refused above. The
    // count of 2 expected below depends on what this helper writes.
    test::MakeHaldenFolder(Root() / "halden");
    const auto imported = Updater("-import v2 -source " + test::ShellQuote((Root() / "halden").native()));
    EXPECT_EQ(imported.exitCode, EXIT_SUCCESS) << imported.output;
    EXPECT_THAT(imported.output, HasSubstr("2 partner entries copied."));
}

// A source that is not there, or holds nothing of the generation asked for, is refused before any step.
TEST_F(UpdaterProgram, ASourceWithNothingToImportIsRefusedBeforeAnyStep) {
    // The folder exists, so a refusal of it must come from its contents and not from a missing
    // path.
    const Path empty = Root() / "empty";
    ForceDirectories(empty);
    struct Case {
        std::string arguments;
        std::string told;
    };
    // Each text is a part of the output, not all of it. The v9 case names an existing folder, so
    // that the generation is what gets refused, and the bare v2 case leaves out the source
    // altogether.
    const std::vector<Case> cases{
        {"-import v4 -source /no/such/folder",
         "The folder \"/no/such/folder\" does not exist, so no data of Radudu RE (v4.x) can be imported from it."},
        {"-import v3 -source " + test::ShellQuote(empty.native()),
         Format(
             "The folder \"%s\" holds nothing of Halden QX (v3.x) / Solvix: none of the files that the import takes, "
             "such as Partner.dbf, Odette.ini, Messages.dat, is in it.",
             empty.native())},
        {"-import v2 -source " + test::ShellQuote(empty.native()), "holds nothing of Halden (v2.x)"},
        {"-import v2", "-import needs -source DIR"},
        {"-import v9 -source " + test::ShellQuote(empty.native()), "Unknown generation \"v9\" after -import"},
    };
    for (const Case& c : cases) {
        const auto refused = Updater(c.arguments);
        EXPECT_EQ(refused.exitCode, kExitRefused) << c.arguments << "\n" << refused.output;
        EXPECT_THAT(refused.output, HasSubstr(c.told)) << c.arguments;
        // The bare word is stricter than "Update finished": it also catches a step that began and
        // did not end. The match is case-sensitive, so the program's own name does not trip it.
        EXPECT_THAT(refused.output, Not(HasSubstr("Update"))) << c.arguments << ": no step ran";
    }
}

// The second run builds its own command because Updater adds -console, which would keep the wizard
// out of it. The display variables are removed for that child alone.
TEST_F(UpdaterProgram, AWrongCommandLineIsToldInTheLanguageAskedFor) {
    // Nothing follows -import, so its value is missing, and lang=de stands before the mistake.
    const auto cut = Updater("lang=de -import");
    EXPECT_EQ(cut.exitCode, kExitRefused) << cut.output;
    EXPECT_THAT(cut.output, HasSubstr("-import braucht als nächstes Argument einen Wert.")) << cut.output;

    // Without a display the wizard cannot run; that too is said in German.
    const auto noDisplay = test::Shell(Format("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM %s -basepath %s "
                                              "lang=de 2>&1",
                                              test::ShellQuote((test::BuildDir() / "bin" / "updateqx").native()),
                                              test::ShellQuote(Root().native())));
    // This exit code differs from the one for a refused command line, so a caller can tell the two
    // apart.
    EXPECT_EQ(noDisplay.exitCode, kExitNothingDone) << noDisplay.output;
    EXPECT_THAT(noDisplay.output, HasSubstr("Der Import-Assistent braucht eine Anzeige.")) << noDisplay.output;
}

} // namespace
} // namespace qx5
