/*
 * Checks the EDIFACT data model by reading interchanges, changing field values and writing the
 * result. Most tests build a message from a structure definition, address its nodes by paths such
 * as UNB|UNH|BGM, and compare the written text or the logged findings. DefineSmall() supplies a
 * tiny structure whose limits can be reached with a few values, and it must run before small.msg
 * is used. Deviations that reading can get over are only logged, missing mandatory segments make
 * ReadData() return false, and some malformed segments throw.
 */
#include "edi/edifact/edifact_model.h"
#include "edi/model/definition_files.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/edifact_samples.h"
#include "foundation/text.h"
#include "platform/format_settings.h"
#include "platform/scope_exit.h"

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr char kDelfor[] = "DELFOR_D96A.msg";
// Path from the interchange down to one quantity field; each part names a child of the part before
// it.
constexpr char kQuantity[] = "UNB|UNH|Segment group 4|Segment group 8|Segment group 12|QTY|C186|6060";

class EdifactDataTest : public EdiTest {
protected:
    // Covers the field rules in little space: an..3 is a maximum length, n5 and an4 are fixed
    // lengths, and N marks an element that is not used. A negative repeat count asks for exactly
    // that many, so BBB must come twice. One message holds at most 2 groups of 3 AAA with 2 pairs
    // each, or 12 values for 0002.
    void DefineSmall() {
        Define(R"(
edifact-segments small
  AAA "First"
    0001 M an..3 "Key"
    C001 C "Pair" repeat=2
      0002 M an..5 "Left"
      0003 C n5 "Middle"
      0004 C an4 "Right"
    0005 N an..3 "Dropped"
    0006 C n..8 "Day" date=YYMMDD
  BBB "Second"
    0007 C an..3 "Flag"
    0008 M an..3 "Needed"
edifact-message small.msg release=96A segments=small
  SG1 M 2
    AAA M 3
    BBB C -2
)");
    }

    static TDataMessage Small(ModelParams params = {}) { return CreateDataMsg(StructurePath("small.msg"), params); }

    // The count in UNT is fixed at 3, which is right for a body of one segment (UNH, AAA, UNT).
    // Longer bodies are still read, since a wrong count does not stop reading.
    static std::string SmallData(std::string_view body) {
        return Format("UNB+UNOC:4+S+R+20240315:1030+1'UNH+1+SMALL:D:96A:UN'%sUNT+3+1'", body);
    }

    /// The segments between UNH and UNT.
    static std::string Body(const TDataMessage& message) {
        // The written text must contain an AAA segment, because substr() throws std::out_of_range
        // when find() gives npos.
        const std::string text = Written(message);
        const std::size_t start = text.find("AAA");
        return text.substr(start, text.find("UNT") - start);
    }

    // Calls ReadData() on the model directly, so that a test sees its result and its exceptions
    // apart from each other.
    static bool Parses(const std::string& data, std::string_view structure = kDelfor) {
        MemoryStream stream(data);
        return CreateDataMsg(StructurePath(structure), ReadingParams(false)).DataModel().ReadData(stream);
    }
};

TEST_F(EdifactDataTest, WritesTheSegmentsItReadWithRightCounts) {
    const std::string messages = DelforMessage("1") + DelforMessage("2");
    const std::string plain = Interchange(messages, 2);
    // With functional groups UNZ counts the groups and not the messages, hence 2 for three
    // messages.
    const std::string grouped = Interchange(FunctionalGroup(messages, 2) + FunctionalGroup(DelforMessage("3")), 2);
    const auto rewritten = [](const std::string& data, bool hasGroups) {
        return Written(ReadMessage(kDelfor, data, ReadingParams(hasGroups)));
    };

    EXPECT_EQ(rewritten(plain, false), plain);
    EXPECT_EQ(rewritten(plain, true), plain);
    EXPECT_EQ(rewritten(grouped, true), grouped);
    // Two interchanges in a row are read as one set of data. The UNA between them is consumed and,
    // with these parameters, not written again.
    EXPECT_EQ(rewritten(plain + "UNA:+.? '" + plain, false), plain + plain);
    // Counts are worked out when writing: the 7 in UNZ and the 99 in UNT come back as 2 and 15.
    EXPECT_EQ(rewritten(ReplaceAll(Interchange(messages, 7), "UNT+15", "UNT+99"), false), plain);
    // Line breaks and blanks between segments are skipped and not kept.
    EXPECT_EQ(rewritten(ReplaceAll(plain, "'UN", "'\r\n UN"), false), plain);
    EXPECT_THAT(Log().Texts({TSWMessageType::smtError, TSWMessageType::smtWarning, TSWMessageType::smtHint}),
                IsEmpty());
}

