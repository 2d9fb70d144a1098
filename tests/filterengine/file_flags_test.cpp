/*
 * Checks the table of flags and values that is kept for the files of each folder: in memory, on
 * disk and across a reload. A test creates a file with a fixed size and time, registers it under
 * an id and works through the returned handle, which looks the entry up again at each access.
 * Whether the entry still counts depends on the file beside it, so tests change or remove that
 * file and read again. Time is moved by hand and the timer called directly, which decides when a
 * table is written and leaves the cache.
 */
#include "filterengine/flags/ext_file_info.h"
#include "filterengine/support/filter_fixture.h"
#include "platform/file_names.h"
#include "platform/format.h"
#include "support/full_disk.h"
#include "support/wait.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using namespace test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using enum TExtFileFlag;
using enum TExtFileVar;

class FileFlagsTest : public FilterTest {
protected:
    TExtFileFlags NewEntry(const std::string& name, TGPID gpid) {
        // The time is set before the file is registered, because the entry records size and time
        // at that moment. The 500 bytes appear in the table as FileSize=$1F4.
        SetFileTime(Spit(folder_ / name, std::string(500, 'x')), time_);
        return ExtFileInfo().HandleNewFile(folder_ / name, gpid).value();
    }

    /// Lets the folder leave the cache.
    void LetIdle() {
        // Neither the clock nor the timer moves by itself in a test: Advance() makes the folder
        // old and OnTimer() acts on it. The two passes add up to twelve minutes.
        for (int pass = 0; pass < 2; ++pass) {
            clock_.Advance(6min);
            ExtFileInfo().OnTimer();
        }
    }

    TestClock clock_{DateTime::From({2024, 1, 1})};
    // Appears in the tables as TimeStamp=1346576547, the packed DOS form: 40 years after 1980,
    // month 2, day 3, 4 hours, 5 minutes and 3 steps of two seconds.
    const SystemTime time_ = DateTime::From({2020, 2, 3, 4, 5, 6}).ToSystem();
    const Path folder_ = Root() / "Out";
    const Path table_ = folder_ / kFlagFileName;
};

TEST_F(FileFlagsTest, TableIsWrittenInItsFormatAndGoesWithItsLastEntry) {
    // A file that was not registered has no entry; asking for it does not create one.
    EXPECT_FALSE(ExtFileInfo().GetExtFlagsOfFile(Spit(folder_ / "a", "")));
    const TExtFileFlags entry = NewEntry("a", 12);
    entry.SetFlags({eff_GZip, eff_Signed});
    entry.SetVar(efv_DataSetLength, -80);
    entry.SetVar(efv_VirtualFileName, "A/NAME");
    entry.SetVar(efv_UncompressedFileSize, 0);
    // So far the values live in memory alone. The write comes when the folder leaves the cache.
    EXPECT_FALSE(exists(table_));

    LetIdle();
    // Negative numbers are written as 64-bit two's complement, so -80 becomes $FFFFFFFFFFFFFFB0.
    // The uncompressed size of 0 set above is left out. The two flags share one number, a bit for
    // each.
    EXPECT_EQ(Slurp(table_), "[12]\r\nFileName=a\r\nTimeStamp=1346576547\r\nFileSize=$1F4\r\nFlags=$21\r\n"
                             "DataSetLength=$FFFFFFFFFFFFFFB0\r\nVirtualFileName=A/NAME\r\n");
    // The handle stays usable after the folder has left the cache; reading through it brings the
    // table back from disk.
    EXPECT_EQ(entry.GetIntVar(efv_DataSetLength), -80);
    EXPECT_THAT(ExtFileInfo().GetFiles(folder_ / ""), ElementsAre("a"));

    // An entry whose file is gone is dropped, and as it was the last one, the table file is
    // deleted and not left behind empty.
    remove(folder_ / "a");
    LetIdle();
    EXPECT_FALSE(exists(table_));
}

TEST_F(FileFlagsTest, AFolderHasOneTableUnderEverySpellingOfItsPath) {
    NewEntry("a", 12).SetVar(efv_VirtualFileName, "NAME");
    // Covers a trailing slash, a dot, both together, a step through "x" and back, which this test
    // does not create, and a doubled slash. If one of them led to a second table, the value would
    // come back empty.
    for (const Path& spelling : {folder_ / "", folder_ / ".", folder_ / "." / "", Root() / "x" / ".." / "Out",
                                 Path(Root().native() + "//Out")}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(TExtFileFlags(12, spelling).GetVar(efv_VirtualFileName), "NAME");
    }
}

