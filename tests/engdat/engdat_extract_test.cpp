/*
 * Drives the extraction of received data files on real files made with gzip and tar under the
 * test's root folder. The checks follow a file's path: its original name is reduced to a bare one,
 * its compression is decided, it is unpacked or moved to its target, and a tar archive is then
 * spread out into a folder. Much of the checking is by listing the output folder, so a leftover or
 * misplaced file fails a test as surely as wrong content does.
 */
#include "common/support/core_fixture.h"
#include "engdat/engdat_extract.h"
#include "platform/files.h"
#include "support/shell.h"

#include <filesystem>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

namespace fs = std::filesystem;

// Names are relative to the folder and include subfolders as entries of their own. Sorting is
// needed because directory iteration has no defined order.
std::vector<std::string> Listing(const Path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).native());
    std::ranges::sort(names);
    return names;
}

TEST(EngdatExtract, OriginalNamesKeepTheirLastElementOnly) {
    // Both slash and backslash separate elements, whatever the platform. A name that ends in a
    // separator, is ".." or is blank leaves nothing usable and gives the empty string.
    for (const auto& [original, reduced] : std::vector<std::pair<std::string, std::string>>{
             {"axle.stp", "axle.stp"},
             {"../../x", "x"},
             {"C:\\cad\\parts\\wheel.igs", "wheel.igs"},
             {"/etc/passwd", "passwd"},
             {"dir/", ""},
             {"..", ""},
             {"  ", ""},
         })
        EXPECT_EQ(ReducedOriginalName(original), reduced) << original;
}

class EngdatExtractFiles : public CoreTest {
protected:
    // Compresses the file under its unchanged name: gzip replaces it by one ending in .gz, which
    // is moved back. The name therefore gives no hint of the compression. With -n, gzip stores
    // neither name nor time.
    Path Gzipped(const Path& file, std::string_view content) {
        Spit(file, content);
        ShellOutput("gzip -n " + ShellQuote(file.native()) + " && mv " + ShellQuote(file.native() + ".gz") + " " +
                    ShellQuote(file.native()));
        return file;
    }
    const Path in = Root() / "in";
    const Path out = Root() / "out";
};

// The arguments are the file's own description, whether the first file was described as gzip, and
// the file itself. An own description decides alone, even against the content: "none" wins over
// real gzip data. An empty one takes over the first file's value, but then the content must really
// be gzip.
TEST_F(EngdatExtractFiles, EachFileFollowsItsOwnCompression) {
    const Path plain = Spit(in / "ENG1", "plain");
    const Path packed = Gzipped(in / "ENG2", "packed");
    EXPECT_TRUE(DescribedAsGzip(" GZIP ", false, plain));
    EXPECT_TRUE(DescribedAsGzip("OdZip001", false, plain));
    EXPECT_FALSE(DescribedAsGzip("none", true, packed));
    EXPECT_TRUE(DescribedAsGzip("", true, packed));
    EXPECT_FALSE(DescribedAsGzip("", true, plain)) << "the first's value is followed only by gzip data";
    EXPECT_FALSE(DescribedAsGzip("", false, packed));
}

TEST_F(EngdatExtractFiles, ExtractionNeverLeavesPartsOrReplacesByMoving) {
    fs::create_directories(out);
    const Path packed = Gzipped(in / "ENG2", std::string(200000, 'p'));
    ASSERT_TRUE(ExtractDataFile(packed, out / "wheel.igs", true));
    EXPECT_EQ(Slurp(out / "wheel.igs"), std::string(200000, 'p'));
    EXPECT_TRUE(FileExists(packed)) << "the source stays";

    // Cut short: no target, not even a part of one.
    const std::string whole = Slurp(packed);
    // Half of the stream still starts with a valid gzip header, so the failure comes during
    // decompression, when output may already have been written.
    const Path cut = Spit(in / "ENG3", whole.substr(0, whole.size() / 2));
    EXPECT_THROW(ExtractDataFile(cut, out / "cut.igs", true), EDecompressionFailed);
    EXPECT_EQ(Listing(out), std::vector<std::string>{"wheel.igs"});

    const Path plain = Spit(in / "ENG4", "plain");
    // The target exists from the first extraction. The refused move must leave the source in
    // place, since the next line moves that same file.
    EXPECT_FALSE(ExtractDataFile(plain, out / "wheel.igs", false)) << "a move replaces nothing";
    EXPECT_TRUE(ExtractDataFile(plain, out / "axle.stp", false));
    EXPECT_EQ(Slurp(out / "axle.stp"), "plain");

    // A missing data file, or a folder in its place, is no source.
    EXPECT_FALSE(ExtractDataFile(in / "gone", out / "x", false));
    fs::create_directories(in / "folder");
    EXPECT_FALSE(ExtractDataFile(in / "folder", out / "x", false));
}

