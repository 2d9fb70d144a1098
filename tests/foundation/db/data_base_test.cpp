/*
 * Checks the dBase tables by writing them through cursors and then looking at them from outside:
 * through dbfread, as raw bytes, through a second cursor or after a cleanup. Each test starts with
 * an empty six-field table, to which Append adds records and from which Column and Stored read one
 * field back. Several tests open a DBHeadMaster of their own on the same file, which stands for
 * another process. Others damage the files with Patch or Spit, or limit the file size, to see what
 * is refused and what is left on disk.
 */
#include "foundation/db/data_base.h"

#include "foundation/db/db_manager.h"
#include "foundation/db/dbase_cached_query.h"
#include "platform/format.h"
#include "platform/services.h"
#include "support/files.h"
#include "support/full_disk.h"
#include "support/shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace qx5 {
namespace {

using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

// The order matters: the tests address fields by index (0 is NAME, 5 is NOTES) and patch bytes at
// offsets that follow from these widths.
const TDataBaseField kFields[] = {
    {"NAME", FieldType::Character, 10}, {"COUNT", FieldType::Numeric, 5}, {"WEIGHT", FieldType::Numeric, 8, 3},
    {"ACTIVE", FieldType::Logical},     {"DAY", FieldType::Date},         {"NOTES", FieldType::Memo},
};
// 32 bytes of file header, 32 for each of the six fields and one end byte, so 225. A change to
// kFields must be followed here and in kRecordSize.
constexpr std::size_t kHeaderSize = 32 * 6 + 33;
// One byte for the deletion mark, then 10 + 5 + 8 + 1 + 8 + 10; date, logical and memo fields have
// fixed widths of 8, 1 and 10.
constexpr std::size_t kRecordSize = 43;

class DataBase : public testing::Test {
protected:
    // The memo blocks are 400 bytes here, and the memo tests count on it: block 1 starts at byte
    // 400 of the memo file.
    DataBase() {
        services.Add<TDBManager>();
        TDataBase::CreateTable(file, kFields, 400);
    }

    // Uses a cursor of its own that loads no record, so SaveSet adds a new one. The cursor is gone
    // on return, which lets tests call this beside cursors that stay open, and from threads.
    void Append(AnsiView name, AnsiView notes = "") {
        TDataBase table(file, DBMode::Write);
        table.Field("NAME").SetAsString(name);
        table.Field("NOTES").SetAsString(notes);
        table.SaveSet();
    }

    // Moves the cursor of the table it is given and leaves it past the last record, so a caller
    // must load a record again before using fields. Deleted records are left out, as the walk
    // skips them.
    static std::vector<AnsiString> Column(TDataBase& table, std::string_view name) {
        std::vector<AnsiString> values;
        for (bool more = table.GetFirstSet(); more; more = table.GetNextSet())
            values.push_back(table.Field(name).GetAsString());
        return values;
    }

    /// As a later run of the program finds it.
    std::vector<AnsiString> Stored(std::string_view name) {
        // Without the cleanup the manager could answer from what it still holds of the table, and
        // the files themselves would not be tested.
        DBMan().DoCleanup();
        TDataBase table(file, DBMode::Read);
        return Column(table, name);
    }

    // Overwrites as many bytes as it is given, so the file keeps its size and later offsets stay
    // valid. A position past the end throws from std::string::replace.
    void Patch(const Path& path, std::size_t position, std::string_view bytes) {
        Spit(path, Slurp(path).replace(position, bytes.size(), bytes));
    }

