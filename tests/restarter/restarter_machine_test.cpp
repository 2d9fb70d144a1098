/*
 * Steps the restarter's state machine by hand against a fake system and checks the screen it shows
 * after each step. Start builds the machine from command line parameters and shows it; from then
 * on Step stands for one tick of its timer, and Settle ticks until the machine stops or asks to
 * close. The fake's fields say which programs run, what blocks and what fails, and they record
 * each start, updater run and termination. A test changes these fields between ticks to play the
 * outside world. Time for the countdown is a field too, so a minute passes without waiting.
 */
#include "restarter/restarter_machine.h"

#include "common/support/core_fixture.h"
#include "packages/package_download.h"
#include "packages/package_manager.h"
#include "packages/register.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;

/// The processes around the tools program, as a test sets them.
class FakeSystem final : public IRestarterSystem {
public:
    MainProgramState MainProgram() override { return mainProgram; }
    // Has a value only while a main program runs, as an id without a process would mislead the
    // machine.
    std::optional<int> MainProgramId() override {
        return mainProgram == MainProgramState::None ? std::nullopt : std::optional(mainPid);
    }
    std::optional<std::string> BlockingPrograms() override { return blocking; }
    // The main program's id follows its state, so ending it also makes this false. All other ids
    // share the one answer in otherRuns.
    bool IsRunning(int pid) override { return pid == mainPid ? mainProgram != MainProgramState::None : otherRuns; }
    bool Terminate(int pid) override {
        // Each attempt is recorded, even one that fails, so an empty list proves that nothing was
        // tried.
        terminated.push_back(pid);
        if (pid == mainPid && terminable)
            mainProgram = MainProgramState::None;
        return pid == mainPid && terminable;
    }
    bool MainProgramPresent(const Path&) override { return programPresent; }
    bool DataUpdaterPresent() override { return updaterPresent; }
    int RunDataUpdater() override {
        ++updaterRuns;
        return updaterExitCode;
    }
    void StartMainProgram(const Path&) override {
        // The error is thrown before the count goes up, so starts holds successful starts only.
        if (startError)
            throw EOSError("Cannot start qx5", startError);
        ++starts;
    }
    std::chrono::steady_clock::time_point Now() override { return now; }

    MainProgramState mainProgram = MainProgramState::None;
    int mainPid = 4711;
    bool otherRuns = true;
    bool terminable = true;
    std::optional<std::string> blocking;
    bool programPresent = true;
    bool updaterPresent = true;
    int updaterExitCode = 0;
    int updaterRuns = 0;
    int startError = 0;
    int starts = 0;
    std::vector<int> terminated;
    // Stands still unless a test adds to it.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(1h);
};

class RestarterMachineTest : public test::CoreTest {
protected:
    RestarterMachineTest() { RegisterPackages(GetServices()); }

    RestarterMachine& Start(const CommandLine& parameters) {
        // Replaces the machine of an earlier call. The fake system is passed to each of them and
        // stays the same object, so assigning a new FakeSystem to it resets it in place.
        machine_.emplace(GetStartMode(parameters), system,
                         RestarterMachine::Events{.line = [this](const std::string& line) { lines.push_back(line); }});
        machine_->Show(Root());
        return *machine_;
    }
    /// Ticks until the machine stops its timer or asks to close; the data updater runs on a thread of its own.
    void Settle() {
        // The limit uses the real clock, because the fake one does not move by itself and could
        // never end the loop. When it runs out the loop simply stops, and the test's checks then
        // fail.
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (machine_->Screen().timerOn && !machine_->Screen().closeRequested &&
               std::chrono::steady_clock::now() < limit) {
            machine_->Step();
            std::this_thread::yield();
        }
    }

    // The system and the lines are declared before the machine that uses them, so they are
    // destroyed after it.
    FakeSystem system;
    std::vector<std::string> lines;
    std::optional<RestarterMachine> machine_;
};