TEST_F(EdifactDataTest, TakesItsDividersFromTheAdviceAndTheSyntaxVersion) {
    DefineSmall();
    // Writing uses the standard dividers whatever the data used, so text that looks like one of
    // them gets a release character. In UNA the fifth character is the repetition divider; if it
    // is blank or left out, the * is plain text and is written as ?*. In the last case ! releases
    // #, the + is ordinary text that now needs a release, and 123,4 turns into 123.4. The
    // backslash in "?\?'" keeps the compiler from seeing a trigraph.
    const struct {
        std::string data;
        std::string body;
    } cases[] = {
        {SmallData("AAA+1+a*b'"), "AAA+1+a*b'"},
        {"UNA:+.? '" + SmallData("AAA+1+a b*c'"), "AAA+1+a b?*c'"},
        {"UNA:+.?'" + SmallData("AAA+1+a*b'"), "AAA+1+a?*b'"},
        {"UNA:+.  '" + SmallData("AAA+1+a b?'"), "AAA+1+a b?\?'"},
        {ReplaceAll(SmallData("AAA+1+a*b'"), "UNOC:4", "UNOC:3"), "AAA+1+a?*b'"},
        {"UNA^|,!~#UNB|UNOC^4|S|R|1^2|1#UNH|1|X^D^96A^UN#AAA|1|a!#+^123,4~b#UNT|3|1#", "AAA+1+a#?+:123.4*b'"},
    };
    for (const auto& [data, body] : cases)
        EXPECT_EQ(Body(ReadMessage("small.msg", data, ReadingParams(false))), body) << data;
}

TEST_F(EdifactDataTest, NumbersHaveTheOperatorsSeparatorOnlyInsideTheModel) {
    SetFormatLanguage("de");
    // The format language applies to the whole process, so it is set back even when the test is
    // left early.
    const ScopeExit english([] { SetFormatLanguage("en"); });
    const std::string data = Interchange(DelforMessage("1"));
    const TDataMessage message = ReadMessage(kDelfor, data, {{"UseEdiUNA=1"}});
    // The model holds 1200,5 for the operator, while the file keeps its own decimal mark;
    // UseEdiUNA=1 puts the advice in front of the data.
    EXPECT_EQ(ValueAt(message, kQuantity), "1200,5");
    EXPECT_EQ(message.DataModel().GetFieldDataAsFlt(NodeAt(message, kQuantity)), 1200.5);
    EXPECT_EQ(Written(message), "UNA:+.? '" + data);
}

TEST_F(EdifactDataTest, WritesNumbersWithoutAnExponent) {
    const TDataMessage message = ReadMessage(kDelfor, Interchange(DelforMessage("1")));
    const std::pair<double, const char*> cases[] = {
        {0.00001, "0.00001"}, {-0.0000125, "-0.0000125"}, {1.5e15, "1500000000000000"}, {2.5, "2.5"}};
    for (const auto& [value, text] : cases) {
        message.DataModel().SetFieldDataFromFlt(NodeAt(message, kQuantity), value);
        EXPECT_EQ(ValueAt(message, kQuantity), text);
    }
}