    // Stands before file and memoFile because both are built from it, and is destroyed after
    // services.
    TempDir dir;
    Services services;
    const Path file = dir / "Things.dbf";
    const Path memoFile = dir / "Things.dbt";
};

TEST_F(DataBase, DbfreadReadsWhatWeWrite) {
    // dbfread takes every memo block for 512 bytes; for other sizes it is told to go by the file's header.
    const Path script = Spit(dir / "dump.py", R"(
import sys, dbfread, dbfread.memo
size = int.from_bytes(open(sys.argv[1][:-1] + 't', 'rb').read()[20:22], 'little')
if size != 512:
    read = dbfread.memo.DB4MemoFile.__getitem__
    def at_block(self, index):
        self._seek = lambda position: self.file.seek(index * size)
        return read(self, index)
    dbfread.memo.DB4MemoFile.__getitem__ = at_block
table = dbfread.DBF(sys.argv[1])
for record in table:
    print(*record.values(), sep='|')
print(len(table.deleted))
)");
    // In the ANSI code page this is 2001 bytes, so with its 8-byte block header the memo runs over
    // several blocks at each size: six of 400, four of 512, two of 1024.
    const std::string longText = std::string(2000, 'x') + "ß";
    for (const int blockSize : {400, 512, 1024}) {
        const Path path = dir / Format("Blocks%d.dbf", blockSize);
        TDataBase::CreateTable(path, kFields, blockSize);
        TDataBase table(path, DBMode::Write);
        table.SetStrField(0, ToAnsi("Müller €"));
        table.SetIntField(1, -42);
        table.GetField(2).SetAsFloat(1.5);
        table.SetBoolField(3, true);
        table.GetField(4).SetAsDateTime(DateTime::From({2024, 2, 29}));
        table.SetStrField(5, ToAnsi(longText));
        table.SaveSet();
        // NewSet starts an empty record. The second is saved as deleted, so dbfread must leave it
        // out and count 1; the third sets just the memo, so it prints an empty name and four times
        // None.
        table.NewSet();
        table.SetDeleted(true);
        table.SaveSet();
        table.NewSet();
        table.SetStrField(5, ToAnsi("Grüße"));
        table.SaveSet();

        // The utf8 switch makes Python print UTF-8 whatever the locale is, so that its output can
        // be compared with the literals here.
        EXPECT_EQ(ShellOutput(Format("/usr/bin/python3 -X utf8 %s %s", script, path)),
                  "Müller €|-42|1.5|True|2024-02-29|" + longText + "\n|None|None|None|None|Grüße\n1\n");
    }
}

TEST_F(DataBase, NewTableHasTheStandardHeaderAndIsNeverReplaced) {
    const std::string bytes = Slurp(file);
    // A table without records is the header and the end-of-file byte 0x1A.
    EXPECT_EQ(bytes.size(), kHeaderSize + 1);
    EXPECT_EQ(bytes[0], '\x8B');
    // Bytes 4 to 11 are the record count 0, the header size 225 (0xE1) and the record size 43
    // (0x2B), low byte first. The length 8 is given because the literal contains zero bytes.
    EXPECT_EQ(bytes.substr(4, 8), std::string("\0\0\0\0\xE1\0\x2B\0", 8));
    EXPECT_TRUE(bytes.ends_with("\x0D\x1A"));

    // The name differs from the existing Things.dbf in case alone, and must count as the same
    // table even where the file system tells them apart.
    EXPECT_THAT([&] { TDataBase::CreateTable(dir / "THINGS.DBF", kFields); },
                ThrowsMessage<EDataBaseError>(HasSubstr("Error creating database file")));
    const TDataBaseField twice[] = {kFields[0], kFields[0]};
    EXPECT_THROW(TDataBase::CreateTable(dir / "Other.dbf", twice), EDataBaseError);
}

TEST_F(DataBase, FieldsConvertAndRefuseWhatTheyCannotHold) {
    TDataBase table(file, DBMode::Write);
    // Text that is too long is cut to the field's width, while numbers are right-aligned and
    // filled up to their decimals: "2,25" and "2.25" both become "   2.250" in WEIGHT, 8 wide with
    // 3 decimals. An empty text gives blanks, not zero.
    const struct {
        const char* field;
        const char* text;
        const char* stored;
    } cases[] = {
        {"NAME", " far too long", " far too l"},
        {"COUNT", " -17 ", "  -17"},
        {"COUNT", "", "     "},
        {"WEIGHT", "2,25", "   2.250"},
        {"WEIGHT", "2.25", "   2.250"},
        {"ACTIVE", "j", "T"},
        {"ACTIVE", "true", "T"},
        {"ACTIVE", "1", "F"},
        {"DAY", "", "        "},
    };
    for (const auto& c : cases) {
        table.Field(c.field).SetAsString(c.text);
        EXPECT_EQ(table.Field(c.field).Stored(), c.stored) << c.field << " " << c.text;
    }

    TDBField& day = table.Field("DAY");
    day.SetAsDateTime(DateTime::From({2025, 1, 24, 9, 15}));
    // A date field must accept the text it gives out itself. The time of day, 9:15, is dropped
    // because the field has room for the eight digits of the day.
    day.SetAsString(day.GetAsString());
    EXPECT_EQ(day.Stored(), "20250124");

    EXPECT_THROW(table.Field("COUNT").SetAsString("12x"), EConvertError);
    // Six digits do not fit COUNT, which is 5 wide. Unlike text, a number is refused rather than
    // cut, since a cut number would be a wrong one.
    EXPECT_THROW(table.Field("COUNT").SetAsInt(100000), EDataBaseError);
    EXPECT_THROW(day.SetAsString("soon"), EConvertError);
    EXPECT_THAT([&] { table.FindFirstSet("NONE", ""); }, ThrowsMessage<EDataBaseError>("Field \"NONE\" not found"));
    // Nothing has been saved by this cursor, so the table still has no record 1.
    EXPECT_THROW(table.LoadSet(1), EDataBaseError);
    EXPECT_THROW(TDataBase(file, DBMode::Read).SaveSet(), EDataBaseError);
}

TEST_F(DataBase, WalksAndSearchesSkipDeletedRecords) {
    for (const char* name : {"a", "b", "a", "A", "a"})
        Append(name);
    TDataBase table(dir / "THINGS.DBF", DBMode::Write);
    // Record 3 is the second "a". The searches below must pass over it, and over record 4, as "A"
    // is not "a"; so the matches are 1 and 5.
    table.LoadSet(3);
    table.SetDeleted(true);
    table.SaveSet();

    EXPECT_THAT(Column(table, "NAME"), ElementsAre("a", "b", "A", "a"));
    EXPECT_EQ(table.FindFirstSet("NAME", "a"), 1);
    EXPECT_EQ(table.FindNextSet(), 5);
    EXPECT_EQ(table.FindNextSet(), std::nullopt);
    // The count includes deleted records, and LoadSet still reaches them by number; it is the
    // walks and searches that leave them out.
    EXPECT_EQ(table.GetSetCount(), 5);
    table.LoadSet(3);
    EXPECT_TRUE(table.GetDeleted());
}

TEST_F(DataBase, CursorsNoticeAndKeepEachOthersChanges) {
    Append("one", "first text");
    TDataBase early(file, DBMode::Write);
    ASSERT_TRUE(early.GetFirstSet());
    EXPECT_FALSE(early.GetChanged());

    TDataBase late(file, DBMode::Write);
    late.LoadSet(1);
    late.Field("NOTES").SetAsString("second text");
    late.SaveSet();
    Append("two", "takes the blocks of the first text");

    EXPECT_TRUE(early.GetChanged());
    // The cursor goes on showing the record as it loaded it, although that memo has been replaced
    // and its blocks given to "two".
    EXPECT_EQ(early.Field("NOTES").GetAsString(), "first text");
    // Just NAME is set, so the save must leave the newer memo alone. Writing back the whole record
    // as loaded would bring back a reference to blocks that now belong to "two".
    early.Field("NAME").SetAsString("renamed");
    early.SaveSet();
    EXPECT_THAT(Column(early, "NAME"), ElementsAre("renamed", "two"));
    EXPECT_THAT(Column(early, "NOTES"), ElementsAre("second text", "takes the blocks of the first text"));

    // Made directly and not through the manager, so it shares no state with the cursors, which can
    // learn of its change from the file alone.
    DBHeadMaster otherProcess(file);
    // Record 2 gets no new field values, just the deletion mark.
    otherProcess.Save(2, {}, true);
    EXPECT_TRUE(early.GetChanged());
    EXPECT_THAT(Column(early, "NAME"), ElementsAre("renamed"));
}

TEST_F(DataBase, ThreadsAndProcessesAppendWithoutLoss) {
    // Record number 0 in its Save calls below means a new record. Its ten blank ones and the 3 *
    // 10 from the threads make 40.
    DBHeadMaster otherProcess(file);
    {
        // The inner block joins the threads before anything is counted.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 3; ++t) {
            // The counter t is captured by value, since the loop changes it while the threads run.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 10; ++i)
                    Append(FormatAnsi("%d-%d", t, i), FormatAnsi("%d-%d", t, i));
            });
        }
        for (int i = 0; i < 10; ++i)
            otherProcess.Save(0, {}, std::nullopt);
    }
    EXPECT_EQ(Stored("NAME").size(), 40u);
    // Each record holds the same text in both fields, so a memo that ended up with another record
    // would show as a difference.
    EXPECT_EQ(Stored("NAME"), Stored("NOTES"));
}