TEST_F(RestarterMachineTest, KillCountsDownAMinuteThenEndsTheHungMainProgram) {
    system.mainProgram = MainProgramState::Desktop;
    RestarterMachine& machine = Start({"kill=4711"});
    EXPECT_EQ(machine.Screen().caption, "!QX5 Monitor (Process ID: 4711)");
    EXPECT_FALSE(machine.Screen().cancel.enabled);
    machine.Step();
    // The first tick starts the count, so it shows the full 60 seconds.
    EXPECT_EQ(machine.Screen().status, "Waiting for !QX5 to close... 60");
    system.now += 60s;
    machine.Step();
    EXPECT_EQ(machine.Screen().status, "Waiting for !QX5 to close... 0");
    // At exactly 60 seconds the display is at 0 but the program is still left alone. It takes one
    // second more to move on.
    EXPECT_TRUE(system.terminated.empty());
    system.now += 1s;
    machine.Step();
    // The termination is announced in one tick and carried out in the next, so the message is on
    // screen before the process is ended.
    EXPECT_EQ(machine.Screen().status, "Terminating Process 4711");
    machine.Step();
    EXPECT_THAT(system.terminated, ::testing::ElementsAre(4711));
    EXPECT_EQ(machine.Screen().status, "!QX5 terminated successfully.");
    machine.Step();
    EXPECT_TRUE(machine.Screen().closeRequested);
}

// Four cases give an id that is not the main program's: a foreign process, 0, -1 and text that is
// no number. The window stays open for them. In the fifth case the process no longer exists, so
// there is nothing to wait for and the machine closes.
TEST_F(RestarterMachineTest, KillSparesEveryProcessThatIsNotTheMainProgram) {
    struct Case {
        const char* parameter;
        bool otherRuns;
        bool closes;
    };
    for (const Case c : {Case{"kill=999", true, false}, Case{"kill=0", true, false}, Case{"kill=-1", true, false},
                         Case{"kill=abc", true, false}, Case{"kill=999", false, true}}) {
        // Each case needs a fresh system, since the record of terminations must not carry over.
        system = FakeSystem{};
        system.mainProgram = MainProgramState::Desktop;
        system.otherRuns = c.otherRuns;
        RestarterMachine& machine = Start({c.parameter});
        // 61 seconds is past the countdown, and five ticks are more than the three that
        // announcing, ending and closing take for the main program. A wrong kill would have
        // happened by then.
        system.now += 61s;
        for (int tick = 0; tick < 5; ++tick)
            machine.Step();
        EXPECT_TRUE(system.terminated.empty()) << c.parameter;
        EXPECT_TRUE(machine.Screen().cancel.enabled) << c.parameter;
        EXPECT_EQ(machine.Screen().closeRequested, c.closes) << c.parameter;
    }
}

// The id is the right one, but it belongs to the service, which is not to be ended even on
// request.
TEST_F(RestarterMachineTest, KillLeavesTheServiceInstanceAlone) {
    system.mainProgram = MainProgramState::Service;
    RestarterMachine& machine = Start({"kill=4711"});
    machine.Step();
    machine.Step();
    EXPECT_TRUE(machine.Screen().closeRequested);
    EXPECT_TRUE(system.terminated.empty());
}

TEST_F(RestarterMachineTest, WaitsForCompanionsAndTheServiceBeforeChangingFiles) {
    system.blocking = "Please close the following applications to continue:\r\n!QX5 Software Updater (updateqx)\r\n";
    RestarterMachine& machine = Start({"dataupdate"});
    machine.Step();
    machine.Step();
    // Two ticks with a blocking program leave the machine in its first state, with the blocking
    // text as its status.
    EXPECT_EQ(machine.State(), 0);
    EXPECT_EQ(machine.Screen().status, *system.blocking);
    system.blocking.reset();
    // With nothing in the way the update runs once, and only after it does the main program start.
    Settle();
    EXPECT_EQ(system.updaterRuns, 1);
    EXPECT_EQ(system.starts, 1);
    EXPECT_TRUE(machine.Screen().closeRequested);
}

