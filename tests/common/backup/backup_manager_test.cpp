/*
 * Runs the backup manager on temporary folders and checks its output with shell tools instead of
 * its own code. Items are registered with a type, and a run collects those that fit its own type
 * into an archive or a folder. Runs started through the manager continue after the call returns,
 * so a test has to wait for them before it looks at files, hooks or the log. The daily backup is
 * driven by a test clock and explicit timer ticks.
 */
#include "common/backup/backup_manager.h"
#include "common/support/core_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/shell.h"
#include "support/wait.h"

#include <semaphore>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TBackupType;
using ::testing::HasSubstr;

class BackupTest : public test::CoreTest {
protected:
    // A failed assertion leaves only this helper; after a timeout the calling test still goes on
    // to its own checks.
    static void Finish() {
        ASSERT_TRUE(test::WaitUntil([] { return !Backup().Busy(); }));
    }
    // The command passes through a shell in the target folder, so a member pattern must bring its
    // own quotes or the shell may expand it.
    std::string Unzip(const std::string& options, const std::string& member = "") {
        return test::ShellOutput("unzip " + options + " a.zip " + member, target.Get());
    }

    test::TempDir target;
};

TEST_F(BackupTest, AnArchiveHoldsTheItemsOfItsTypeAtTheirPlaces) {
    const test::TempDir elsewhere;
    PutFile("$DATA$\\all.txt", "all");
    PutFile("$DATA$\\auto.txt", "auto");
    PutFile("$DATA$\\Parts\\a.xml", test::Noise(300'000));
    PutFile("$DATA$\\Parts\\empty.xml", "");
    PutFile("$DATA$\\Parts\\other.txt", "other");
    Backup().RegisterFile("$DATA$\\all.txt");
    Backup().RegisterFile("$DATA$\\ALL.txt"); // found whatever its case, so the same file
    Backup().RegisterFile("$DATA$\\missing.txt");
    Backup().RegisterFile("$DATA$\\auto.txt", btAutomatic);
    Backup().RegisterExternalBackup(btAll, {"broken"}, [](const AddToBackup&) { throw Exception("no luck"); });
    Backup().RegisterDirectory("$DATA$\\Parts", "*.xml", btManualAndDaily);
    // A file from outside the data folder is stored under its bare name at the top of the archive.
    Backup().RegisterFiles({test::Spit(elsewhere / "far.txt", "far")});

    ASSERT_TRUE(Backup().ExecuteZip({.file = target / "a.zip", .comment = "by hand"}));
    Finish();
    EXPECT_EQ(Unzip("-Z1"), "all.txt\nParts/a.xml\nParts/empty.xml\nfar.txt\n");
    // The pattern matches both XML files, but the empty one adds no bytes, so the output equals
    // the noise alone.
    EXPECT_EQ(Unzip("-p", "'Parts/*'"), test::Noise(300'000));
    EXPECT_THAT(Unzip("-z"), HasSubstr("by hand"));
    // Only the owner may read the archive, and as `ls -A` lists hidden names too, no temporary
    // file can have stayed beside it.
    EXPECT_EQ(test::ShellOutput("stat -c %a a.zip; ls -A", target.Get()), "600\na.zip\n");
    // A single entry: the missing file is passed over silently, and the item that throws is logged
    // without stopping the run.
    EXPECT_THAT(Log().Errors(), ::testing::ElementsAre(HasSubstr("no luck")));

    // A copy into a folder is a manual backup too, without what only the automatic ones hold.
    ASSERT_TRUE(Backup().Execute(target / "copy"));
    Finish();
    // The C locale sorts by bytes, which puts the capital P before the small letters on any
    // machine.
    EXPECT_EQ(test::ShellOutput("cd copy && find . -type f | LC_ALL=C sort", target.Get()),
              "./Parts/a.xml\n./Parts/empty.xml\n./all.txt\n./far.txt\n");
}

TEST_F(BackupTest, OnlyAnItemThatIsThereHasItsOwnerCalledAndAFolderOfTablesIsNamedInItsErrors) {
    std::vector<std::string> calls;
    // Each hook copies the name, because it runs long after this call, but refers to `calls`,
    // which must outlive the run.
    const auto hooks = [&](const std::string& name) {
        return BackupHooks{[&calls, name] { calls.push_back("start " + name); },
                           [&calls, name] { calls.push_back("end " + name); }};
    };
    PutFile("$DATA$\\here.txt", "here");
    PutFile("$DATA$\\Folder\\a.txt", "a");
    PutFile("$DATA$\\Tables\\broken.dbf", "no table at all");
    Backup().RegisterFile("$DATA$\\here.txt", btAll, hooks("here"));
    Backup().RegisterFile("$DATA$\\gone.txt", btAll, hooks("gone"));
    Backup().RegisterDirectory("$DATA$\\Folder", "*.*", btAll, false, hooks("folder"));
    Backup().RegisterDirectory("$DATA$\\NoFolder", "*.*", btAll, false, hooks("no folder"));
    // A list differs from a single file: its hooks run although the one file in it is gone.
    Backup().RegisterFiles({"$DATA$\\gone.txt"}, btAll, hooks("files"));
    Backup().RegisterDBDirectory("$DATA$\\Tables", "*.dbf");

    ASSERT_TRUE(Backup().ExecuteZip({.file = target / "a.zip"}));
    Finish();
    EXPECT_THAT(calls, ::testing::ElementsAre("start here", "end here", "start folder", "end folder", "start files",
                                              "end files"));
    const std::string folder = DirMan().Decode("$DATA$\\Tables").string();
    EXPECT_THAT(Log().Errors(), ::testing::ElementsAre(HasSubstr("\"" + folder + "\"")));
}

TEST_F(BackupTest, ARunThatIsEndedLeavesThePreviousArchive) {
    test::Spit(target / "a.zip", "previous");
    std::stop_source stop;
    // The stop is requested by the end hook of the only item, when its data has been handled but
    // the archive is not yet finished.
    const TBackupFile item{.files = {PutFile("$DATA$\\x", "x")}, .hooks = {{}, [&] { stop.request_stop(); }}};
    BackupExecutor({item}, Root(), stop.get_token()).WriteArchive({.file = target / "a.zip"});
    // The old content has no line end, so the listing follows it directly. The listing also shows
    // that no half-written file remains.
    EXPECT_EQ(test::ShellOutput("cat a.zip; ls -A", target.Get()), "previousa.zip\n");
}

TEST_F(BackupTest, TheDailyBackupRunsOnceAndWaitsForOneThatIsRunning) {
    Settings().Set(kDailyBackupActive, true);
    Settings().Set(kBackupAsZip, true);
    // The time is a fraction of a day: 2.0 / 24 is 02:00, eight hours before the clock's start at
    // 10:00.
    Settings().Set(kBackUpTime, 2.0 / 24);
    Settings().Set(kBackupDestinationPath, target.Get());
    const Path daily = target / "QX5_Backup.qx5bkp";
    TestClock clock(DateTime::From({2025, 3, 3, 10}));
    const auto tickAfter = [&](Milliseconds span) {
        clock.Advance(span);
        Backup().TimerProc();
    };
    tickAfter(0h);
    tickAfter(5h);
    Finish();
    EXPECT_FALSE(FileExists(daily)) << "started after its time, it waits for the next day";

    std::binary_semaphore proceed(0);
    // Blocks the run below until the semaphore is released, so that it is surely still busy when
    // the daily time comes.
    Backup().RegisterExternalBackup(btAutomatic, {}, [&](const AddToBackup&) { proceed.acquire(); });
    Backup().ExecuteZip({.file = target / "a.zip", .type = btAutomatic});
    // From 15:00 this leads to 02:00:01 of the next day. The daily backup is due but has to wait,
    // and the tick after the release starts it.
    tickAfter(11h + 1s);
    proceed.release();
    Finish();
    tickAfter(1s);
    Finish();
    // Success proves that the file was written, and removing it lets the last tick show whether a
    // second one would appear.
    EXPECT_TRUE(DeleteFile(daily));
    tickAfter(1s);
    Finish();
    EXPECT_FALSE(FileExists(daily));
}

TEST_F(BackupTest, OfFiveStartUpArchivesTheOldestIsReplaced) {
    // Each file is created before the next name is asked for, so five names get used up. The third
    // is 9 hours old, hence the 3 in the name expected below.
    for (const auto age : {2h, 1h, 9h, 3h, 4h}) {
        const Path file = Backup().GetAutobackupFileName(TAutoBackupFileNameMode::fnmStart);
        SetFileTime(test::Spit(file, ""), SystemNow() - age);
    }
    EXPECT_EQ(Backup().GetAutobackupFileName(TAutoBackupFileNameMode::fnmStart),
              Root() / "Backup/QX5StartBackup3.qx5abkp");
}

} // namespace
} // namespace qx5