TEST_F(FileFlagsTest, EntryEndsWithAChangeOfItsFileUnlessAnEerpIsExpected) {
    const TExtFileFlags plain = NewEntry("a", 1);
    const TExtFileFlags awaited = NewEntry("b", 2);
    plain.SetFlag(eff_Signed, true);
    awaited.SetFlags({eff_Signed, eff_EERPexpected});

    // A shift of 4 seconds is still taken for the same file and one of 6 seconds is not. The
    // tolerance must cover at least the two-second steps of the stored time.
    SetFileTime(folder_ / "a", time_ + 4s);
    EXPECT_TRUE(plain.GetFlag(eff_Signed));
    SetFileTime(folder_ / "a", time_ + 6s);
    EXPECT_FALSE(plain.GetFlag(eff_Signed));
    // The mismatch found by the read before has ended the entry, so the name no longer leads to an
    // id.
    EXPECT_EQ(ExtFileInfo().GetGID(folder_ / "a"), 0);

    // The old entry 2 waits for its receipt and keeps its flags, while the name "b" now belongs to
    // the new entry 3. Both exist side by side.
    ExtFileInfo().HandleNewFile(Spit(folder_ / "b", "another file of that name"), 3);
    EXPECT_TRUE(awaited.GetFlag(eff_Signed));
    EXPECT_EQ(ExtFileInfo().GetGID(folder_ / "b"), 3);
    // Id 2 is used again here. The new registration starts with clear flags and inherits nothing
    // from the entry that had the id before.
    EXPECT_FALSE(NewEntry("c", 2).GetFlag(eff_Signed));
}