TEST_F(RestarterMachineTest, AFailedDataUpdateIsReportedAndTheMainProgramIsNotStarted) {
    system.updaterExitCode = 3;
    RestarterMachine& machine = Start({"dataupdate"});
    Settle();
    EXPECT_EQ(system.updaterRuns, 1);
    EXPECT_EQ(system.starts, 0);
    EXPECT_FALSE(machine.Screen().closeRequested);
    EXPECT_EQ(machine.Screen().exitCode, EXIT_FAILURE);
    EXPECT_EQ(machine.Screen().status, "The data update failed. !QX5 is not started.");
    EXPECT_THAT(lines, Contains("The data updater ended with exit code 3."));

    // The second case has the updater's executable missing instead of failing. It must stop the
    // start in the same way, even though a restart was asked for as well.
    system = FakeSystem{};
    system.updaterPresent = false;
    Start({"restart", "dataupdate"});
    Settle();
    EXPECT_EQ(system.starts, 0);
    EXPECT_THAT(machine_->Screen().status, HasSubstr("The data updater executable doesn't exist!"));
}

TEST_F(RestarterMachineTest, AMainProgramThatCannotStartIsReportedAndTheWindowStays) {
    system.startError = ENOENT;
    RestarterMachine& machine = Start({"restart"});
    Settle();
    EXPECT_EQ(machine.Screen().status, "Error starting !QX5");
    // The line gives the system's reason for ENOENT, while the status says only that the start
    // failed.
    EXPECT_THAT(lines, Contains("The specified file was not found."));
    EXPECT_FALSE(machine.Screen().closeRequested);
}

TEST_F(RestarterMachineTest, WithoutTheMainProgramsExecutableNothingIsDone) {
    system.programPresent = false;
    RestarterMachine& machine = Start({"restart"});
    // There is no tick before this check: showing the machine is enough for it to find the
    // executable missing and give up.
    EXPECT_EQ(machine.Screen().status, "Unable to restart !QX5. \"qx5\" not found.");
    EXPECT_TRUE(machine.Screen().closeRequested);
    EXPECT_EQ(machine.Screen().exitCode, EXIT_FAILURE);
}

TEST_F(RestarterMachineTest, ARestartSaysThatTheMainProgramClosedOnlyWhenItRan) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running);
        system.mainProgram = running ? MainProgramState::Desktop : MainProgramState::None;
        std::vector<std::string> statuses;
        // The machine is built here and not with Start, because this test needs the event for
        // changes. It collects the statuses in turn and drops repeats, so that one which shows for
        // only a moment is still caught.
        machine_.emplace(GetStartMode({"restart"}), system, RestarterMachine::Events{.changed = [&] {
                             if (statuses.empty() || statuses.back() != machine_->Screen().status)
                                 statuses.push_back(machine_->Screen().status);
                         }});
        machine_->Show(Root());
        // This tick lets the machine see the program running in the second round. Without it the
        // program would already be gone when the machine first looks.
        machine_->Step();
        system.mainProgram = MainProgramState::None;
        Settle();
        EXPECT_THAT(statuses, Contains(running ? "!QX5 closed." : "!QX5 is not running."));
        EXPECT_THAT(statuses, ::testing::Not(Contains(running ? "!QX5 is not running." : "!QX5 closed.")));
    }
    // One start for each round, as the system is not reset between them.
    EXPECT_EQ(system.starts, 2);
}

TEST_F(RestarterMachineTest, TheChoicePageComesOnceTheMainProgramHasClosed) {
    system.mainProgram = MainProgramState::Desktop;
    // Without parameters the machine asks the user what to do, but it still waits for the main
    // program to close first.
    RestarterMachine& machine = Start({});
    EXPECT_EQ(machine.Screen().caption, "!QX5 Tools");
    machine.Step();
    EXPECT_EQ(machine.Screen().status, "Waiting for !QX5 to close...");
    system.mainProgram = MainProgramState::None;
    // Returns because the choice page stops the timer: from here on the user's choices drive the
    // machine.
    Settle();
    EXPECT_EQ(machine.Screen().page, RestarterPage::ManualSelect);
    machine.ChooseRestore();
    EXPECT_EQ(machine.Mode(), TRestartMode::rmRestore);
    EXPECT_EQ(machine.Screen().page, RestarterPage::Restore);
    EXPECT_FALSE(machine.Screen().timerOn);
}