// Each body starts at column 53, after 31 characters of UNB and 21 of UNH. In the first case
// AAA+1' and BBB+f' fill columns 53 to 64, so the finding points to column 65, where the fifth
// segment starts. A CR LF pair counts as one row and a lone CR as another, which gives row 3 in
// the second case.
TEST_F(EdifactDataTest, ReportsDeviationsAndGoesOn) {
    DefineSmall();
    const std::string twice = "BBB++x'BBB++y'";
    const std::pair<std::string, std::string> cases[] = {
        {"AAA+1'BBB+f'BBB++y'",
         "Field \"Needed\" of segment \"BBB\" is mandatory, but contains no data. (row 1, col 65, segment 5)"},
        {"AAA+1'\r\n\rBBB++x'", "Segment \"BBB\" is required 2 times but repeates 1 times. (row 3, col 8, segment 5)"},
        {"AAA+1'BBB++x+more?'AAA+9'BBB++y'",
         "Data following position 65 in segment \"BBB\" will not be processed. Not processed: \"more?'AAA+9\". (row 1, "
         "col 66, segment 4)"},
        {"AAA+1'BBB+f:g'BBB++y'",
         "Missing delimiter in segment \"BBB\" (\"+\" or \"*\" expected). (row 1, col 65, segment 4)"},
        {"AAA+12345'" + twice,
         "Length of value \"12345\" exceeds maximum field length of field \"Key\". Value truncated to \"123\". (row 1, "
         "col 57, segment 3)"},
    };
    for (const auto& [body, finding] : cases) {
        // The log gathers findings over all cases, so it is emptied to keep an earlier case from
        // satisfying this one.
        Log().Clear();
        EXPECT_TRUE(Parses(SmallData(body), "small.msg")) << body;
        EXPECT_THAT(Log().Texts(), ::testing::Contains(finding));
    }
}

// ReadData() gives false with one logged error when a mandatory segment is missing or the data
// does not start with a usable UNB. A line break before UNB or a syntax identifier without a
// version is enough for that. Cutting at LIN is reported as a missing UNS, the next segment that
// has to be there.
TEST_F(EdifactDataTest, RefusesDataThatIsCutOrLacksASegment) {
    const std::string whole = Interchange(DelforMessage("1"));
    const auto upTo = [&](const char* segment) { return whole.substr(0, whole.find(segment)); };
    const std::pair<std::string, std::string> cases[] = {
        {upTo("UNT"),
         "Segment \"UNT\" is mandatory, but could not be found! Expected: \"UNT\", found: \"\" (row 1, col 2"},
        {upTo("LIN"), "Segment \"UNS\" is mandatory"},
        {upTo("UNH"), "Segment \"UNH\" is mandatory"},
        {ReplaceAll(whole, "BGM", "\nXYZ"), "Segment \"BGM\" is mandatory, but could not be found! Expected: \"BGM\", "
                                            "found: \"XYZ\" (row 2, col 1, segment 3)"},
        {"", "Invalid EDIFACT data."},
        {"\n" + whole, "Invalid EDIFACT data."},
        {ReplaceAll(whole, "UNOC:3", "UNOC"), "Invalid EDIFACT data."},
    };
    for (const auto& [data, error] : cases) {
        Log().Clear();
        EXPECT_FALSE(Parses(data)) << data;
        EXPECT_THAT(Log().Errors(), ElementsAre(StartsWith(error)));
    }
    // A missing UNZ does not make reading fail.
    EXPECT_TRUE(Parses(upTo("UNZ")));

    const auto failsWith = [](const char* text) { return ::testing::ThrowsMessage<Exception>(HasSubstr(text)); };
    // The end of the data ends the last segment, and what is missing behind it is reported.
    Log().Clear();
    EXPECT_FALSE(Parses(upTo("BGM") + "\nBGM+24"));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("is mandatory, but could not be found! Expected: \"DTM\", found: "
                                                      "\"\" (row 2, col 7, segment 4)")));
    // A release character at the very end has nothing to release. This throws instead of returning
    // false, as does a component beyond the end of its composite in the next check.
    EXPECT_THAT([&] { Parses(upTo("BGM") + "\nBGM+24?"); }, failsWith("Index out of bounds (row 2, col 8, segment 3)"));
    EXPECT_THAT([&] { Parses(ReplaceAll(whole, ":102'", ":102:4'")); },
                failsWith("End of group expected but not found. Group: \"Date/time/period\", Segment: \"DTM\" (row 1"));
}

