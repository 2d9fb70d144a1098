/*
 * Converts messages between EDIFACT, VDA, CSV, nested flat files, X12 and XML, and compares the
 * bytes that come out. Each test defines its structures and rules as text, runs a converter in
 * memory through `Run` and then looks at the log. Most of the fill tests go through `ListTo`,
 * which feeds the same two-part list to every target format, so that their results can be
 * compared. A converter definition must be in place before `Run` names it.
 */
#include "edi/model/definition_files.h"
#include "edi/support/convert_fixture.h"
#include "edi/support/vda_samples.h"
#include "foundation/text.h"

namespace qx5::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Both converters and the CSV structure between them; the test replaces `@ITEM` with the real
// path. In the first script, `Slot` walks through the pairs of date and quantity in a 513 record,
// fields 8 and 9 up to 16 and 17. `Article` sets it back to 8 for each item, `HasCallOff` skips
// pairs whose date does not start with 23, `Quantity` reads `Slot + 1`, and `DueDate` reads `Slot`
// and moves on by 2. So the quantity must be filled before the date. `RepeatFill` asks for another
// round until `HasCallOff` finds no pair up to 16.
constexpr char kCallOffToCsv[] = R"(
converter TO_DELFOR.cnv base=DELFOR_D96A.msg source=VDA4905_4A.msg
  rule UNB|S001|0001 nsConstant UNOA
  rule UNB|S001|0002 nsConstant 3
  rule UNB|0020 nsAutoFillIncr ""
  rule UNB|UNH|BGM|C002|1001 nsConstant 241
  rule UNB|UNH|BGM|1004 nsExtern "" "" VDA4905_4A.msg 511-6
  rule UNB|UNH|DTM|C507|2005 nsConstant 137
  rule UNB|UNH|DTM|C507|2380 nsExtern Day "" VDA4905_4A.msg 511-7
  rule UNB|UNH|UNS|0081 nsConstant D
  rule "UNB|UNH|Segment group 4|NAD|3035" nsConstant DP
  rule "@ITEM|LIN|1082" nsAutoFillIncrLocal
  rule "@ITEM|LIN|C212|7140" nsExtern Article "" VDA4905_4A.msg 512-8
  rule "@ITEM|Segment group 12|QTY|C186|6063" nsConstant 113
  rule "@ITEM|Segment group 12|QTY|C186|6060" nsExtern Quantity HasCallOff VDA4905_4A.msg 513-8
  rule "@ITEM|Segment group 12|DTM|C507|2005" nsConstant 2
  rule "@ITEM|Segment group 12|DTM|C507|2380" nsExtern DueDate HasCallOff VDA4905_4A.msg 513-8
  | var Slot: Integer;
  | function Field(Position: Integer): String; begin Result := FieldAsString(Source, '513-' + IntToStr(Position)) end;
  | function Day(D, S: String; Input: Variant): Variant; begin Result := DateTimeToStrFmt('YYYYMMDD', Input) end;
  | function Article(D, S: String; Input: Variant): Variant;
  | begin Slot := 8; Result := UserLookupDef('Articles', Trim(Input), True, Trim(Input)) end;
  | function HasCallOff(D, S: String; Input: Variant): Boolean;
  | begin
  |   while (Slot <= 16) and (Copy(Field(Slot), 1, 2) <> '23') do Inc(Slot, 2);
  |   Result := Slot <= 16;
  | end;
  | function Quantity(D, S: String; Input: Variant): Variant; begin Result := StrToInt(Field(Slot + 1)) end;
  | function DueDate(D, S: String; Input: Variant): Variant;
  | begin Result := '20' + Field(Slot); Inc(Slot, 2); RepeatFill := True end;
  | begin end.

structure CSV.msg class=FlatFile type=FLATFILE|CSV
  | FR 0 File #1 (
  |   FR 1 Head #1 "D:;" E:$NEWLINE$ ( FLD 2 Document; FLD 3 Rows T:I; )
  |   FR 4 Row "D:;" E:$NEWLINE$ ( FLD 5 No T:I; FLD 6 Part; FLD 7 Qty T:I; FLD 8 Due T:D"DD.MM.YYYY"; )
  | )

converter TO_CSV.cnv base=CSV.msg source=DELFOR_D96A.msg
  rule Document nsExtern "" "" DELFOR_D96A.msg UNB|UNH|BGM|1004
  rule Rows nsAutoFillCounter NodeData Row
  rule No nsAutoFillIncrLocal
  rule Part nsExtern Article "" DELFOR_D96A.msg "@ITEM|Segment group 12|QTY|C186|6060"
  rule Qty nsExtern "" "" DELFOR_D96A.msg "@ITEM|Segment group 12|QTY|C186|6060"
  rule Due nsExtern Day "" DELFOR_D96A.msg "@ITEM|Segment group 12|DTM|C507|2380"
  | function Article(D, S: String; Input: Variant): Variant;
  | begin Result := UserLookupDef('Articles', FieldAsString(Source, '@ITEM|LIN|C212|7140'), False, 'unknown') end;
  | function Day(D, S: String; Input: Variant): Variant;
  | var Failed: Boolean;
  | begin Result := StrToDateTimeFmt('YYYYMMDD', FieldAsRawString(Source, S), Failed) end;
  | begin end.
)";

