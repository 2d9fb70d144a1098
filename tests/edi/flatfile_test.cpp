/*
 * Reads flat files by definitions written in the tests, looks at the values in the model and
 * writes them back, mostly expecting the very bytes that came in. The fixture defines CSV.msg
 * before each test, and several tests add definitions of their own. Beyond the plain round trip,
 * the tests cover faulty input and definitions, subsets of a structure, the transfer of values
 * into a database table and the internal header that marks received data with its type.
 */
#include "edi/flatfile/flatfile_header.h"
#include "edi/messages/message_container.h"
#include "edi/model/definition_files.h"
#include "edi/support/edi_fixture.h"
#include "foundation/db/data_base.h"
#include "platform/file_stream.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Fields are separated by semicolons, quoted with " and escaped with \, and decimals have a comma
// in the file while the model holds a point: 3,50 is read as 3.50. The names after C: are those by
// which the table test assigns fields to columns.
constexpr char kCsv[] = R"(
structure CSV.msg class=FlatFile type=FLATFILE|CSV
  | $!$ CC=" EC=\ DC=,
  | FR 0 File #1 (
  |   FR 1 Row "D:;" E:$NEWLINE$ (
  |     FLD 2 No ! C:PartNo; FLD 3 Text C:PartName; FLD 4 Price T:F D:2; FLD 5 Day T:D"DD.MM.YYYY";
  |   )
  | )
)";

class FlatFileTest : public EdiTest {
protected:
    FlatFileTest() { Define(kCsv); }

    /// The texts of a field in all repetitions of its frame.
    static std::vector<std::string> Column(const TDataMessage& message, std::string_view field) {
        std::vector<std::string> texts;
        IDataModel& model = message.DataModel();
        // The frame around the field is what repeats, so the walk goes over it and reads the field
        // anew at each step. This moves the current position of the model, even though the message
        // is passed as const.
        Node* frame = model.GetNodeParent(NodeAt(message, field));
        for (bool more = model.GetNodeDataFirst(frame, Level::both); more;
             more = model.GetNodeDataNext(frame, Level::both))
            texts.push_back(ValueAt(message, field));
        return texts;
    }

    // Lets a reader independent of this program judge the files it writes.
    std::string Python(std::string_view program) {
        return ShellOutput("/usr/bin/python3 -c " + ShellQuote(program), Root());
    }
};

TEST_F(FlatFileTest, QuotedCsvRoundTrips) {
    // The rows end at different fields on purpose. Missing fields at the end are read as empty and
    // written without their separators, so the row "4" comes back as "4" and not as "4;;;".
    const std::string data = "1;\"bolt; long\";3,50;15.03.2024\r\n2;\"a\\\"b;\"\r\n3;;-1,00\r\n4\r\n";
    const TDataMessage message = ReadMessage("CSV.msg", data);
    // The backslash stays in the value of the model, whereas Python's reader below removes it and
    // shows a"b;.
    EXPECT_THAT(Column(message, "Text"), ElementsAre("bolt; long", "a\\\"b;", "", ""));
    EXPECT_THAT(Column(message, "Price"), ElementsAre("3.50", "", "-1.00", ""));
    EXPECT_EQ(Written(message), data);
    PutFile("$DATA$\\out.csv", Written(message));
    EXPECT_EQ(
        Python(Format("import csv\nfor r in csv.reader(open('%s'), delimiter=';', escapechar='\\\\'): print(r[:2])",
                      DefinitionPath("$DATA$\\out.csv"))),
        "['1', 'bolt; long']\n['2', 'a\"b;']\n['3', '']\n['4']\n");
    EXPECT_THAT(Log().Errors(), IsEmpty());

    // Without the closing quote the separator and the line end belong to the value, which is why
    // this is reported and not read as two fields.
    ReadMessage("CSV.msg", "1;\"open;2\r\n");
    EXPECT_THAT(Log().Errors(), ElementsAre("The value of field \"Text\" at position 3 has no closing \"."));
}