TEST_F(DataBase, RewrittenMemosReuseTheirBlocks) {
    Append("one", "short");
    Append("two", "neighbour");
    TDataBase table(file, DBMode::Write);
    table.LoadSet(1);
    for (int round = 0; round < 20; ++round) {
        // The lengths run from 388 to 407. With the 8-byte header the first fits one block of 400
        // and the last needs two, so the memo also has to grow beside its neighbour.
        table.Field("NOTES").SetAsString(AnsiString(388 + round, 'x'));
        table.SaveSet();
    }
    EXPECT_THAT(Stored("NOTES"), ElementsAre(AnsiString(407, 'x'), "neighbour"));
    // Twenty saves that each took fresh blocks would need at least 20 * 400 = 8000 bytes; the
    // limit is 3200.
    EXPECT_LE(Slurp(memoFile).size(), 8 * 400u);
}

TEST_F(DataBase, AMemoThatFillsItsBlockKeepsItsEndForOtherReaders) {
    // Header and text come to exactly 400 bytes, so the end mark 0x1F falls into the next block.
    // That block must count as taken, or the neighbour would overwrite the mark.
    const std::string full(400 - 8, 'x');
    Append("one", ToAnsi(full));
    DBMan().DoCleanup();
    Append("two", "neighbour");
    EXPECT_THAT(Slurp(memoFile), HasSubstr(full + "\x1F"));
}