class BetweenSyntaxesTest : public ConvertTest {
protected:
    // Gives "failed" if `Execute` returns false; an exception passes through to the test.
    static std::string Run(const char* converter, const Bytes& message) {
        MemoryStream source(message);
        MemoryStream target;
        return TMessageConverter(StructurePath(converter)).Execute(target, source) ? target.Data() : "failed";
    }

    /// Converts a list of the parts A (quantities 1 and 2) and B (3), with these rules.
    /// In them, "<PART" and "<QTY" stand for a copy of that source field.
    std::string ListTo(const char* base, std::string rules) {
        constexpr const char* kCopy = R"(nsExtern "" "" LIST.msg "UNB|UNH|Segment group 1|%s")";
        rules = ReplaceAll(rules, "<PART", Format(kCopy, "LIN|C212|7140"));
        rules = ReplaceAll(rules, "<QTY", Format(kCopy, "QTY|C186|6060"));
        // The rules follow the source name directly, so they must begin with a line break, as the
        // raw strings of the callers do.
        Define(Format("converter test.cnv base=%s source=LIST.msg%s\n  | begin end.\n", base, rules));
        // Whatever the definitions logged is dropped, so that `ExpectOneRefusal` sees the errors
        // of this run alone.
        Log().Clear();
        return Run("test.cnv", List("LIN+++A'QTY+1:1'QTY+1:2'LIN+++B'QTY+1:3'"));
    }

    // In these tests one rule copies the part into a field that exists once. A fills it, B finds
    // no room and is refused, and the rest of the conversion goes on. Exactly one error also shows
    // that no other rule failed.
    void ExpectOneRefusal() { EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("No further repetition"))); }
};

TEST_F(BetweenSyntaxesTest, ACallOffBecomesADeliveryScheduleAndThatATable) {
    PutFile("$EDI$\\User.cds", "$Articles\r\nA-100=4711\r\n");
    Define(ReplaceAll(kCallOffToCsv, "@ITEM", "UNB|UNH|Segment group 4|Segment group 8"));

    const std::string schedule = Run("TO_DELFOR.cnv", VdaFile(CallOffRecords()));
    // Line breaks between segments are removed, so that the expected text can run on from segment
    // to segment. A-100 is translated to 4711 by the list; B-200 has no entry and falls back to
    // itself.
    EXPECT_THAT(ReplaceAll(schedule, "\r\n", ""), HasSubstr("'BGM+241+42'DTM+137:20230301'UNS+D'NAD+DP'"
                                                            "LIN+1++4711'"
                                                            "QTY+113:100'DTM+2:20230306'"
                                                            "QTY+113:200'DTM+2:20230320'"
                                                            "QTY+113:300'DTM+2:20230403'"
                                                            "LIN+2++B-200'"
                                                            "QTY+113:999'DTM+2:20230306'UN"));
    // The way back searches the same list by value, so 4711 becomes A-100 again, while B-200 is
    // not found and gives "unknown". The 4 in the head counts the rows that follow it.
    EXPECT_EQ(Run("TO_CSV.cnv", schedule), "42;4\r\n"
                                           "1;A-100;100;06.03.2023\r\n"
                                           "2;A-100;200;20.03.2023\r\n"
                                           "3;A-100;300;03.04.2023\r\n"
                                           "4;unknown;999;06.03.2023\r\n");
    EXPECT_THAT(Log().Errors(), IsEmpty());
}

TEST_F(BetweenSyntaxesTest, FillsVdaRecords) {
    const std::string data = ListTo("VDA4905_4A.msg", R"(
  rule 511-3 <PART
  rule 512-8 <PART
  rule 514-4 <QTY
  rule 519-4 nsAutoFillCounter NodeData 512
  rule 519-6 nsAutoFillCounter NodeData 514+518)");
    std::vector<std::string> records;
    // The records have 128 characters each and no separator, so the data is cut by length.
    for (std::size_t start = 0; start < data.size(); start += 128)
        records.push_back(data.substr(start, 128));
    // Matches a record by its first characters and by the text at a column counted from 1, as in
    // the record descriptions. The type is compared first, so `substr` runs only on a record of
    // the right kind.
    const auto record = [](const char* type, std::size_t column = 1, const char* text = "") {
        return testing::Truly([=](const std::string& bytes) {
            return bytes.starts_with(type) && bytes.substr(column - 1).starts_with(text);
        });
    };
    // No rule names the 513 records, yet they appear, since a 514 needs one above it. The last
    // text is three counters of seven digits: 2 records of 512, 0 for the field 519-5 that no rule
    // fills, and 3 of 514 and 518 together.
    EXPECT_THAT(records, ElementsAre(record("51102", 6, "A "), record("51201", 39, "A "), record("51301"),
                                     record("51401", 12, "000000001"), record("51401", 12, "000000002"),
                                     record("51201", 39, "B "), record("51301"), record("51401", 12, "000000003"),
                                     record("51902", 13, "000000200000000000003")));
    ExpectOneRefusal();
}

