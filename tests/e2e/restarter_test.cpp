#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "platform/files.h"
#include "platform/system/single_instance.h"
#include "restarter/backup_restore.h"
#include "restarter/restarter_machine.h"
#include "support/shell.h"
#include "support/wait.h"

#include <csignal>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST(ToolsProgram, RestoresWhatTheProgramBackedUpAfterTheDataWasDamaged) {
    Instance qx5;
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    const Path archive = qx5.Root() / "Backup/QX5StartBackup1.qx5abkp";
    ASSERT_TRUE(WaitUntil([&] { return FileExists(archive); }));
    ASSERT_EQ(qx5.Stop(), 0) << qx5.OutputAndCrashReport();

    // unzip tells what the backup holds; the data is damaged file by file, and some of it is lost.
    const TempDir judge;
    const std::string root = ShellQuote(qx5.Root().native());
    ShellOutput("unzip -q " + ShellQuote(archive.native()) + " -d backup && (cd backup && find . -type f) > list",
                judge.Get());
    ASSERT_GT(std::stoi(ShellOutput("wc -l < list", judge.Get())), 3);
    ShellOutput("while read f; do echo damaged > " + root + "/\"$f\"; done < list && rm " + root + "/Config/Odette.ini",
                judge.Get());

    EXPECT_GT(RestoreDataBackup(archive, qx5.Root()), 3);
    const ShellResult compared =
        Shell("mkdir restored && tar -C " + root + " -cf - -T list | tar -C restored -xf - && diff -r backup restored",
              judge.Get());
    EXPECT_EQ(compared.exitCode, 0) << compared.output;
    EXPECT_EQ(compared.output, "");
}

/// The real system, an hour later: the minute that the tools program waits for a hung program has passed.
class AnHourLater final : public IRestarterSystem {
public:
    MainProgramState MainProgram() override { return real_->MainProgram(); }
    std::optional<int> MainProgramId() override { return real_->MainProgramId(); }
    std::optional<std::string> BlockingPrograms() override { return real_->BlockingPrograms(); }
    bool IsRunning(int pid) override { return real_->IsRunning(pid); }
    bool Terminate(int pid) override { return real_->Terminate(pid); }
    bool MainProgramPresent(const Path& folder) override { return real_->MainProgramPresent(folder); }
    bool DataUpdaterPresent() override { return false; }
    int RunDataUpdater() override { return EXIT_FAILURE; }
    void StartMainProgram(const Path&) override {}
    std::chrono::steady_clock::time_point Now() override { return real_->Now() + (ticks_++ ? 1h : 0h); }

private:
    std::unique_ptr<IRestarterSystem> real_ = MakeRestarterSystem();
    int ticks_ = 0;
};

/// Runs the tools program's steps for "kill=" until it gives up or would close.
bool KillRun(int pid) {
    AnHourLater system;
    RestarterMachine machine(GetStartMode({Format("kill=%d", pid)}), system, {});
    machine.Show(ProgramFile().parent_path());
    for (int tick = 0; tick < 10 && !machine.Screen().closeRequested; ++tick)
        machine.Step();
    return machine.Screen().closeRequested;
}

TEST(ToolsProgram, KillEndsTheHungMainProgramAndSparesAnyOtherProcess) {
    // An operator's start without a display, which is what "kill=" is for; the service instance is left alone.
    const TempDir scratch;
    const Path root = scratch / "root";
    Spit(root / "Config/Odette.ini", "[Security]\r\nUseTSL=0\r\n");
    Process qx5({"sh", "-c", "unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; exec \"$@\" >\"$0\" 2>&1",
                 scratch / "output", ProgramFile(), "-basepath", root},
                {.environment = {"QX5_LISTEN_ADDRESS=" + LoopbackAddress()}});
    // Its start-up backup is made once it handles SIGTERM, which a hung program then never gets to.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(root / "Backup/QX5StartBackup1.qx5abkp") || qx5.Wait(0ms); }))
        << Slurp(scratch / "output");
    ASSERT_EQ(LockFile::Holder(root / ".qx5.lock"), qx5.Id());
    const CoreServices core(root);
    // A program that answers nothing any more, not even SIGTERM.
    ASSERT_EQ(kill(qx5.Id(), SIGSTOP), 0);
    const Process bystander({"sleep", "600"});

    EXPECT_FALSE(KillRun(bystander.Id()));
    EXPECT_FALSE(KillRun(-1));
    EXPECT_TRUE(IsProcessRunning(qx5.Id()));
    EXPECT_TRUE(KillRun(qx5.Id()));
    EXPECT_EQ(qx5.Wait(60s), 128 + SIGKILL);
    EXPECT_TRUE(IsProcessRunning(bystander.Id()));
    kill(bystander.Id(), SIGKILL);
}

/// The tools program as "dataupdate" runs it without a display: the importer it starts says by its exit code whether
/// the main program may start.
TEST(ToolsProgram, StartsTheMainProgramOnlyAfterTheDataUpdaterSucceeded) {
    const TempDir scratch;
    const Path root = scratch / "root";
    Spit(root / "Config/Odette.ini", "[Security]\r\nUseTSL=0\r\n");
    Path partners;
    {
        const CoreServices core(root);
        partners = DirMan().Decode("$DBASE$\\Partner.dbf");
    }
    const auto toolsProgram = [&] {
        Process tools({"sh", "-c", "unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; exec \"$@\" >\"$0\" 2>&1",
                       scratch / "output", ProgramFile().parent_path() / "qxrestarter", "dataupdate", "-basepath",
                       root},
                      {.environment = {"QX5_LISTEN_ADDRESS=" + LoopbackAddress()}});
        return tools.Wait(120s).value_or(-1);
    };

    Spit(partners, "not a table");
    EXPECT_EQ(toolsProgram(), EXIT_FAILURE) << Slurp(scratch / "output");
    EXPECT_THAT(Slurp(scratch / "output"), HasSubstr("The data update failed. !QX5 is not started."));
    EXPECT_FALSE(LockFile::Holder(root / ".qx5.lock"));

    std::filesystem::remove(partners);
    EXPECT_EQ(toolsProgram(), EXIT_SUCCESS) << Slurp(scratch / "output");
    EXPECT_THAT(Slurp(scratch / "output"), HasSubstr("Update finished"));
    // The holder writes its id just after it takes the lock; until then the file names none.
    std::optional<int> started;
    ASSERT_TRUE(WaitUntil([&] { return (started = LockFile::Holder(root / ".qx5.lock")).value_or(0) > 0; }))
        << Slurp(scratch / "output");
    kill(*started, SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return !IsProcessRunning(*started); }, 60s));
}

} // namespace
} // namespace qx5::test