TEST_F(FlatFileTest, DoubledQuotesAndEmptyLinesLoseNothing) {
    // No escape character is defined here, so a quote inside a value is written twice.
    Define(R"(
structure PLAIN.msg class=FlatFile
  | CC=" FR 0 File #1 ( FR 1 Row D:, E:$UNIX-LF$ ( FLD 2 Text; FLD 3 No; ) )
)");
    const std::string first = "\"3\"\" bolt, long\",1\n";
    const std::string second = "\"\"\"open\",2\n";
    // Blank lines between and after the records give no rows, but a line with an empty quoted
    // value does. It is written as ",3", as an empty value needs no quotes.
    const TDataMessage message = ReadMessage("PLAIN.msg", first + "\n\n" + second + "\"\",3\n\n");
    EXPECT_THAT(Column(message, "Text"), ElementsAre("3\" bolt, long", "\"open", ""));
    EXPECT_THAT(Column(message, "No"), ElementsAre("1", "2", "3"));
    EXPECT_EQ(Written(message), first + second + ",3\n");
}

TEST_F(FlatFileTest, NestedFixedAndTaggedRecordsRoundTrip) {
    Define(R"(
structure FIX.msg class=FlatFile
  | FR 0 File #1 ( FR 1 Order S:H P FE:$UNIX-LF$ (
  |   FLD 2 No I:no=; FLD 3 Ref I:/ref=;
  |   FR 4 Line S:P E:$unix-lf$ X P ( FLD 5 Part X:1,4; FLD 6 Qty T:I X:5,5 AR; FLD 7 Unit X:10,3 AR; )
  | ) )
)");
    // Offsets count from 0 and include the leading P: in "PAH  -0012 kg" the part takes 1 to 4,
    // the quantity 5 to 9 and the unit 10 to 12. The fields of the H record are found by the text
    // before them instead, so a missing /ref= is simply left out again.
    const std::string data = "Hno=1/ref=H7\nPAH  -0012 kg\nPB   00007PCE\nHno=2\nPC   00001  m\n";
    const TDataMessage message = ReadMessage("FIX.msg", data);
    // The lines are walked within the current order, the first one, so the C of the second order
    // does not appear.
    EXPECT_THAT(Column(message, "Part"), ElementsAre("AH", "B"));
    EXPECT_THAT(Column(message, "Ref"), ElementsAre("H7", ""));
    EXPECT_EQ(Written(message), data);

    // The sign counts towards the width of five, hence -0003.
    message.DataModel().SetFieldDataFromInt(NodeAt(message, "Qty"), -3);
    EXPECT_THAT(Written(message), HasSubstr("PAH  -0003 kg"));
    // This record ends after two of the five columns of the quantity, and what is there still
    // counts.
    EXPECT_EQ(ValueAt(ReadMessage("FIX.msg", "Hno=1\nPA   12\n"), "Qty"), "12");
}

// One stack frame for each record would add up to 100000 of them here.
TEST_F(FlatFileTest, ManyRecordsNeedNoDeepStack) {
    std::string data;
    for (int i = 0; i < 100000; ++i)
        data += "1\r\n";
    const TDataMessage message = ReadMessage("CSV.msg", data);
    EXPECT_EQ(message.DataModel().GetNodeDataCount(NodeAt(message, "Row"), Level::both), 100000);
}

TEST_F(FlatFileTest, ValuesAreCleanedAndCut) {
    Define("structure V.msg class=FlatFile\n  | FR 0 F #1 ( FLD 1 I T:I; FLD 2 R T:F D:2 X:0,6; FLD 3 S X:0,3; )");
    // Blanks, the comma between thousands and surplus decimals go silently, other characters and
    // cut values with a warning. For instance, 12345 becomes 12345.00 with two decimals and is
    // then cut to the six characters of the field, 12345. with its point.
    const struct {
        const char *field, *value, *stored;
        std::size_t warnings;
    } cases[] = {{"I", "12a3", "123", 1},    {"I", " 1,234", "1234", 0},  {"R", "1.2345", "1.23", 0},
                 {"R", "-1x2", "-12.00", 1}, {"R", "12345", "12345.", 1}, {"S", "abcd", "abc", 1}};
    const TDataMessage message = CreateDataMsg(StructurePath("V.msg"));
    IDataModel& model = message.DataModel();
    // There is no record yet that could hold the value, so it is dropped. The next line creates
    // record 0, and a further one is refused with -1 because the frame may occur once.
    model.SetFieldData(NodeAt(message, "S"), "x");
    EXPECT_EQ(ValueAt(message, "S"), "");
    EXPECT_EQ(model.AddNodeData(model.GetRootNode(), Level::own), 0);
    EXPECT_EQ(model.AddNodeData(model.GetRootNode(), Level::own), -1);
    for (const auto& [field, value, stored, warnings] : cases) {
        Log().Clear();
        model.SetFieldData(NodeAt(message, field), value);
        EXPECT_EQ(ValueAt(message, field), stored);
        EXPECT_EQ(Log().Warnings().size(), warnings) << value;
    }
}

