#include "common/support/core_fixture.h"
#include "platform/files.h"
#include "support/files.h"
#include "web/request_response.h"
#include "web/session_folders.h"
#include "web/upload_space.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

constexpr std::string_view kFirst = "AAAAAAAAAAAAAAA";
constexpr std::string_view kSecond = "BBBBBBBBBBBBBBB";
constexpr std::string_view kOther = "CCCCCCCCCCCCCCC";

/// A temporary root on a disk whose free space the test sets: 1000 bytes of space for a user, 100 of reserve.
class UploadSpaceTest : public ::testing::Test {
protected:
    /// The status that reserving `bytes` for `user` meets, 0 when it is granted (and given back at once).
    int Refusal(const std::string& user, std::vector<std::string> sessions, std::int64_t bytes) {
        try {
            space_.Reserve(user, std::move(sessions), bytes);
            return 0;
        } catch (const EODHTTPException& error) {
            return error.ResponseNo();
        }
    }
    std::vector<std::string> Berta() const { return {std::string(kFirst), std::string(kSecond)}; }

    test::CoreServices core_;
    test::TempDir root_;
    std::optional<std::uintmax_t> free_ = 1'000'000;
    UploadSpace space_{root_ / "http", {.maxUpload = 800, .userSpace = 1000, .diskReserve = 100}, [this](const Path&) {
                           return free_;
                       }};
};

TEST_F(UploadSpaceTest, AUsersUploadsInAllTheirSessionsShareOneSpaceUntilTheyEnd) {
    {
        UploadSpace::Reservation first = space_.Reserve("berta", Berta(), 600);
        EXPECT_EQ(Refusal("berta", Berta(), 401), 413) << "in another session of hers";
        EXPECT_EQ(Refusal("berta", Berta(), 400), 0);
        EXPECT_EQ(Refusal("anna", {std::string(kOther)}, 800), 0) << "another user's space is his own";
        EXPECT_EQ(Refusal("berta", Berta(), 801), 413) << "above one upload's limit";
    }
    EXPECT_EQ(space_.Reserved("berta"), 0) << "an upload that ended, however, gives its room back";
    EXPECT_EQ(Refusal("berta", Berta(), 800), 0);

    // What her sessions keep counts, files still arriving only by their reservation.
    test::Spit(MakeSessionUploadFolder(root_ / "http", kSecond) / "kept.bin", std::string(300, 'k'));
    test::Spit(SessionUploadFolder(root_ / "http", kSecond) / ".qx5-arriving.tmp", std::string(500, 'h'));
    EXPECT_EQ(Refusal("berta", Berta(), 701), 413);
    EXPECT_EQ(Refusal("berta", Berta(), 700), 0);
}

TEST_F(UploadSpaceTest, APublishedFileCountsOnceWhileItsUploadGoesOn) {
    const Path folder = MakeSessionUploadFolder(root_ / "http", kFirst);
    UploadSpace::Reservation upload = space_.Reserve("berta", Berta(), 650);
    test::Spit(folder / ".qx5-a.tmp", std::string(600, 'a'));
    upload.Wrote(620);
    upload.Publish(600, [&] { MoveFile(folder / ".qx5-a.tmp", folder / "a.bin"); });
    EXPECT_EQ(upload.Bytes(), 50) << "the rest of the body";
    EXPECT_EQ(Refusal("berta", Berta(), 351), 413);
    EXPECT_EQ(Refusal("berta", Berta(), 350), 0);

    // A body of untold size takes its room in steps, each within the space.
    UploadSpace::Reservation untold = space_.Reserve("berta", Berta(), 0);
    untold.Grow(300);
    EXPECT_THROW(untold.Grow(51), EODHTTPException);
    EXPECT_EQ(untold.Bytes(), 300) << "a refused step takes nothing";
}

TEST_F(UploadSpaceTest, TheDiskKeepsItsReserveBesideEveryUploadUnderWay) {
    free_ = 1000;
    UploadSpace::Reservation anna = space_.Reserve("anna", {std::string(kOther)}, 500);
    EXPECT_EQ(Refusal("berta", Berta(), 401), 507) << "500 free, of which 100 stay free";
    EXPECT_EQ(Refusal("berta", Berta(), 400), 0);
    // What an upload has written is gone from the free space already, and counts there only.
    free_ = 700;
    anna.Wrote(300);
    EXPECT_EQ(Refusal("berta", Berta(), 400), 0);
    EXPECT_EQ(Refusal("berta", Berta(), 401), 507);
    free_ = std::nullopt;
    EXPECT_EQ(Refusal("berta", Berta(), 800), 0) << "a disk that does not tell is not judged";
}

} // namespace
} // namespace qx5