// A kill after a flush that caught a sent file's entry, and before its removal reached the disk, leaves the entry
// waiting for a receipt for a file that has gone. The next file of that name is another file and gets none of its
// values; the entry itself stays for whoever still holds it, and a file that still fits it finds it as before.
TEST_F(FileFlagsTest, AFileUnderTheNameOfAnEntryWaitingForAReceiptTakesItOnlyWhenItFitsIt) {
    // The entry on disk describes a file of 500 bytes at `time_`. Another size, or a time 10
    // seconds off, makes it a different file, so no id is found and `found` is 0. With 500 bytes
    // and 2 seconds off it still fits, and id 7 is found.
    const struct {
        std::string what;
        std::int64_t size;
        std::chrono::seconds later;
        TGPID found;
    } cases[] = {
        {"another file", 300, 600s, 0},
        {"the same size, another time", 500, 10s, 0},
        {"its own file", 500, 2s, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Path folder = Root() / c.what;
        // The table is written by hand before the folder is first used, as it would be found after
        // a restart. Its flag marks the entry as waiting for a receipt, which is why it outlives
        // the mismatch.
        Spit(folder / kFlagFileName, "[7]\r\nFileName=a\r\nTimeStamp=1346576547\r\nFileSize=$1F4\r\n"
                                     "VirtualFileName=A\r\nEERPDate=20200203\r\nEERPTime=040506\r\nFlags=$8\r\n");
        SetFileTime(Spit(folder / "a", std::string(c.size, 'n')), time_ + c.later);

        EXPECT_EQ(ExtFileInfo().GetGID(folder / "a"), c.found);
        const IExtFileFlags entry = ExtFileInfo().GetExtFlagsOfFile(folder / "a");
        EXPECT_EQ(entry ? entry->GetGID() : 0, c.found);
        TMetaDataList metaData;
        GetMetaDataFromExtFileFlags(folder / "a", metaData);
        // The second way to the values must reach the same verdict: a file that does not fit the
        // entry gets no meta data from it.
        EXPECT_EQ(metaData.GetValue("EERPDate"), c.found ? "20200203" : "");
        EXPECT_EQ(TExtFileFlags(7, folder).GetVar(efv_EERPTime), "040506") << "the entry itself stays";
    }
}

TEST_F(FileFlagsTest, WithinOneCheckAnEntryLooksAtItsFileOnceAndAgainAfterAChangeOfItsTable) {
    const TExtFileFlags entry = NewEntry("a", 1);
    const TExtFileFlags other = NewEntry("b", 2);
    entry.SetFlag(eff_Signed, true);
    other.SetFlag(eff_Signed, true);
    {
        // Works through its lifetime, so it needs a name: an unnamed object would end at the
        // semicolon and the reads below would each look at the file again.
        const SingleFileCheck check;
        EXPECT_TRUE(entry.GetFlag(eff_Signed));
        SetFileTime(folder_ / "a", time_ + 6s);
        SetFileTime(folder_ / "b", time_ + 6s);
        EXPECT_TRUE(entry.GetFlag(eff_Signed)) << "its file was looked at once";
        // Both files have changed. The verdict on "a" was made before the change and is kept,
        // while "b" is looked at for the first time here and loses its entry. That changes the
        // table, and so the next read of "a" looks again.
        EXPECT_FALSE(other.GetFlag(eff_Signed)) << "each entry's own file";
        EXPECT_FALSE(entry.GetFlag(eff_Signed)) << "the table changed";
    }
    EXPECT_EQ(ExtFileInfo().GetGID(folder_ / "a"), 0);
}

// Within one check, a write of what the test does not read keeps the verdict as a read does, so that the file's removal
// meanwhile goes unseen until the next check; a write of what it reads makes it look at the file again.
TEST_F(FileFlagsTest, WithinOneCheckOnlyAWriteOfWhatTheTestReadsMakesItLookAtTheFileAgain) {
    using Write = void (*)(const TExtFileFlags&);
    // `held` tells whether the flag is still seen after the write although the file is already
    // gone. Size, name and date are what an entry is compared by, so writing one of them voids the
    // verdict. An expected receipt keeps an entry without its file, so clearing that flag makes
    // the file matter again.
    const struct {
        std::string what;
        TExtFileFlagSet flags;
        Write write;
        bool held;
    } cases[] = {
        {"a variable", {eff_Signed}, [](const TExtFileFlags& e) { e.SetVar(efv_SFID, "PARTNER"); }, true},
        {"a variable written without the test",
         {eff_Signed},
         [](const TExtFileFlags& e) { e.SetVar(efv_EERPTime, "040506"); },
         true},
        {"another flag", {eff_Signed}, [](const TExtFileFlags& e) { e.SetFlag(eff_GZip, true); }, true},
        {"the size", {eff_Signed}, [](const TExtFileFlags& e) { e.SetVar(efv_FileSize, 501); }, false},
        {"the name", {eff_Signed}, [](const TExtFileFlags& e) { e.SetVar(efv_PhysicalFileName, "other"); }, false},
        {"the date", {eff_Signed}, [](const TExtFileFlags& e) { e.SetVar(efv_FileDate, 1346576600); }, false},
        {"clearing eff_EERPexpected",
         {eff_Signed, eff_EERPexpected},
         [](const TExtFileFlags& e) { e.SetFlag(eff_EERPexpected, false); },
         false},
    };
    TGPID gpid = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file and id, f1, f2 and so on, so no verdict or ended entry of an
        // earlier case plays a part.
        const std::string name = Format("f%d", ++gpid);
        const TExtFileFlags entry = NewEntry(name, gpid);
        entry.SetFlags(c.flags);
        {
            const SingleFileCheck check;
            // This read makes the verdict that the rest of the case is about. The file must be
            // removed after it, or there would be nothing to hold.
            ASSERT_TRUE(entry.GetFlag(eff_Signed));
            remove(folder_ / name);
            c.write(entry);
            EXPECT_EQ(entry.GetFlag(eff_Signed), c.held);
        }
        EXPECT_FALSE(entry.GetFlag(eff_Signed)) << "the next check sees the file gone";
        EXPECT_EQ(ExtFileInfo().GetGID(folder_ / name), 0);
    }
}

TEST_F(FileFlagsTest, HostileValuesSurviveAMoveAndAReloadAndInjectNothing) {
    // Written as it is, this value would set another flag and start an entry 99 with a file name
    // of its own. The blanks at both ends and the percent sign must come back unchanged too.
    const std::string hostile = " x\r\nFlags=$8\r\n[99]\r\nFileName=evil 100% ";
    const TExtFileFlags source = NewEntry("a", 5);
    source.SetVar(efv_SFID, hostile);
    source.SetFlag(eff_Encrypted, true);
    const Path moved = Spit(Root() / "sent" / "図面\n.dat", "data");
    // Registers the moved file with the values of the source entry, the id included. The file name
    // holds a line break as well, so it needs the same care as the value.
    ExtFileInfo().HandleNewFile(moved, source.GetFileFlagBuf());

    // Drops the table from memory, so the checks below read what was parsed back from disk.
    LetIdle();
    EXPECT_THAT(ExtFileInfo().GetFiles(moved.parent_path()), ElementsAre("図面\n.dat"));
    TMetaDataList metaData;
    GetMetaDataFromExtFileFlags(moved, metaData);
    EXPECT_EQ(metaData.GetValue("SFID"), hostile);
    // The three values joined: id 5, Encrypted 1, EERPexpected 0. A last digit of 1 would mean
    // that the "Flags=$8" inside the text had been read as a line of its own.
    EXPECT_EQ(metaData.GetValue("GPID") + metaData.GetValue("Encrypted") + metaData.GetValue("EERPexpected"), "510");
}

