#include "oftp/session/spare_hidden_file.h"

#include "oftp/session/reception_spare.h"

#include "channels/incoming_file.h"
#include "platform/folder_listing.h"
#include "support/files.h"
#include "support/wait.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace qx5 {
namespace {

TEST(SpareHiddenFile, TheSpareIsAnEmptyHiddenFileThatOnlyAReceptionInItsFolderTakesAndThatNeverOutlivesItsOwner) {
    const test::TempDir in;
    const test::TempDir other;
    {
        SpareHiddenFile spare;
        spare.Prepare(in.Get());
        const std::optional<Path> taken = spare.Take(in.Get());
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->parent_path(), in.Get());
        EXPECT_TRUE(IsHiddenTempName(*taken));
        EXPECT_EQ(std::filesystem::file_size(*taken), 0U);
        EXPECT_TRUE(ListFolder(in.Get()).empty()) << "no scanner sees it";
        EXPECT_FALSE(spare.Take(in.Get())) << "taken once";
        std::filesystem::remove(*taken);

        // Made for another folder: it goes, and the reception makes its own file.
        spare.Prepare(in.Get());
        EXPECT_FALSE(spare.Take(other.Get()));
        EXPECT_TRUE(test::HiddenTempFiles(in.Get()).empty());

        spare.Prepare(in.Get());
        spare.Discard();
        EXPECT_TRUE(test::HiddenTempFiles(in.Get()).empty()) << "discarded when no file is to come";
        EXPECT_FALSE(spare.Take(in.Get()));

        spare.Prepare(in.Get());
        spare.Prepare(in.Get());
        spare.Prepare(in.Get() / "missing");
        EXPECT_FALSE(spare.Take(in.Get() / "missing")) << "a folder it cannot make one in";
        EXPECT_TRUE(test::HiddenTempFiles(in.Get()).empty()) << "each spare made before goes";

        spare.Prepare(in.Get());
    }
    EXPECT_TRUE(test::HiddenTempFiles(in.Get()).empty()) << "the owner's end takes its spare along";
}

// A folder whose owner tracks its changes, as the receipt queue does: each making and removal goes through the owner,
// and a spare made or being made in the folder is kept for the next file.
TEST(SpareHiddenFile, EachChangeToATrackedFolderGoesThroughItsOwner) {
    const test::TempDir queue;
    std::vector<std::size_t> seen; // hidden files in the folder after each change
    SpareHiddenFile spare([&](const std::function<void()>& change) {
        change();
        seen.push_back(test::HiddenTempFiles(queue.Get()).size());
    });
    spare.Prepare(queue.Get());
    spare.Prepare(queue.Get());
    const std::optional<Path> taken = spare.Take(queue.Get());
    ASSERT_TRUE(taken);
    EXPECT_EQ(seen, std::vector<std::size_t>{1}) << "prepared twice, made once";
    std::filesystem::remove(*taken);

    spare.Prepare(queue.Get());
    spare.Discard();
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 1, 0}));
}

TEST(SpareHiddenFile, ASpareThatACrashLeftIsRemovedAtTheStartWithTheCutOffReceptions) {
    const test::TempDir in;
    SpareHiddenFile spare;
    spare.Prepare(in.Get());
    const std::optional<Path> left = spare.Take(in.Get()); // the owner never got to delete it
    ASSERT_TRUE(left);
    spare.Prepare(in.Get()); // made ahead for a file that never came
    test::Spit(*left, "part of a file");
    // The spare is made on the lane: what a crash leaves is there before the start looks.
    ASSERT_TRUE(test::WaitUntil([&] { return test::HiddenTempFiles(in.Get()).size() == 2; }));
    EXPECT_EQ(RemoveCutOffReceptions(in.Get()), std::vector<Path>{*left}) << "only the one with data is named";
    EXPECT_TRUE(test::HiddenTempFiles(in.Get()).empty());
}

// In a folder where others write meanwhile, as in the receipt queue, only what is left of spares is removed.
TEST(SpareHiddenFile, OnlyTheSparesThatACrashLeftAreRemovedWhereOthersWrite) {
    const test::TempDir queue;
    SpareHiddenFile spare;
    spare.Prepare(queue.Get());
    const std::optional<Path> left = spare.Take(queue.Get());
    ASSERT_TRUE(left);
    const Path writing = test::Spit(HiddenTempName(queue.Get()), "a receipt in the making");
    EXPECT_EQ(RemoveLeftSpares(queue.Get()), std::vector<Path>{*left});
    EXPECT_EQ(test::HiddenTempFiles(queue.Get()), std::vector<Path>{writing});
}

// The next file of a reception starts in the spare made in its folder; without one there, or with one that is gone by
// then, it is made anew, and no spare is left behind.
TEST(ReceptionSpare, TheNextFileStartsInTheSpareOfItsFolderOrElseInAFileMadeAnew) {
    const test::TempDir in;
    const test::TempDir other;
    ReceptionSpare spare;
    IncomingData data;
    spare.Prepare(in.Get());
    ASSERT_TRUE(spare.StartIn(data, in.Get(), {}));
    EXPECT_TRUE(data.IsOpen());
    EXPECT_EQ(data.Data().parent_path(), in.Get());
    data.Close();
    data.Discard();

    spare.Prepare(in.Get());
    EXPECT_FALSE(spare.StartIn(data, other.Get(), {})) << "made for another folder";
    EXPECT_TRUE(test::HiddenTempFiles(in.Get()).empty());

    spare.Prepare(in.Get());
    ASSERT_TRUE(test::WaitUntil([&] { return test::HiddenTempFiles(in.Get()).size() == 1; }));
    std::filesystem::remove(test::HiddenTempFiles(in.Get()).front());
    EXPECT_FALSE(spare.StartIn(data, in.Get(), {})) << "gone before the file came";
    EXPECT_FALSE(data.IsOpen());
    EXPECT_TRUE(test::HiddenTempFiles(in.Get()).empty());
}

} // namespace
} // namespace qx5
