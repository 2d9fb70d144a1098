/*
 * Tests the file layer on a real temporary folder: streams, durable writes, moves, safe names,
 * listings, completeness, claims and the registry file. The fixture gives a test a folder of its
 * own and the path of a `state.dat` that does not exist yet. Several tests count the folder's
 * entries, hidden ones included, since an operation that fails or is given up must leave nothing
 * behind. Those that use claims first set up Services with a ClaimTable, which Claims() then
 * finds.
 */
#include "platform/claim_table.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/file_completeness.h"
#include "platform/file_names.h"
#include "platform/folder_listing.h"
#include "platform/services.h"
#include "platform/system/registry_file.h"
#include "platform/system_info.h"
#include "platform/unnamed_file.h"
#include "support/files.h"
#include "support/full_disk.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;
namespace fs = std::filesystem;

class Files : public testing::Test {
protected:
    // Counts internal names too, which a listing otherwise leaves out, so that forgotten
    // temporaries show up.
    std::size_t EntryCount() const { return ListFolder(dir.Get(), "*", {.internalNames = true}).size(); }
    static int Rights(const Path& file) { return static_cast<int>(fs::status(file).permissions()); }

    TempDir dir;
    const Path file = dir / "state.dat";
};

TEST_F(Files, StreamModes) {
    EXPECT_THAT([&] { ReadFile(file); },
                ThrowsMessage<EFOpenError>(HasSubstr("Cannot open file \"" + file.native() + "\". No")));
    EXPECT_THROW(ReadFile(dir.Get()), EFOpenError);
    TFileStreamEx stream(file, FileMode::CreateNew);
    EXPECT_THROW(TFileStreamEx(file, FileMode::CreateNew), EFCreateError);
    stream.WriteLn("one");
    stream.Rename(dir / "moved");
    // The open stream follows its file to the new name.
    stream.Write("two");
    TFileStreamEx(dir / "moved", FileMode::Append).Write("!");
    EXPECT_EQ(Slurp(dir / "moved"), "one\r\ntwo!");
    EXPECT_THROW(TFileStreamEx(dir / "moved").Write("x"), EOSError);
}

TEST_F(Files, DurableWriteIsWholeOrNothing) {
    WriteFileDurably(file, "old", FileRights::OwnerOnly);
    DurableFile(file).Write("abandoned");
    {
        // The limit of 10 bytes is less than the 100 to be written, so the write fails. It ends
        // with the block, before the next write.
        const FileSizeLimit fullDisk(10);
        EXPECT_THROW(WriteFileDurably(file, Noise(100)), EOSError);
    }
    EXPECT_EQ(Slurp(file), "old");
    EXPECT_EQ(EntryCount(), 1u);

    WriteFileDurably(file, "new");
    // No rights were given this time, so those of the replaced file are kept.
    EXPECT_EQ(Rights(file), 0600);

    DurableFile payload(file);
    payload.Write("payload");
    EXPECT_THAT(DirContent(dir.Get()), ElementsAre("state.dat"));
    // The target exists, so this returns false and leaves the payload uncommitted; it can still go
    // under another name, as the next line does.
    EXPECT_FALSE(payload.CommitNoReplace());
    EXPECT_TRUE(payload.CommitNoReplace(dir / "second"));
    EXPECT_EQ(Slurp(file) + Slurp(dir / "second"), "newpayload");
    EXPECT_THAT([&] { WriteFileDurably(dir / "no/target", ""); }, ThrowsMessage<EFCreateError>(HasSubstr("no/target")));
}

TEST_F(Files, ADurableFileWrittenIntoASpareReplacesItsTargetWithTheTargetsRights) {
    WriteFileDurably(file, "old", FileRights::OwnerOnly);
    const Path spare = HiddenTempName(dir.Get());
    TFileStreamEx(spare, FileMode::CreateNew);
    {
        DurableFile output(file, spare);
        output.Write("new");
        output.Commit();
    }
    EXPECT_EQ(Slurp(file), "new");
    EXPECT_EQ(Rights(file), 0600);
    EXPECT_EQ(EntryCount(), 1u) << "the spare became the file";

    EXPECT_THROW(DurableFile(file, spare), EOSError) << "a spare that is gone";
    Spit(spare, "someone else's");
    EXPECT_THROW(DurableFile(file, spare), EOSError) << "a spare that is not empty";
    EXPECT_EQ(Slurp(spare), "someone else's");
    EXPECT_EQ(Slurp(file), "new");
}

