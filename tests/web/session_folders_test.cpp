/*
 * Builds a temporary root with one genuine session folder, several lookalikes and links to a
 * foreign folder, then checks that the cleanup removes the genuine one alone.
 */
#include "support/files.h"
#include "web/session_folders.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace qx5 {
namespace {

TEST(SessionFolders, CleaningUpRemovesOnlyTheServersOwnFoldersAndFollowsNoLink) {
    const test::TempDir root;
    const test::TempDir outside;
    test::Spit(outside / "precious.txt", "keep");
    const Path temp = root / "http";
    test::Spit(MakeSessionUploadFolder(temp, "AbCdEfGhIjKlMnO") / "upload.bin", "upload");
    // This link lies inside the folder to be deleted. The removal must delete the link itself and
    // not what it points to.
    std::filesystem::create_directory_symlink(outside.Get(), SessionFolder(temp, "AbCdEfGhIjKlMnO") / "link");
    test::Spit(temp / "ZZZZZZZZZZZZZZZ" / "operator.txt", "not ours: no mark"); // looks like a session, is none
    test::Spit(temp / "notes.txt", "the operator's");
    // Named like a session, but a link: it must neither be followed nor removed.
    std::filesystem::create_directory_symlink(outside.Get(), temp / "QQQQQQQQQQQQQQQ");

    EXPECT_EQ(ClearSessionFolders(temp), 1);
    EXPECT_FALSE(std::filesystem::exists(SessionFolder(temp, "AbCdEfGhIjKlMnO")));
    EXPECT_EQ(test::Slurp(outside / "precious.txt"), "keep");
    EXPECT_TRUE(std::filesystem::exists(temp / "ZZZZZZZZZZZZZZZ" / "operator.txt"));
    EXPECT_TRUE(std::filesystem::exists(temp / "notes.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(temp / "QQQQQQQQQQQQQQQ"));
    // After the cleanup only the owner may enter the root folder.
    EXPECT_EQ(std::filesystem::status(temp).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // A root that does not exist counts as empty and is no error.
    EXPECT_EQ(ClearSessionFolders(root / "missing"), 0);
}

} // namespace
} // namespace qx5