TEST_F(DataBase, ReadsAndWritesDBase3TablesInADosCodePage) {
    Append("x", "x");
    // Turns the new table into a dBase III one: 0x83 in byte 0 is that version with memos, and
    // byte 29 names the DOS code page. The name is patched one byte into the record, behind the
    // deletion mark.
    Patch(file, 0, "\x83");
    Patch(file, 29, "\x02");
    Patch(file, kHeaderSize + 1, "M\x81ller");
    // In this format memos have no header, end with two 0x1A bytes and lie in blocks of 512, so
    // the record's reference to block 1 now means byte 512. The literal is split because the "e"
    // would otherwise be read as part of the hex escape before it.
    Spit(memoFile, std::string(512, '\0') + "Gr\x94\xE1"
                                            "e\x1A\x1A");
    // The euro sign has no place in the DOS code page and comes back as "?".
    Append(ToAnsi("Ä€"), ToAnsi("Öl"));

    EXPECT_THAT(Stored("NAME"), ElementsAre(ToAnsi("Müller"), ToAnsi("Ä?")));
    EXPECT_THAT(Stored("NOTES"), ElementsAre(ToAnsi("Größe"), ToAnsi("Öl")));
    // The first memo ends within block 1, so the new one goes to block 2 at 2 * 512 = 1024, in the
    // table's code page and with its end marks.
    EXPECT_EQ(Slurp(memoFile).substr(1024, 4), "\x99l\x1A\x1A");
}