TEST_F(EdifactDataTest, AnElementThatIsNotUsedKeepsItsPlaceInTheData) {
    DefineSmall();
    const TDataMessage message = ReadMessage("small.msg", SmallData("AAA+1++old+240315'"), ReadingParams(false));
    IDataModel& model = message.DataModel();
    Node* day = NodeAt(message, "UNB|UNH|Segment group 1|AAA|0006");
    EXPECT_EQ(model.GetNode("UNB|UNH|Segment group 1|AAA|0005"), nullptr);
    // The index counts from zero and includes the unused 0005, although that has no node: 0001,
    // C001, 0005, 0006 gives 3. Writing needs that place too, or the date would move one element
    // to the left.
    EXPECT_EQ(model.GetNodeIndex(day), 3);
    EXPECT_EQ(model.GetFieldDataAsDateTime(day), DateTime::From({2024, 3, 15}));
    EXPECT_EQ(Body(message), "AAA+1+++240315'");
}

TEST_F(EdifactDataTest, FitsValuesToTheirFields) {
    DefineSmall();
    const TDataMessage message = Small();
    // Fixed lengths are filled from the left, numbers with zeros after the sign and text with
    // blanks, and an empty value stays empty. A number that is too long keeps its last digits
    // (1234567 becomes 34567), a text its first characters. A date may be given in the field's own
    // format or in the operator's.
    const struct {
        std::string field, given, stored;
    } cases[] = {
        {"C001|0003", "42", "00042"}, {"C001|0003", "-7", "-0007"},    {"C001|0003", "1234567", "34567"},
        {"C001|0004", "AB", "  AB"},  {"C001|0004", "", ""},           {"0001", "ABCDE", "ABC"},
        {"0006", "240315", "240315"}, {"0006", "3/15/2024", "240315"},
    };
    for (const auto& [field, given, stored] : cases) {
        const std::string path = "UNB|UNH|Segment group 1|AAA|" + field;
        message.DataModel().SetFieldData(NodeAt(message, path), ToAnsi(given));
        EXPECT_EQ(ValueAt(message, path), stored);
    }
    // One warning for each of the two shortened values, 1234567 and ABCDE.
    EXPECT_EQ(Log().Warnings().size(), 2U);
    EXPECT_THROW(message.DataModel().SetFieldData(NodeAt(message, "UNB|S004|0017"), "soon"), EConvertError);
}

TEST_F(EdifactDataTest, AFullNodeContinuesInTheNearestAncestorWithRoom) {
    DefineSmall();
    const TDataMessage message = Small({{"SyntaxVersion=S4"}});
    IDataModel& model = message.DataModel();
    // With interchange and message limited to one each, a full group cannot go on in a new
    // message, so the limit of 12 can be reached.
    model.SetNodeConstraints(NodeAt(message, "UNB"), Level::subTree, 1);
    model.SetNodeConstraints(NodeAt(message, "UNB|UNH"), Level::subTree, 1);
    Node* group = NodeAt(message, "UNB|UNH|Segment group 1");
    Node* left = model.GetNode("AAA|C001|0002", group);
    // Each call moves to the next free place: first the second pair of the same AAA, then a new
    // AAA, then a new group. Value 7 is thus the first one in the second group.
    for (int i = 1; i <= 12; ++i) {
        model.AddNodeData(left, Level::subTree);
        model.SetFieldDataFromInt(left, i);
    }
    EXPECT_THAT(Log().Warnings(), IsEmpty());
    // Both groups already have their three AAA and no ancestor has room, so the call only logs a
    // warning.
    model.AddNodeData(model.GetNode("AAA", group), Level::subTree);
    EXPECT_THAT(Log().Warnings(),
                ElementsAre("Maximal number of entries for \"AAA\" reached. Data might be corrupted!"));

    Node* flag = model.GetNode("BBB|0007", group);
    model.SetFieldData(flag, "f");
    // The flag was stored in the second group, which was current then. Going back to the first
    // also resets the positions below it, so the flag is empty and left gives "1" again.
    model.SetNodeDataIndex(group, 0, Level::subTree);
    EXPECT_TRUE(model.GetFieldDataIsEmpty(flag));
    EXPECT_EQ(model.GetFieldDataAsStr(left), "1");
    EXPECT_EQ(model.GetNodeDataCount(model.GetNode("AAA", group), Level::subTree), 3);
    EXPECT_EQ(model.GetNodeDataCount(model.GetNode("AAA", group), Level::own), 1);
    EXPECT_EQ(model.GetNodeDataCount(left, Level::subTree), 0);
    // Empty optional fields at the end of a segment are dropped, but the empty mandatory 0008
    // keeps its +, hence BBB+f+.
    EXPECT_EQ(Body(message), "AAA++1*2'AAA++3*4'AAA++5*6'AAA++7*8'AAA++9*10'AAA++11*12'BBB+f+'");
}