TEST_F(RestarterMachineTest, ARestoreChecksAgainThatNothingUsesTheData) {
    RestarterMachine& machine = Start({"restore"});
    Settle();
    machine.ChooseRestore();
    // An archive without entries, so a restore that really runs reports 0 files.
    const Path archive = PutFile("$DATA$\\backup.qx5bkp", "PK\x05\x06" + std::string(18, '\0'));
    system.mainProgram = MainProgramState::Desktop;
    machine.RestoreBackup(archive);
    EXPECT_EQ(machine.Screen().status, "Waiting for !QX5 to close...");
    // No line was written, so the restore did not begin. The check is made at the moment of the
    // restore, because a program may have been started since the page was shown.
    EXPECT_TRUE(lines.empty());
    system.mainProgram = MainProgramState::None;
    system.blocking = "!QX5 Windows Service still running. Please stop the service to continue.";
    machine.RestoreBackup(archive);
    EXPECT_EQ(machine.Screen().status, *system.blocking);
    EXPECT_TRUE(lines.empty());
    system.blocking.reset();
    machine.RestoreBackup(archive);
    EXPECT_THAT(lines, Contains("Restoring data backup finished. 0 files restored"));
    // After a restore the machine turns to restarting, and the same button then offers to start
    // the main program.
    EXPECT_EQ(machine.Mode(), TRestartMode::rmRestart);
    EXPECT_EQ(machine.Screen().restore.text, "Start !QX5");
    machine.StartMainProgramNow();
    EXPECT_EQ(system.starts, 1);
}

TEST_F(RestarterMachineTest, ARollbackFromTheChoicePageChecksAgainThatNothingUsesTheProgram) {
    // Two versions are imported, and the later one, 5.1.8, is the one in use.
    for (const TPackageVersion version : {TPackageVersion{5, 1, 7}, TPackageVersion{5, 1, 8}}) {
        TPackage product;
        product.GUID = *Guid::Parse(kProductPackageGuid);
        product.Version = version;
        PackageManager().ImportPackage(product, false);
    }
    RestarterMachine& machine = Start({});
    Settle();
    machine.ChooseRollback();
    // Only 5.1.7 is offered, as the version in use is not something to roll back to.
    ASSERT_EQ(machine.Screen().versions.size(), 1U);
    machine.SelectVersion(0);
    system.mainProgram = MainProgramState::Desktop;
    machine.RollbackToSelected();
    machine.Step();
    machine.Step();
    // The machine stays in this state while the main program runs and also while the service
    // blocks, and goes on only when both are gone.
    EXPECT_EQ(machine.State(), 2);
    EXPECT_EQ(machine.Screen().status, "Waiting for !QX5 to close...");
    system.mainProgram = MainProgramState::None;
    system.blocking = "!QX5 Windows Service still running. Please stop the service to continue.";
    machine.Step();
    EXPECT_EQ(machine.State(), 2);
    EXPECT_EQ(machine.Screen().status, *system.blocking);
    // Nothing has been changed as long as the machine waits.
    EXPECT_EQ(PackageManager().GetPackageInfo(*Guid::Parse(kProductPackageGuid))->version, (TPackageVersion{5, 1, 8}));

    system.blocking.reset();
    Settle();
    EXPECT_EQ(PackageManager().GetPackageInfo(*Guid::Parse(kProductPackageGuid))->version, (TPackageVersion{5, 1, 7}));
    // The main program is started once, after the rollback to 5.1.7 is complete.
    EXPECT_EQ(system.starts, 1);
}

} // namespace
} // namespace qx5