TEST_F(DataBase, FieldsAreAddedAndRenamedUnderOpenCursors) {
    const Path path = dir / "Plain.dbf";
    TDataBase::CreateTable(path, std::span(kFields).first(1), 512, FileRights::OwnerOnly);
    TDataBase other(path, DBMode::Write);
    // This reference is kept while another cursor adds and renames fields. It must stay valid and
    // follow its field to the new name, as checked below.
    TDBField& name = other.Field("NAME");
    name.SetAsString("kept");
    other.SaveSet();

    TDataBase table(path, DBMode::Write);
    table.ExtendDataBase({"WHEN", FieldType::DateTime});
    table.ExtendDataBase({"TEXT", FieldType::Memo});
    // Adding a field that is already there changes nothing, which is why the count below is 3.
    table.ExtendDataBase({"TEXT", FieldType::Memo});
    table.RenameField("NAME", "TITLE");
    EXPECT_THROW(table.RenameField("TITLE", "TEXT"), EDataBaseError);
    table.LoadSet(1);
    EXPECT_TRUE(table.Field("WHEN").GetIsEmpty());
    table.Field("WHEN").SetAsDateTime(DateTime::From({2025, 1, 24, 9, 15, 30}));
    table.Field("TEXT").SetAsString("memo");
    table.SaveSet();

    // Loading a record is what brings this older cursor up to the new layout.
    other.LoadSet(1);
    EXPECT_EQ(other.GetFieldCount(), 3u);
    EXPECT_EQ(name.GetName(), "TITLE");
    EXPECT_EQ(name.GetAsString(), "kept");
    EXPECT_EQ(other.Field("WHEN").Stored(), "20250124091530");
    EXPECT_EQ(other.GetStrField(2), "memo");
    // The memo file must get the same owner-only rights as the table, or its texts would be
    // readable by others.
    EXPECT_EQ(ShellOutput("stat -c %a Plain.dbf Plain.dbt", dir.Get()), "600\n600\n");
}

TEST_F(DataBase, DamagedFilesGiveAClearError) {
    Append("one", "text");
    const std::string table = Slurp(file);
    const std::string memos = Slurp(memoFile);
    // Takes the bytes by value, so each case starts from the sound file and has a single fault.
    const auto with = [](std::string bytes, std::size_t position, std::string_view garbage) {
        return bytes.replace(position, garbage.size(), garbage);
    };

    // After the cut and random files come faults in one place each: record count, header size,
    // record size, the first field's type at 32 + 11 = 43, the header's end byte, and a digit of
    // the memo reference in the record's last ten bytes.
    for (const std::string& damaged :
         {std::string(), table.substr(0, 20), table.substr(0, 100), table.substr(0, table.size() - 5), Noise(500),
          with(table, 4, "\xFF\xFF\xFF\xFF"), with(table, 8, "\xFF\xFF"), with(table, 10, "\x01"), with(table, 43, "?"),
          with(table, kHeaderSize - 1, "X"), with(table, kHeaderSize + kRecordSize - 2, "x")}) {
        Spit(file, damaged);
        EXPECT_THAT([&] { Stored("NOTES"); }, ThrowsMessage<EDataBaseError>(HasSubstr("Things.dbf\" is damaged")));
    }

    Spit(file, table);
    // Block 1 starts at byte 400 with a 4-byte mark and a 4-byte length that counts the 8 header
    // bytes too. So a length of 1 is as impossible as one far beyond the file's end.
    for (const std::string& damaged : {std::string(), memos.substr(0, 400), memos.substr(0, 410), with(memos, 400, "x"),
                                       with(memos, 404, "\xFF\xFF\xFF\x7F"), with(memos, 404, "\x01")}) {
        Spit(memoFile, damaged);
        EXPECT_THAT([&] { Stored("NOTES"); }, ThrowsMessage<EDataBaseError>(HasSubstr("Things.dbt\" is damaged")));
        // Damage to the memo file must not keep the other columns from being read.
        EXPECT_THAT(Stored("NAME"), ElementsAre("one"));
    }
}

TEST_F(DataBase, FullDiskLeavesTheOldStateWhole) {
    Append("one", "old text");
    const std::string before = Slurp(file);
    TDataBase table(file, DBMode::Write);
    {
        // Ten spare bytes are fewer than the 43 of a record, so neither the append nor the wider
        // layout fits. The limit ends with the block.
        const FileSizeLimit limit(before.size() + 10);
        EXPECT_THROW(Append("two"), EOSError);
        EXPECT_THROW(table.ExtendDataBase({"MORE", FieldType::Character, 50}), EOSError);
    }
    table.LoadSet(1);
    table.Field("NAME").SetAsString("changed");
    table.Field("NOTES").SetAsString(AnsiString(1000, 'n'));
    {
        const FileSizeLimit limit(Slurp(memoFile).size() + 100);
        EXPECT_THROW(table.SaveSet(), EOSError);
    }
    // The new memo did not fit, so the record must still refer to the old one; not a byte of the
    // table may have changed.
    EXPECT_EQ(Slurp(file), before);
    EXPECT_THAT(Stored("NOTES"), ElementsAre("old text"));

    // The failed save has kept the cursor's new values, so the same call succeeds once there is
    // room.
    table.SaveSet();
    EXPECT_THAT(Stored("NOTES"), ElementsAre(AnsiString(1000, 'n')));
}