TEST_F(BetweenSyntaxesTest, FillsNestedFlatFileFrames) {
    Define(R"(
structure NESTED.msg class=FlatFile type=FLATFILE|NESTED
  | FR 0 File #1 (
  |   FR 1 Head #1 "D:;" E:$NEWLINE$ ( FLD 2 First; FLD 3 Lots T:I; )
  |   FR 4 Item (
  |     FR 5 Line #1 "D:;" E:$NEWLINE$ ( FLD 6 Tag; FLD 7 Part; )
  |     FR 8 Lot "D:;" E:$NEWLINE$ ( FLD 9 No; FLD 10 Qty; )
  |   )
  | )
)");
    // The numbers run on across the items: the lot of part B has number 3, not 1. `Lots` stands in
    // the head, before the lots it counts, and still gives the final 3.
    EXPECT_EQ(ListTo("NESTED.msg", R"(
  rule First <PART
  rule Lots nsAutoFillCounter NodeData Lot
  rule Tag nsConstant P
  rule Part <PART
  rule No nsAutoFillIncrLocal
  rule Qty <QTY)"),
              "A;3\r\nP;A\r\n1;1\r\n2;2\r\nP;B\r\n3;3\r\n");
    ExpectOneRefusal();
}

TEST_F(BetweenSyntaxesTest, FillsX12Segments) {
    const std::string data = ListTo("ASCX12_PO.msg", R"(
  rule ISA|ISA06 <PART
  rule Group|Set|BEG|BEG01 nsConstant 00
  rule Group|Set|PO1Loop|PO1|PO101 nsAutoFillIncrLocal
  rule Group|Set|PO1Loop|PO1|PO102 <QTY
  rule Group|Set|SE|SE01 nsAutoFillCounter NodeData Group|Set|PO1Loop|PO1)");
    EXPECT_THAT(data, testing::StartsWith("ISA******A "));
    // X12 has no rule here that separates the parts, so the three quantities become three PO1
    // segments in a row, and SE01 counts them.
    EXPECT_THAT(data, HasSubstr("\rBEG*00****\rPO1*1*1\rPO1*2*2\rPO1*3*3\rSE*3*\r"));
    ExpectOneRefusal();
}

TEST_F(BetweenSyntaxesTest, AFailedX12NumberDoesNotBecomeZero) {
    Define(R"(
converter test.cnv base=ASCX12_PO.msg source=LIST.msg
  rule Group|Set|CTTLoop|CTT|CTT01 nsExtern Number "" LIST.msg UNB|UNH|BGM|1004
  | function Number(D, S: String; Input: Variant): Variant; begin Result := StrToInt(Input) end; begin end.
)");
    const std::string data = Run("test.cnv", List(""));
    // `StrToInt` fails on the document number, which is no number. The SE segment shows that the
    // message was still completed, and the missing `CTT*0` that the failure was not written as a
    // value.
    EXPECT_THAT(data, testing::AllOf(HasSubstr("\rSE*"), testing::Not(HasSubstr("\rCTT*0"))));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("EConvertError")));
}

TEST_F(BetweenSyntaxesTest, FillsXmlElements) {
    Define("structure PARTS.msg class=XML type=XML|PARTS\n"
           "  | <schema xmlns='http://www.w3.org/2001/XMLSchema'><element name='Parts'><complexType><sequence>"
           "<element name='First' type='string'/>"
           "<element name='Item' maxOccurs='unbounded'><complexType><sequence>"
           "<element name='Part' type='string'/><element name='Qty' type='string' maxOccurs='unbounded'/>"
           "</sequence><attribute name='no' type='string'/></complexType></element>"
           "<element name='Count' type='string'/></sequence></complexType></element></schema>");
    const std::string data = ListTo("PARTS.msg", R"(
  rule Parts|First <PART
  rule Parts|Item|no nsAutoFillIncrLocal
  rule Parts|Item|Part <PART
  rule Parts|Item|Qty <QTY
  rule Parts|Count nsAutoFillCounter NodeData Parts|Item)");
    std::string compact = data;
    // Removing all white space makes the check independent of indentation, but it also joins a tag
    // to its attribute, hence `<Itemno=` below.
    std::erase_if(compact, [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; });
    // A new part opens a new `Item`, while a further quantity only repeats `Qty` within the
    // current one. `Count` therefore gives 2 items, not 3 quantities.
    EXPECT_THAT(compact, HasSubstr("<First>A</First>"
                                   "<Itemno=\"1\"><Part>A</Part><Qty>1</Qty><Qty>2</Qty></Item>"
                                   "<Itemno=\"2\"><Part>B</Part><Qty>3</Qty></Item>"
                                   "<Count>2</Count></Parts>"));
    ExpectOneRefusal();
}

} // namespace
} // namespace qx5::test
