/*
 * Follows outgoing files through a partner's outgoing folder: planning the copies into it, listing
 * and renaming what lies there, and packing several files into one archive. The fixture puts a.txt
 * and b.txt there first, so they serve as namesakes, as listed lines and as archive members.
 * Questions and errors are read back from the recorded dialogs. Packing receives its writing and
 * removing steps as functions, which lets the tests make either one fail without touching the
 * disk.
 */
#include "common/partners/partners.h"
#include "gui/jobs/new_job/outgoing_files.h"
#include "gui/support/gui_fixture.h"
#include "jobs/register.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "support/files.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

class OutgoingFilesTest : public GuiTest {
protected:
    OutgoingFilesTest() {
        RegisterJobs(GetServices());
        for (const char* name : {"b.txt", "a.txt"})
            Spit(partner_.outDir / name, std::string("data of ") + name);
    }
};

TEST_F(OutgoingFilesTest, OnlyFilesWithContentAreCopiedAndANamesakeOnlyWhenAllowed) {
    const TempDir source;
    for (const char* name : {"drawing.stp", "a.txt", "b.txt"})
        Spit(source.Get() / name, "solid");
    Spit(source.Get() / "empty.txt", "");
    Spit(source.Get() / ".hidden", "x");
    std::filesystem::create_directories(source.Get() / "folder");
    // Answers are used up in the order of the questions: Yes goes to a.txt, No to b.txt. Swapping
    // the last two sources below would swap the outcome.
    Dialogs().Answer(TModalResult::mrYes);
    Dialogs().Answer(TModalResult::mrNo);
    const Path out = partner_.outDir;
    const auto copies =
        PlanCopies(out, {source / "drawing.stp", source / "empty.txt", source / ".hidden", source / "folder",
                         source / "missing.txt", source / "a.txt", source / "b.txt"});
    // The empty, hidden and missing files and the folder drop out without a message, as the two
    // recorded questions show. The result is a plan of source and target pairs.
    EXPECT_THAT(copies,
                ElementsAre(Pair(source / "drawing.stp", out / "drawing.stp"), Pair(source / "a.txt", out / "a.txt")));
    EXPECT_THAT(Dialogs().Texts(),
                ElementsAre(HasSubstr("\"a.txt\" already exists"), HasSubstr("\"b.txt\" already exists")));
}

TEST_F(OutgoingFilesTest, AVirtualNameLongerThanAnOftpDatasetNameIsRefusedNotCut) {
    OutgoingFiles files;
    files.LoadForJob(*Partners().CreatePartnerInstance(partner_.keyCode));
    EXPECT_EQ(files.ListedFor(), partner_.keyCode);
    TFileLine* line = files.Find(partner_.outDir / "a.txt");
    ASSERT_NE(line, nullptr);
    // The name has 28 characters, two above the limit, which applies only when the last argument
    // is true. A refusal leaves the earlier name, the upper-case form of a.txt, untouched.
    OutgoingFiles::Rename(*line, "ORDERS_OF_WEEK_52_FOR_PLANT4", true);
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("longer than 26"));
    EXPECT_EQ(line->GetVirtualFileName(), "A.TXT");
    OutgoingFiles::Rename(*line, "ORDERS_OF_WEEK_52_FOR_PLANT4", false);
    EXPECT_EQ(line->GetVirtualFileName(), "ORDERS_OF_WEEK_52_FOR_PLANT4") << "other transports name files freely";
    OutgoingFiles::Rename(*line, "../orders.edi", true);
    EXPECT_EQ(line->GetVirtualFileName(), "orders.edi") << "only the name counts";

    EXPECT_TRUE(files.Remove(partner_.outDir / "a.txt", RemovedFile::toErrorFolder));
    EXPECT_TRUE(FileExists(partner_.outDir / std::string(kErrorFolder) / "a.txt"));
    // Keeping takes the line off the list but leaves the file on disk. That is why the later
    // Remove fails although b.txt still exists: the list decides, not the folder.
    EXPECT_TRUE(files.Remove(partner_.outDir / "b.txt", RemovedFile::keep));
    EXPECT_TRUE(FileExists(partner_.outDir / "b.txt"));
    EXPECT_EQ(files.List()->Count(), 0u);
    EXPECT_FALSE(files.Remove(partner_.outDir / "b.txt", RemovedFile::deleted)) << "no longer listed";
}

TEST_F(OutgoingFilesTest, OriginalsGoOnlyOnceTheArchiveHoldsThemAll) {
    const Path out = partner_.outDir;
    const std::vector<TarSource> members{{"A", out / "a.txt"}, {"B", out / "b.txt"}};
    std::vector<Path> removed;
    // An empty result means the file was removed; a text is the reason it was not. Here a.txt
    // succeeds and b.txt reports "busy".
    const auto remove = [&](const Path& file) -> std::optional<std::string> {
        removed.push_back(file);
        return file.filename() == "b.txt" ? std::optional<std::string>("busy") : std::nullopt;
    };
    const auto refuse = [](const Path&, const std::vector<TarSource>&) { return false; };
    // When the writer reports failure, the remover must not be called even once, or originals
    // would be lost without an archive holding them.
    EXPECT_FALSE(PackMembers(out, "both", members, refuse, remove));
    EXPECT_THAT(removed, ::testing::IsEmpty());

    Path written;
    const auto write = [&](const Path& archive, const std::vector<TarSource>&) {
        written = archive;
        return true;
    };
    // The result stays true although b.txt could not be removed, since the archive itself was
    // written; the reason is shown in a dialog. The folder part of "../both" is dropped and ".tar"
    // added.
    EXPECT_TRUE(PackMembers(out, "../both", members, write, remove));
    EXPECT_EQ(written, out / "both.tar");
    EXPECT_THAT(removed, ElementsAre(out / "a.txt", out / "b.txt"));
    EXPECT_THAT(Dialogs().Texts(), ElementsAre(HasSubstr("busy")));

    // The writer above only noted the path, so the archive has to be created here for the name to
    // be taken. A name already ending in ".tar" gets no second ending.
    Spit(out / "both.tar", "");
    EXPECT_FALSE(PackMembers(out, "both.tar", members, write, remove)) << "an archive is never replaced";
    EXPECT_THAT(Dialogs().Texts().back(), HasSubstr("already exists"));
}

} // namespace
} // namespace qx5::test