TEST_F(DataBase, IndexFollowsEveryWrite) {
    for (const char* name : {"202502-a", "202501-b", "202502-c", "202503-d"})
        Append(name);
    TDBaseCachedQuery query(file, DBMode::Write);
    // Indexes the first six characters, so "202502-a" and "202502-c" share one key and
    // DBToStringList gives it once.
    query.NeedsQuery("NAME", 6);
    EXPECT_THAT(query.DBToStringList("NAME"), ElementsAre("202501", "202502", "202503"));

    // Written through another cursor, yet the open query's index has to take it in.
    Append("202412-e");
    query.LoadSet(2);
    query.Field("NAME").SetAsString("202502-b");
    query.SaveSet();
    query.LoadSet(4);
    query.SetDeleted(true);
    query.SaveSet();

    EXPECT_THAT(query.DBToStringList("NAME"), ElementsAre("202412", "202502"));
    // Records 1, 2 and 3 now share the key "202502", so the index alone cannot decide; the whole
    // field has to be compared.
    EXPECT_EQ(query.FindFirstSet("NAME", "202502-c"), 3);
    // From here on the query walks just the records with this key.
    query.SetQValue("NAME", "202502");
    EXPECT_THAT(Column(query, "NAME"), ElementsAre("202502-a", "202502-b", "202502-c"));

    query.HeadMaster().ClearDatabase();
    EXPECT_FALSE(query.GetFirstSet());
    EXPECT_EQ(Slurp(file).size(), kHeaderSize + 1);
}

TEST_F(DataBase, IndexCacheServesOnlyTheTableItMatches) {
    // The name carries the field's index, 0 for NAME, and the key length 2.
    const Path cache = dir / "Things_0_2.cqy";
    const auto values = [&] {
        std::vector<AnsiString> list;
        {
            // The inner block ends the query before the cleanup, so that the next call has to
            // start from the files.
            TDBaseCachedQuery query(file, DBMode::Read);
            query.NeedsQuery("NAME", 2);
            list = query.DBToStringList("NAME");
        }
        DBMan().DoCleanup();
        return list;
    };
    Append("aa1");
    EXPECT_THAT(values(), ElementsAre("aa"));

    // A change that leaves no trace shows that the cache is what is read.
    const auto written = std::filesystem::last_write_time(file);
    Patch(file, kHeaderSize + 1, "bb");
    // With size and time as before, the cache still seems to match, so "aa" is served although the
    // record now says "bb1".
    std::filesystem::last_write_time(file, written);
    EXPECT_THAT(values(), ElementsAre("aa"));

    // Now the cache's own content is altered. It must be dropped and built anew from the table,
    // which gives "bb" and neither "aa" nor "zz".
    Patch(cache, Slurp(cache).find("aa", 32), "zz");
    EXPECT_THAT(values(), ElementsAre("bb"));
    Append("cc2");
    EXPECT_THAT(values(), ElementsAre("bb", "cc"));
}

TEST_F(DataBase, BackupCopiesTableMemosAndCaches) {
    Append("one", "text");
    TDBaseCachedQuery query(file, DBMode::Read);
    query.NeedsQuery("NAME", 4);
    const TempDir backup;
    query.HeadMaster().BackupDataBase(backup.Get());
    query.HeadMaster().BackupQuery(backup.Get());
    for (const char* name : {"Things.dbf", "Things.dbt", "Things_0_4.cqy"})
        EXPECT_EQ(Slurp(backup / name), Slurp(dir / name));

    MemoryStream stream;
    // The stream receives the table file alone, without memos or caches.
    query.HeadMaster().BackupDataBase(stream);
    EXPECT_EQ(stream.Data(), Slurp(file));
}

} // namespace
} // namespace qx5