TEST_F(FlatFileTest, ASubsetChangesItsParentButIsNotItsOwn) {
    Define(R"(
subset SUB.mss base=CSV.msg
  status Price M
  rule Text nsConstant "a\b; (c) d"
)");
    const TDataMessage subset = ReadMessage("SUB.mss", "1\r\n");
    EXPECT_EQ(subset.DataModel().GetDependencies(), "CSV.msg");
    // Backslash, semicolon and brackets have a meaning in the definition language, but inside the
    // quotes of a rule they are kept as text.
    EXPECT_EQ(subset.DataModel().GetNodeSource(NodeAt(subset, "Text"))->Items().at(0), "a\\b; (c) d");
    // Price is mandatory in the subset, so the separators up to it are written even without a
    // value.
    EXPECT_EQ(Written(subset), "1;;\r\n");

    // CSV.msg now holds the text of the subset, which names CSV.msg as its base, and loading it
    // would go round in circles if this were not noticed.
    PutFile("$MSGS$\\CSV.msg", ReadFile(StructurePath("SUB.mss")));
    EXPECT_THROW(CreateDataMsg(StructurePath("SUB.mss")), ESysWatchException);
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("\"CSV.msg\" is its own parent!")));
}

TEST_F(FlatFileTest, FaultyDefinitionsAreReported) {
    const std::pair<const char*, const char*> cases[] = {
        {"FLD 0 A;", "FlatFile definition must begin with FR! (Found: \"FLD\")"},
        {"$none.msg$ FR 0 ( )", "Error reading parent FlatFile definition! \"none.msg\" not found!"},
        {"FR 0 A ( ) )", "Missing \"(\" for \")\" in line 0!"},
        {"FR 0 A (", "FlatFile definition contains unclosed objects!"},
        {"FR 0 A #x ( )", "Error reading frame repeatcount in line 1!"},
        {"FR 0 A ( FLD 1 B Q; )", "Unknown field option in line 1!"},
        {"FR 0 A ( ) FLD 1 B;", "Only frames can contain fields! (Line 1)!"}};
    for (const auto& [text, error] : cases) {
        // Leaves the log to the current definition alone, so a match cannot stem from an earlier
        // pass.
        Log().Clear();
        EXPECT_ANY_THROW(Define(Format("structure BAD.msg class=FlatFile\n  | %s", text)));
        EXPECT_THAT(Log().Errors(), Contains(error));
    }
}

TEST_F(FlatFileTest, ATableIsInsertedIntoAndThenUpdated) {
    const Path table = DirMan().MakeFolder("$DBASE$") / "Parts.dbf";
    const TDataBaseField fields[] = {
        {"NR", FieldType::Character, 5}, {"PLANT", FieldType::Character, 5}, {"NAME", FieldType::Character, 20}};
    TDataBase::CreateTable(table, fields);
    // The first section names a table that does not exist and must not keep the second from being
    // used. The K before NR marks the key column, and Plant has no counterpart in CSV.msg.
    PutFile("$DBASE$\\dbdef.dat", "$Absent\r\nKID;Other\r\n$Parts\r\nKNR;PartNo\r\nPLANT;Plant\r\nNAME;PartName\r\n");
    ReadMessage("CSV.msg", "1;bolt\r\n2;nut\r\n;keyless\r\n");
    // Part 2 already exists, so its row is changed and none is added. The apostrophe has to
    // survive this, and the row without a part number above was not stored.
    ReadMessage("CSV.msg", "2;O'ring\r\n");
    EXPECT_EQ(Python(Format("import dbfread\nfor r in dbfread.DBF('%s'): print(r['NR'], r['NAME'])", table)),
              "1 bolt\n2 O'ring\n");

    // Without the assignment file a message is still read, just not stored.
    std::filesystem::remove(DefinitionPath("$DBASE$\\dbdef.dat"));
    EXPECT_NO_THROW(ReadMessage("CSV.msg", "3;x\r\n"));
}