TEST_F(EdifactDataTest, PathsNameEveryNodeInBothKindsOfFrame) {
    for (const bool hasGroups : {false, true}) {
        const TDataMessage message = CreateDataMsg(StructurePath(kDelfor), ReadingParams(hasGroups));
        IDataModel& model = message.DataModel();
        // ASSERT_EQ leaves only the lambda, so the fields after a mismatch are still checked.
        ForEachFieldBelow(model, model.GetRootNode(),
                          [&](Node* field) { ASSERT_EQ(model.GetNode(model.GetFieldname(field)), field); });
        // The group level may be named or left out, whether the frame has it or not; #2 takes the
        // second node of that name.
        EXPECT_EQ(NodeAt(message, "UNB|UNH|UNS#2"), NodeAt(message, "UNB|UNG|UNH|UNS#2"));
        // The path given back is the canonical one: it names UNG if the frame has it and drops #1,
        // but keeps #2.
        EXPECT_EQ(model.GetFieldname(NodeAt(message, "UNB|UNH|FTX#1|C108|4440#2")),
                  hasGroups ? "UNB|UNG|UNH|FTX|C108|4440#2" : "UNB|UNH|FTX|C108|4440#2");
        for (const AnsiView path : {"", "UNB|UNH|UNS#3", "UNB|UNH|UNS#x", "UNB|XYZ|BGM"})
            EXPECT_EQ(model.GetNode(path), nullptr) << path;
    }
}

TEST_F(EdifactDataTest, ChoosesItsFrame) {
    // Element 0080 in S001 serves as the mark of the version 4 frame.
    const auto isVersion4 = [](const ModelParams& params, std::string_view file = kDelfor) {
        return CreateDataMsg(StructurePath(file), params).DataModel().GetNode("UNB|S001|0080") != nullptr;
    };
    const ModelParams asking{.queryEDIFACTVersion = [] { return "S4"; }};
    EXPECT_FALSE(isVersion4({}));
    EXPECT_TRUE(isVersion4(asking));
    // A version named in the parameters comes before the answer of the callback.
    EXPECT_FALSE(isVersion4({{"SyntaxVersion=S2"}, asking.queryEDIFACTVersion}));

    Define("subset framed.mss base=DELFOR_D96A.msg params=\"SyntaxVersion=S4\"");
    std::filesystem::remove(DefinitionPath(FrameDictionaryPath("S4")));
    // Without the S4 dictionary a message for reading is still created, with the older frame. Once
    // the S3 dictionary is gone as well, creation fails.
    EXPECT_FALSE(isVersion4(ReadingParams(false)));
    std::filesystem::remove(DefinitionPath(FrameDictionaryPath("S3")));
    EXPECT_THROW(isVersion4({}), EOSError);

    // A structure with its own frame needs no dictionary, and writes by the version that its data names.
    const std::string data = ReplaceAll(Interchange(DelforMessage("*")), "UNOC:3", "UNOC:4");
    EXPECT_THAT(Written(ReadMessage("framed.mss", data)), HasSubstr("UNH+?*+"));
}

} // namespace
} // namespace qx5::test