TEST_F(EngdatExtractFiles, TarArchivesUnpackOnlyInsideTheirFolder) {
    const Path source = Root() / "src";
    Spit(source / "parts/a.txt", "a");
    Spit(source / "b.txt", "b");
    Spit(Root() / "x", "outside");
    // A link that leads out of the folder; it must not appear in the listing after unpacking.
    fs::create_symlink("/etc/passwd", source / "link");
    fs::create_directories(out);
    Spit(out / "b.txt", "already here");
    Spit(out / "drawing.tar", "in the way");
    const Path archive = out / "drawing";
    // The archive holds members that point outside: the absolute path of x and ../x, which both
    // name the file beside the source folder. Without -P, tar would strip the leading slash and
    // the "..", and nothing would be tested.
    ShellOutput("tar -cf " + ShellQuote(archive.native()) + " -C " + ShellQuote(source.native()) +
                " --hard-dereference parts b.txt link -P " + ShellQuote((Root() / "x").native()) + " ../x");

    EXPECT_TRUE(UnpackIfTarArchive(archive));
    // The taken name b.txt is kept and the member goes to b.txt.0. The archive "drawing" is itself
    // gone after unpacking, while its neighbour drawing.tar stays.
    EXPECT_THAT(Listing(out), ::testing::ElementsAre("b.txt", "b.txt.0", "drawing.tar", "parts", "parts/a.txt"));
    EXPECT_EQ(Slurp(out / "b.txt.0"), "b");
    EXPECT_EQ(Slurp(out / "drawing.tar"), "in the way");
    EXPECT_EQ(Slurp(Root() / "x"), "outside");
    // An outside member must not be written under a numbered name either.
    EXPECT_FALSE(FileExists(Root() / "x.0"));

    EXPECT_FALSE(UnpackIfTarArchive(out / "b.txt"));
}

TEST_F(EngdatExtractFiles, ATakenNameIsAskedAboutWhenTheCallerWishes) {
    const Path source = Root() / "src";
    Spit(source / "a.txt", "new a");
    Spit(source / "b.txt", "new b");
    Spit(source / "c.txt", "new c");
    const Path archive = Root() / "parts.tar";
    ShellOutput("tar -cf " + ShellQuote(archive.native()) + " -C " + ShellQuote(source.native()) +
                " a.txt b.txt c.txt");
    fs::create_directories(out);
    Spit(out / "a.txt", "old a");
    Spit(out / "b.txt", "old b");

    // The first taken name goes elsewhere, the second stops the unpacking: c.txt is never written.
    std::vector<Path> asked;
    // The answer steers the unpacking: a path is where the member is written, and no value stops
    // the work, which makes the call return false. Tar keeps the members in the order given, so
    // a.txt is asked about before b.txt.
    const TarUnpackEvents events{.onError = {}, .onTaken = [&](const Path& taken) -> std::optional<Path> {
                                     asked.push_back(taken);
                                     if (asked.size() == 1)
                                         return Root() / "chosen" / "a.txt";
                                     return std::nullopt;
                                 }};
    EXPECT_FALSE(UnpackTarArchive(archive, out, events));
    EXPECT_EQ(asked, (std::vector<Path>{out / "a.txt", out / "b.txt"}));
    EXPECT_EQ(Slurp(Root() / "chosen" / "a.txt"), "new a");
    EXPECT_THAT(Listing(out), ::testing::ElementsAre("a.txt", "b.txt"));
    EXPECT_EQ(Slurp(out / "a.txt"), "old a");

    // Choosing the taken name itself replaces that file.
    Spit(out / "c.txt", "old c");
    EXPECT_TRUE(UnpackTarArchive(
        archive, out, {.onError = {}, .onTaken = [](const Path& taken) { return std::optional<Path>(taken); }}));
    EXPECT_EQ(Slurp(out / "a.txt"), "new a");
    EXPECT_EQ(Slurp(out / "c.txt"), "new c");
}

} // namespace
} // namespace qx5::test