TEST_F(FileFlagsTest, NeitherDamageNorAFullDiskDestroysATable) {
    // The length is given because the text ends in two zero bytes; without it the string would
    // stop before them. Five characters and two zeros make 7.
    const std::string damaged("[1]\r\n\0\0", 7);
    // Must be in place before NewEntry(), which loads the table of the folder.
    Spit(table_, damaged);
    const TExtFileFlags entry = NewEntry("a", 2);
    EXPECT_TRUE(ExtFileInfo().Flush(folder_));
    EXPECT_EQ(Slurp(table_.native() + ".damaged"), damaged);

    const std::string before = Slurp(table_);
    entry.SetVar(efv_Description, "later");
    {
        // Any file that grows beyond ten bytes fails to be written while this object lives. The
        // old table must come through unchanged, so it may not be cut short before the new text is
        // complete.
        const FileSizeLimit fullDisk(10);
        EXPECT_FALSE(ExtFileInfo().Flush(folder_));
    }
    EXPECT_EQ(Slurp(table_), before);
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("Error loading flags"), HasSubstr("Error saving flags")));
    // The change that could not be flushed was kept in memory and reaches the disk here, once
    // there is room again.
    Restart();
    EXPECT_THAT(Slurp(table_), HasSubstr("Description=later"));
}

TEST_F(FileFlagsTest, ChangesAreWrittenBesideTheirWriterAndAWriteThatFailedThereIsMadeUp) {
    const TExtFileFlags entry = NewEntry("a", 2);
    ASSERT_TRUE(ExtFileInfo().Flush(folder_));
    const std::string before = Slurp(table_);
    // Ten quick changes of one value. No flush or timer follows at once, so what reaches the disk
    // or the log comes from a write that the changes themselves set off.
    const auto change = [&](int first) {
        for (int i = first; i < first + 10; ++i)
            entry.SetVar(efv_Description, Format("v%d", i));
    };
    {
        const FileSizeLimit fullDisk(10);
        change(0);
        ASSERT_TRUE(WaitUntil([&] { return !Log().Errors().empty(); }));
    }
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("Error saving flags")));
    EXPECT_EQ(Slurp(table_), before);
    // The failed write is made up by the timer after a few seconds, with the newest value: v9, the
    // last of v0 to v9.
    clock_.Advance(6s);
    ExtFileInfo().OnTimer();
    EXPECT_THAT(Slurp(table_), HasSubstr("Description=v9"));

    change(10);
    EXPECT_TRUE(WaitUntil([&] { return Slurp(table_).find("Description=v19") != std::string::npos; }));
    entry.SetVar(efv_Description, "last");
    EXPECT_TRUE(ExtFileInfo().Flush(folder_));
    EXPECT_THAT(Slurp(table_), HasSubstr("Description=last")) << "no earlier text overtakes a flush";
}

TEST_F(FileFlagsTest, TextThatIsNoTableIsKeptAsDamageAndNotTakenForAnEmptyOne) {
    // A text without any section, a good entry followed by a line without an equals sign, and a
    // section whose name is not a number. Reading any of them as an empty table would let the next
    // write destroy it.
    for (const std::string damaged : {"x0$A9\nq;Lp\r\nkw==b", "[1]\r\nFileName=a\r\nq;Lp\r\n", "[A9]\r\nb=c\r\n"}) {
        Spit(table_, damaged);
        NewEntry("a", 2);
        EXPECT_TRUE(ExtFileInfo().Flush(folder_));
        EXPECT_EQ(Slurp(table_.native() + ".damaged"), damaged);
        // Errors of earlier rounds stay in the log, so this asks for one among others.
        EXPECT_THAT(Log().Errors(), Contains(HasSubstr("Error loading flags")));
        // Without this, the next round could find the copy of the round before.
        std::filesystem::remove(table_.native() + ".damaged");
        // The folder has to leave the cache, or the next text would not be loaded at all.
        LetIdle();
    }
}

} // namespace
} // namespace qx5
