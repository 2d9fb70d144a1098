#include "common/support/core_fixture.h"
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
        const auto lock = LockFile::TryLock(DirMan().MakeFolder("$DATA$") / ".qx5.lock");
        const auto refused = Updater("AUTOUPDATE");
        EXPECT_EQ(refused.exitCode, kExitMainProgramRuns);
        EXPECT_THAT(refused.output,
                    HasSubstr("Please close any running instances of !QX5 before starting the data update."));
    }

    const auto failed = Updater("-import v4 -source " + test::ShellQuote(Root().native()));
    EXPECT_EQ(failed.exitCode, kExitUpdateFailed) << failed.output;
    EXPECT_THAT(failed.output, HasSubstr("is the current data folder"));
    EXPECT_THAT(failed.output, Not(HasSubstr("Update finished")));

    test::MakeHaldenFolder(Root() / "halden");
    const auto imported = Updater("-import v2 -source " + test::ShellQuote((Root() / "halden").native()));
    EXPECT_EQ(imported.exitCode, EXIT_SUCCESS) << imported.output;
    EXPECT_THAT(imported.output, HasSubstr("2 partner entries copied."));
}

TEST_F(UpdaterProgram, AWrongCommandLineIsToldInTheLanguageAskedFor) {
    const auto cut = Updater("lang=de -import");
    EXPECT_EQ(cut.exitCode, kExitUpdateFailed) << cut.output;
    EXPECT_THAT(cut.output, HasSubstr("-import braucht als nächstes Argument einen Wert.")) << cut.output;

    // Without a display the wizard cannot run; that too is said in German.
    const auto noDisplay = test::Shell(Format("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM %s -basepath %s "
                                              "lang=de 2>&1",
                                              test::ShellQuote((test::BuildDir() / "bin" / "updateqx").native()),
                                              test::ShellQuote(Root().native())));
    EXPECT_EQ(noDisplay.exitCode, kExitNothingDone) << noDisplay.output;
    EXPECT_THAT(noDisplay.output, HasSubstr("Der Import-Assistent braucht eine Anzeige.")) << noDisplay.output;
}

} // namespace
} // namespace qx5