TEST_F(FlatFileTest, TheHeaderIsAddedByPartnerAndMaskAndSkippedOnExport) {
    // Written before the restart, so that the file is in place when the program sets itself up
    // again.
    PutFile("$DATA$\\ff.dat",
            "CSV=msgfile=CSV.msg,datefield=Day,id1field=No,id2field=None,\"longname=Price list\"\r\n");
    Restart();
    Settings().SetGlobalSetting("EDI|FLATFILE_CSV|ReceiveFrom2", "0A1B2C3D,PRICE*.TXT");
    const Bytes data = "7;bolt;1,00;15.03.2024\r\n8\r\n";
    MemoryStream received(data);
    // Partner and mask must both fit. The mask is held against the file name alone and ignores
    // case: "/price/other.txt" fails in spite of its folder, "/in/prices.txt" passes.
    EXPECT_FALSE(FFCheckAndAddHeader("FFFFFFFF", "prices.txt", received));
    EXPECT_FALSE(FFCheckAndAddHeader("0A1B2C3D", "/price/other.txt", received));
    auto marked = FFCheckAndAddHeader("0A1B2C3D", "/in/prices.txt", received);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->Data(), "[{Q48|FLATFILE}{TypeID=CSV}]" + data);
    EXPECT_EQ(Written(ReadMessage("CSV.msg", data, {{"WriteInternalHeader=1"}})), marked->Data());

    TMessageContainer container;
    ASSERT_TRUE(container.LoadFromStream(*marked));
    // The values come from the first row by the fields that ff.dat names: 15.03.2024 turns into
    // 240315 and the number is 7.
    EXPECT_EQ(container.GetUniqueInfo(), (UniqueInfo{"240315", "", "7", "", "FLATFILE|CSV"}));
    EXPECT_EQ(MsgTypList().CreateInstance(container.MessageType())->GetName(), "Price list");
    // Moves the stream past the header, so that reading the rest yields the data as received.
    EXPECT_TRUE(IdentifyAndSkipFlatFileHeader(*marked));
    EXPECT_EQ(marked->ReadAll(), data);

    // The call below meets this entry, adds no header and leaves the entry deleted, so the last
    // two checks depend on their order.
    Settings().SetGlobalSetting("EDI|FLATFILE_CSV|ReceiveFrom", "Nobody,*");
    EXPECT_FALSE(FFCheckAndAddHeader("0A1B2C3D", "prices.txt", received));
    EXPECT_FALSE(Settings().ValueExists("EDI|FLATFILE_CSV|ReceiveFrom"));
}

TEST_F(FlatFileTest, OnlyACompleteHeaderNamesAType) {
    // An empty TypeID still gives a flat file type, while a missing TypeID or a missing closing
    // bracket gives none. The name may contain blanks and follow other options.
    const std::pair<const char*, const char*> cases[] = {{"{Other=1,TypeID=X}]", "FLATFILE|X"},
                                                         {"{TypeID=A B}]", "FLATFILE|A B"},
                                                         {"{TypeID=}]", "FLATFILE|"},
                                                         {"{}]", ""},
                                                         {"]", ""},
                                                         {"{TypeID=X}", ""}};
    for (const auto& [rest, typeID] : cases) {
        MemoryStream stream(Bytes("[{Q48|FLATFILE}") + rest);
        EXPECT_EQ(IdentifyFlatFileMsgType(stream).typeID, typeID);
        // Identifying must not use up the stream, as whoever reads the message next starts from
        // the header.
        EXPECT_EQ(stream.Position(), 0);
    }
}

} // namespace
} // namespace qx5::test
