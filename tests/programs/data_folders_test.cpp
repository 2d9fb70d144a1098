/*
 * Plants temporary files in the state, preference, database and received folders, calls
 * RemoveLeftStateTemporaries once, and checks what has gone and what the log tells of it. The
 * files differ in age and in name, and only one that is both old and temporary may disappear.
 */
#include "common/folders/dir_manager.h"
#include "common/support/core_fixture.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "programs/qx5/data_folders.h"
#include "support/files.h"

#include <filesystem>

namespace qx5 {
namespace {

using DataFolders = test::CoreTest;

// A kill while a state file was being replaced leaves its temporary file; the next start removes it, and only it.
TEST_F(DataFolders, AStartRemovesTheTemporaryFilesThatAKilledRunLeftBesideItsStateFiles) {
    // An hour back puts the files before this run. With a current time they would look like
    // beingWritten below, which has to stay.
    const auto before = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::vector<Path> left;
    for (const char* folder : {"$STATE$", "$PREF$", "$DBASE$", "$DATA$\\Received"}) {
        left.push_back(test::Spit(HiddenTempName(DirMan().Decode(folder)), "half a state file"));
        std::filesystem::last_write_time(left.back(), before);
    }
    // Just as old, but under its proper name: age alone must not cost a state file its place.
    const Path queue = test::Spit(DirMan().Decode("$STATE$\\EDIProcessing.queue"), "a line\n");
    std::filesystem::last_write_time(queue, before);
    // Same folder and naming as the first file in left, so only its current write time protects
    // it. HiddenTempName has to give a new name on each call here, or this would be the very file
    // expected to vanish.
    const Path beingWritten = test::Spit(HiddenTempName(DirMan().Decode("$STATE$")), "of this run");

    RemoveLeftStateTemporaries();
    for (const Path& file : left) {
        EXPECT_FALSE(FileExists(file)) << file;
        EXPECT_TRUE(Log().Contains(file.native())) << file;
    }
    EXPECT_TRUE(FileExists(queue));
    EXPECT_TRUE(FileExists(beingWritten)) << "a writer of this run may be at work";
    EXPECT_TRUE(Log().Contains("a temporary file that the end of the program left"));
}

} // namespace
} // namespace qx5