/// The files that this process holds open in `folder` without a name ("/folder/#inode (deleted)" in /proc).
int UnnamedFilesOpenIn(const Path& folder) {
    int count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        // A link that cannot be read gives an empty path, which is not counted, instead of an
        // exception.
        std::error_code error;
        const std::string target = fs::read_symlink(fd.path(), error).native();
        count += target.starts_with((folder / "#").native()) && target.ends_with(" (deleted)");
    }
    return count;
}

TEST_F(Files, AnUnnamedFileAppearsOnlyWhenNamedAndServesAsASpare) {
    { const UnnamedFile dropped(dir.Get()); }
    UnnamedFile made(dir.Get());
    EXPECT_EQ(EntryCount(), 0u);
    // Where the file system makes unnamed files, the file is made aside, not by the fallback when it is named.
    if (FileDescriptor(open(dir.Get().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600))) {
        EXPECT_EQ(UnnamedFilesOpenIn(dir.Get()), 1);
    }
    const Path spare = HiddenSpareName(dir.Get());
    made.Name(spare);
    ASSERT_TRUE(FileExists(spare));
    EXPECT_EQ(StatFile(spare)->size, 0);
    EXPECT_EQ(UnnamedFilesOpenIn(dir.Get()), 0);
    TFileStreamEx(dir / "plain", FileMode::CreateNew);
    // Compared with an ordinary new file and not with a fixed number, because the umask decides
    // the rights.
    EXPECT_EQ(Rights(spare), Rights(dir / "plain"));
    {
        DurableFile output(file, spare);
        output.Write("data");
        output.Commit();
    }
    EXPECT_EQ(Slurp(file), "data");

    EXPECT_THROW(UnnamedFile(dir.Get()).Name(file), EFCreateError) << "a taken name";
    EXPECT_EQ(Slurp(file), "data");
    EXPECT_THROW(UnnamedFile(dir / "none").Name(dir / "none/x"), EFCreateError);
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(Files, MovesNeverReplaceAndKeepTheTime) {
    const SystemTime time = DateTime::From({2020, 5, 6, 7, 8, 9}).ToSystem();
    // Shared memory is another file system than the temporary folder.
    for (const Path& from : {dir / "source", HiddenTempName(HasWritePermission("/dev/shm") ? "/dev/shm" : dir.Get())}) {
        SetFileTime(Spit(from, "new"), time);
        Spit(file, "old");
        EXPECT_FALSE(MoveFileNoReplace(from, file));
        EXPECT_THROW(MoveFile(from, file), EOSError);
        const Path moved = MoveFileToFreeName(from, file);
        // The taken name gets a number before its extension. Size and time are those of the
        // source, also when the move crosses file systems and has to copy.
        EXPECT_EQ(StatFile(moved), (FileInfo{"state (2).dat", 3, time}));
        EXPECT_EQ(Slurp(file), "old");
        EXPECT_FALSE(FileExists(from));
        // False means that the target exists; a missing source is an exception.
        EXPECT_THROW(std::ignore = MoveFileNoReplace(from, dir / "gone"), EOSError);
        MoveFileReplacing(moved, file);
        EXPECT_EQ(EntryCount(), 1u);
    }
    EXPECT_EQ(MoveDamagedFileAside(file), dir / "state.dat.damaged");
    EXPECT_EQ(MoveDamagedFileAside(Spit(file, "again")), dir / "state.dat (2).damaged");
}

TEST_F(Files, TrashKeepsWhereAFileCameFrom) {
    // Sends the trash into the test folder, away from the user's own. The variable holds for the
    // whole process, so it is unset right after.
    setenv("XDG_DATA_HOME", dir.Get().c_str(), 1);
    MoveToTrash(Spit(dir / "a b", "data"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Slurp(dir / "Trash/files/a b"), "data");
    EXPECT_THAT(Slurp(dir / "Trash/info/a b.trashinfo"), HasSubstr("/a%20b\nDeletionDate="));
}

TEST(FileNames, OutsideNamesBecomeSafe) {
    // Just the part after the last separator, of either kind, is used. The name with the zero byte
    // needs its length, 6, or the literal would end at the zero. Bytes that are not UTF-8 are read
    // as Windows-1252, so C0 AF become À¯. The long name has 235 + 8 + 4 = 247 bytes; the four
    // two-byte letters are cut from the stem and the extension stays.
    const std::pair<std::string, std::string> cases[] = {
        {"Bestellung ä.edi", "Bestellung ä.edi"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Windows\\x.dll", "x.dll"},
        {"..", "_.."},
        {"a/", "_"},
        {" .profile", "_.profile"},
        {"extfileflags.INI", "_extfileflags.INI"},
        {"~restart.info", "_~restart.info"},
        {std::string("a\0b\n*c", 6), "a_b__c"},
        {"\xE4rger\xC0\xAF", "ärgerÀ¯"},
        {std::string(235, 'x') + "ääää.xml", std::string(235, 'x') + ".xml"},
    };
    for (const auto& [outside, safe] : cases)
        EXPECT_EQ(SafeFileName(outside), safe);
    EXPECT_EQ(MakeValidFileName(" a<b>:\"/\\|?*c "), "abc");
    // Split in two, as \x01c in one literal would be read as a single escape.
    EXPECT_EQ(MakeValidFileName("a\tb\x01"
                                "c\x7F\r\n"),
              "abc");
    // What is left after the forbidden characters and outer spaces are dropped would name a folder
    // itself or its parent, so the result is empty.
    for (const char* self : {".", "..", " .. ", "\x01.\x02", "/../"})
        EXPECT_EQ(MakeValidFileName(self), "") << self;
    EXPECT_EQ(MakeValidFileName("..."), "...");
    // A name of a file that is there may hold what we would not create, but never leaves its folder.
    for (const char* bare : {"a?b", ".hidden", "...", "x y"})
        EXPECT_TRUE(IsBareName(bare)) << bare;
    for (const char* beyond : {"", ".", "..", "a/b", "..\\b", "C:b"})
        EXPECT_FALSE(IsBareName(beyond)) << beyond;
}

TEST_F(Files, ListingIsSortedAndLeavesOutOurOwnFiles) {
    // `sub.txt` becomes a folder whose name fits the pattern *.txt, to show that folders are not
    // listed as files.
    for (const char* name :
         {"b.TXT", "a.txt", "C", ".hidden", "ExtFileFlags.ini", "FileFlags.ini", "~Restart.data", "sub.txt/inner"})
        Spit(dir / name, "x");
    // A pipe is neither a regular file nor a folder, and must not appear among the files.
    mkfifo((dir / "pipe").c_str(), 0600);
    EXPECT_THAT(DirContent(dir.Get(), "*.*"), ElementsAre("a.txt", "b.TXT", "C"));
    EXPECT_THAT(DirContent(dir.Get(), "*.txt"), ElementsAre("a.txt", "b.TXT"));
    EXPECT_EQ(ListFolder(dir.Get(), "*", {.files = false, .folders = true}).at(0).name, "sub.txt");
    EXPECT_EQ(DirContentPreview(dir.Get(), "*", 2), "a.txt\n[...]");
    EXPECT_EQ(DirContainsFilesEx(dir.Get()).count, 3u);
    EXPECT_TRUE(ListFolder("").empty() && ListFolder(dir / "missing").empty());
    EXPECT_THROW(ListFolder(dir / "C"), EOSError);
    EXPECT_FALSE(HasWritePermission(dir / "missing"));
}

// What an earlier run left under our hidden temporary names goes at the start; one written since may be in use.
TEST_F(Files, TemporariesLeftBeforeTheStartAreRemovedAndNoOthers) {
    const Path left = Spit(HiddenTempName(dir.Get()), "");
    const Path spare = Spit(HiddenSpareName(dir.Get()), "");
    const Path writing = Spit(HiddenTempName(dir.Get()), "x");
    const Path other = Spit(dir / ".other.tmp", "");
    // Ages are set from the time of a file just written, not from the clock: the old ones lie 10 s
    // before it and the start 5 s before it, so `writing` is newer than the start by a clear
    // margin.
    const auto before = fs::last_write_time(writing);
    for (const Path& old : {left, spare, other})
        fs::last_write_time(old, before - 10s);
    const SystemTime started = SystemTime(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        fs::file_time_type::clock::to_sys(before - 5s).time_since_epoch()));
    EXPECT_THAT(RemoveLeftTemporaries(dir.Get(), started), testing::UnorderedElementsAre(left, spare));
    EXPECT_TRUE(FileExists(writing));
    EXPECT_TRUE(FileExists(other));
    EXPECT_GT(ProcessStartTime(), SystemNow() - 24h);
    EXPECT_LE(ProcessStartTime(), SystemNow());
}

TEST_F(Files, ConfigurationIsFoundWhateverItsCase) {
    const Path real = Spit(dir / "Prüf/Odette.INI", "");
    EXPECT_EQ(FindCaseBlind(dir / "PRÜF/odette.ini"), real);
    EXPECT_EQ(FindCaseBlind(dir / "prüf/other.ini"), std::nullopt);
    // The folder exists and gets its real spelling; the file does not and keeps the one given.
    EXPECT_EQ(ResolveCaseBlind(dir / "prüf/New.ini"), dir / "Prüf/New.ini");
}

TEST_F(Files, AFileIsCompleteWhenNobodyWritesOrClaimsIt) {
    Services services;
    services.Add<ClaimTable>();
    TestClock clock(DateTime::From({2025, 1, 1}));
    FileCompleteness withLeases;
    // A probe that never knows whether the file has a writer, which leaves this checker to judge
    // by change over time.
    FileCompleteness withoutLeases([](const Path&) { return std::optional<bool>(); });

    std::optional<TFileStreamEx> writer(std::in_place, file, FileMode::Create);
    EXPECT_FALSE(withLeases.IsComplete(file));
    EXPECT_FALSE(withoutLeases.IsComplete(file));
    writer->Write("more");
    writer.reset();
    clock.Advance(2s);
    // With leases the closed file is complete at once, if the file system can answer; without them
    // it has changed since the last look, and needs a second look that finds it the same.
    EXPECT_EQ(withLeases.IsComplete(file), HasWriter(file).has_value());
    EXPECT_FALSE(withoutLeases.IsComplete(file));
    clock.Advance(2s);
    EXPECT_TRUE(withoutLeases.IsComplete(file));

    FileClaim claim = Claims().TryClaim(file);
    EXPECT_FALSE(Claims().TryClaim(dir / "." / "state.dat"));
    EXPECT_FALSE(withLeases.IsComplete(file));
    // Gives the claim up on another thread, so that the wait below may really have to wait.
    // Without the release it would never return.
    const std::jthread releaser([claim = std::move(claim)]() mutable { claim.reset(); });
    EXPECT_TRUE(Claims().WaitForClaim(file, kWaitForever));
}

TEST_F(Files, AClaimHoldsTheFileUnderEverySpellingOfItsPath) {
    Services services;
    services.Add<ClaimTable>();
    Spit(file, "x");
    fs::create_directories(dir / "sub");
    fs::create_directory_symlink(dir.Get(), dir / "folder-link");
    fs::create_symlink(file, dir / "file-link");
    const fs::path relative = fs::relative(file);
    for (const Path& spelling : {dir / "." / "state.dat", dir / "sub" / ".." / "state.dat",
                                 dir / "folder-link" / "state.dat", dir / "file-link", Path(relative)}) {
        SCOPED_TRACE(spelling);
        const FileClaim claim = Claims().TryClaim(spelling);
        ASSERT_TRUE(claim);
        EXPECT_TRUE(Claims().IsClaimed(file));
        EXPECT_FALSE(Claims().TryClaim(file));
        EXPECT_FALSE(Claims().IsClaimed(dir / "sub" / "state.dat"));
    }
    EXPECT_FALSE(Claims().IsClaimed(file));

    // A file that does not exist yet, in a folder that does not either.
    const Path unborn = dir / "later" / "new.dat";
    // Nothing on disk can identify this file, so the claim goes by its path; the linked folder in
    // front of it must still lead to the same one.
    const FileClaim claim = Claims().TryClaim(unborn);
    ASSERT_TRUE(claim);
    EXPECT_FALSE(Claims().TryClaim(dir / "folder-link" / "later" / "." / "new.dat"));
    EXPECT_TRUE(Claims().TryClaim(dir / "later" / "other.dat"));
}

// A name that stands for work in a folder is held under every spelling of the folder, and the same as a claim on
// the file of that name, also while the folder is missing.
TEST_F(Files, AClaimOnANameHoldsItUnderEverySpellingOfItsFolder) {
    Services services;
    services.Add<ClaimTable>();
    fs::create_directories(dir / "sub");
    fs::create_directory_symlink(dir.Get(), dir / "folder-link");
    for (const Path& folder : {dir / ".", dir / "sub" / "..", dir / "folder-link", fs::relative(dir.Get())}) {
        SCOPED_TRACE(folder);
        const FileClaim claim = Claims().TryClaimName(folder, "~work");
        ASSERT_TRUE(claim);
        EXPECT_FALSE(Claims().TryClaimName(dir.Get(), "~work"));
        EXPECT_FALSE(Claims().TryClaim(dir / "~work"));
        // The claims won here end with their statement, so they do not stand in the way of the
        // next round.
        EXPECT_TRUE(Claims().TryClaimName(dir / "sub", "~work"));
        EXPECT_TRUE(Claims().TryClaimName(dir.Get(), "~other"));
    }
    EXPECT_TRUE(Claims().TryClaimName(dir.Get(), "~work"));

    const FileClaim unborn = Claims().TryClaimName(dir / "later", "~work");
    ASSERT_TRUE(unborn);
    EXPECT_FALSE(Claims().TryClaimName(dir / "folder-link" / "later", "~work"));
    EXPECT_FALSE(Claims().TryClaim(dir / "later" / "~work"));
}

TEST_F(Files, RegistryKeepsTypedValuesForSeveralWriters) {
    const RegistryFile registry(file);
    registry.Write("\\Soft\\QX5\\", "Text", "a\tb\n%ä");
    registry.Write("Soft\\QX5\\Times", "Last", 45678.123456789012);
    // Shares its first letters with QX5 but is a key beside it; deleting QX5 must take QX5\Times
    // along and leave this one.
    registry.Write("Soft\\QX50", "", "");
    {
        std::vector<std::jthread> writers;
        // Each thread opens the registry for itself. Four values afterwards mean that no writer
        // put back an older state over another's.
        for (std::int64_t i = 0; i < 4; ++i)
            writers.emplace_back([this, i] { RegistryFile(file).Write("Many", std::to_string(i), -i); });
    }
    EXPECT_EQ(registry.ValueNames("many").size(), 4u);
    EXPECT_EQ(registry.ReadAs<std::int64_t>("Many", "3"), -3);
    EXPECT_EQ(registry.ReadAs<std::string>("soft\\qx5", "TEXT"), "a\tb\n%ä");
    EXPECT_EQ(registry.ReadAs<double>("Soft\\QX5\\Times", "Last"), 45678.123456789012);
    registry.DeleteKey("Soft\\QX5");
    EXPECT_THAT(registry.SubKeys("Soft"), ElementsAre("QX50"));

    Spit(file, "Key\tName\ti\t12");
    EXPECT_THAT([&] { registry.Write("a", "b", "c"); }, ThrowsMessage<Exception>(HasSubstr("damaged")));
    EXPECT_EQ(Slurp(dir / "state.dat.damaged"), "Key\tName\ti\t12");
    // The damaged file went aside with its bytes unchanged, and the registry starts empty.
    EXPECT_FALSE(registry.KeyExists("Key"));
}

} // namespace
} // namespace qx5::test
