/*
 * Checks which files the background syncer reaches, told by inode, since a descriptor number may
 * pass from one file to another. A test writes files, takes claims on their descriptors and
 * requests syncs, while a gate holds the first sync until Open, so that releases and repeated
 * requests fall at a known moment. The counts given to WaitForBegun and WaitForDone run on from
 * the start of the test.
 */
#include "platform/background_syncer.h"

#include "platform/file_stream.h"
#include "support/files.h"
#include "support/gated_syncs.h"

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

namespace qx5 {
namespace {

ino_t InodeOf(const Path& file) {
    struct stat status {};
    EXPECT_EQ(stat(file.c_str(), &status), 0);
    return status.st_ino;
}

std::unique_ptr<TFileStreamEx> Written(const Path& file) {
    auto stream = std::make_unique<TFileStreamEx>(file, FileMode::CreateNew);
    stream->Write(BytesView("data"));
    return stream;
}

TEST(BackgroundSyncer, ASyncStillRunningWhenItsWriterLetsGoMeetsItsOwnFileNotOneOpenedUnderTheSameNumber) {
    const test::TempDir folder;
    test::GatedSyncs syncs;
    auto first = Written(folder.Get() / "first");
    const int number = first->Handle();
    BackgroundSyncer::Claim claim = syncs.syncer.Take(number);
    ASSERT_TRUE(claim);
    claim.Request();
    ASSERT_TRUE(syncs.WaitForBegun(1));

    // The writer gives the file up mid-sync, without waiting for it, and the system hands its number out again.
    claim.Release();
    first.reset();
    const auto second = Written(folder.Get() / "second");
    // The system gives out the lowest free number, so closing the first file frees it for the
    // second. Were the numbers different, the inode check below would prove nothing.
    ASSERT_EQ(second->Handle(), number);
    syncs.Open();
    EXPECT_EQ(syncs.WaitForDone(1), std::vector{InodeOf(folder.Get() / "first")});
}

TEST(BackgroundSyncer, AFileAskedForTwiceIsSyncedOnceAWithdrawnOneNotAndAFailedSyncStopsNothing) {
    const test::TempDir folder;
    test::GatedSyncs syncs;
    const auto busy = Written(folder.Get() / "busy");
    const auto dropped = Written(folder.Get() / "dropped");
    const auto kept = Written(folder.Get() / "kept");
    BackgroundSyncer::Claim busyClaim = syncs.syncer.Take(busy->Handle());
    BackgroundSyncer::Claim droppedClaim = syncs.syncer.Take(dropped->Handle());
    BackgroundSyncer::Claim keptClaim = syncs.syncer.Take(kept->Handle());
    busyClaim.Request();
    ASSERT_TRUE(syncs.WaitForBegun(1));
    // While the first sync runs, the others wait.
    droppedClaim.Request();
    keptClaim.Request();
    keptClaim.Request();
    droppedClaim.Release();
    syncs.Open();
    const ino_t keptInode = InodeOf(kept->FileName());
    // Four requests come to two syncs: the busy file's, and one for the two requests of the kept
    // file.
    EXPECT_EQ(syncs.WaitForDone(2), (std::vector{InodeOf(busy->FileName()), keptInode}));

    syncs.Fail(true);
    keptClaim.Request();
    // A failed sync counts as done too, so the fourth is the one requested after it.
    syncs.WaitForDone(3);
    syncs.Fail(false);
    keptClaim.Request();
    EXPECT_EQ(syncs.WaitForDone(4).back(), keptInode);

    // A descriptor that cannot be opened again gives no claim, and nothing to sync.
    BackgroundSyncer::Claim none = syncs.syncer.Take(-1);
    EXPECT_FALSE(none);
    none.Request();
}

} // namespace
} // namespace qx5
