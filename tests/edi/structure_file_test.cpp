/*
 * Checks how message and converter definitions are read, written and refused. Some files are put
 * together from raw bytes, with the small builders nested into records, blocks and headers, so
 * that old layouts can be tested; others come from the text form that Define understands. Loaded
 * files are examined through their data model. The last tests cover rule encodings, type ID
 * comparison and class captions without a file.
 */
#include "edi/model/definition_files.h"
#include "edi/model/msg_infos.h"
#include "edi/model/value_writer.h"
#include "edi/support/edi_fixture.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "support/locations.h"

namespace qx5::test {
namespace {

using namespace std::string_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// These assemble files byte by byte, without the product's writers.

Bytes Text(const std::string& text) {
    // A tag byte, a length byte and the characters: "BGM" becomes 06 03 42 47 4D. The single
    // length byte limits the text to 255 characters.
    return "\x06"s + static_cast<char>(text.size()) + text;
}

Bytes Number(int value) {
    return "\x02"s + static_cast<char>(value);
}

Bytes List(const Bytes& items) {
    // A list carries no count; the zero byte alone ends it.
    return "\x01" + items + '\0';
}

/// A conditional node that may occur five times. In block version 1 its base message says otherwise.
Bytes RecordHead(const std::string& className, const std::string& id, int blockVersion) {
    Bytes head = Text(className);
    // Version 0 stores 1, 1, 1, 5; from version 1 on a second number follows each, giving 1, 0, 1,
    // 0, 1, 0, 5, 0.
    for (const int value : {1, 1, 1, 5})
        head += Number(value) + (blockVersion >= 1 ? Number(0) : "");
    return head + Text(id) + Text("Name of " + id) + Text("");
}

/// A frameless block with the segment BGM, whose one element is a date with this rule.
Bytes Block(int blockVersion, const Bytes& rule) {
    Bytes typeInfo = "\x05\x06YYMMDD";
    // The type info has a fixed size of 132 bytes, of which 8 are used. The filler is not zero, so
    // a reader that ignores the length byte 6 would return more than "YYMMDD".
    typeInfo.resize(132, '\xCC');
    // The size is stored in two bytes, low byte first: 2C 01 is 0x012C = 300, too large for the
    // single byte that Number writes.
    const Bytes field = RecordHead("TEdiDataElement", "1004", blockVersion) + typeInfo + Text("") + "\x03\x2C\x01" +
                        Number(1) + "\x09" + rule + "\x08";
    // Version 0 is expressed by leaving the number out, so such a block begins directly with the
    // release.
    return (blockVersion >= 1 ? Number(blockVersion) : "") + Text("96A") + "\x08" +
           List(RecordHead("TEdiSegment", "BGM", blockVersion) + List(field));
}

Bytes Header(const std::string& kind, char header, char structure, char content) {
    // The length 3 counts UTF-16 units, not the 6 bytes that follow. The literals need their s
    // suffix because they contain zero bytes, at which a plain C string would end.
    const Bytes utf16Description = "\x12\x03\0\0\0f\0\xFC\0r\0"s;
    return "Q48" + kind + header + structure + content + Text("UN/EDIFACT") + "\x0C\x04\0\0\0TEST"s + utf16Description +
           "\0\0\0\0"s;
}

class StructureFileTest : public EdiTest {
protected:
    TDataMessage Load(const Bytes& file) {
        // Each file gets a new name, so no load can be answered with a definition read earlier.
        return CreateDataMsg(PutFile(Format("$MSGS$\\hand%d.cnv", ++fileCount_), file));
    }

    int fileCount_ = 0;
};

TEST_F(StructureFileTest, LoadsFilesOfEveryHeaderVersion) {
    // The old form has no item between the map and the file name. In the cases below it goes with
    // content version 1, while 0 and 2 use the new form.
    const Bytes oldRule = Text("nsExtern") + Text("map") + Text("in.msg") + Text("F");
    const Bytes newRule = Text("nsExtern") + Text("map") + Text("check") + Text("in.msg") + Text("F");
    // The texts after the header depend on its version: none in 1, variables in 2, variables and
    // source types in 3, and source file, type and script in 4. Of the source types "A|1,B" the
    // first is kept. A structure version above the required one, such as 9, still loads.
    const struct {
        Bytes file;
        std::string extras; ///< variables, source file, source type and script
        std::string rule;
    } cases[] = {
        {Header("MSG", 1, 1, 0) + Block(0, newRule), ";;;", "nsExtern,map,check,in.msg,F"},
        {Header("CNV", 1, 1, 1) + Block(0, oldRule), ";;;", "nsExtern,map,in.msg,F"},
        {Header("CNV", 2, 1, 1) + Text("vars") + Block(1, oldRule), "vars;;;", "nsExtern,map,in.msg,F"},
        {Header("CNV", 3, 9, 1) + Text("vars") + Text("A|1,B") + Block(1, oldRule), "vars;;A|1;",
         "nsExtern,map,in.msg,F"},
        {Header("CNV", 4, 1, 2) + Text("in.msg") + Text("A|1") + Text("begin") + Block(1, newRule), ";in.msg;A|1;begin",
         "nsExtern,map,check,in.msg,F"},
    };
    for (const auto& [file, extras, rule] : cases) {
        const TDataMessage message = Load(file);
        IDataModel& model = message.DataModel();
        // The file holds BGM only; loading puts the envelope around it, which is why the path
        // starts at UNB.
        Node* field = NodeAt(message, "UNB|UNH|BGM|1004");
        EXPECT_EQ(Format("%s;%s;%s;%s", message.globalVars, message.extSourceFile, message.info.extSourceType,
                         message.globalScript),
                  extras);
        EXPECT_EQ(message.info.typeID + message.info.description, "TESTfür");
        EXPECT_EQ(ToUtf8(WriteNodeSource(model.GetNodeSource(field))), rule);
        EXPECT_EQ(model.GetFieldTypeInfo(field),
                  (TFieldTypeInfo{.fieldType = TFieldType::ftDate, .frmtStr = "YYMMDD"}));
        EXPECT_EQ(model.GetNodeSize(field), 300);
        // Gives 5 for both block versions, although version 1 files store a 0 beside it.
        EXPECT_EQ(model.GetNodeOrigConstraints(model.GetNodeParent(field), Level::subTree), 5);

        MemoryStream stream(file);
        EXPECT_EQ(ReadMsgInfos(stream, "a/b.cnv").extSourceType, message.info.extSourceType);
        // Reading the infos must leave the stream at its start, so that the whole file can still
        // be read from it.
        EXPECT_EQ(stream.Position(), 0);
    }
}

TEST_F(StructureFileTest, SaysWhyAFileCannotBeRead) {
    const Bytes block = Block(1, Text("nsRemove"));
    const Bytes good = Header("MSG", 4, 1, 2) + block;
    const std::pair<Bytes, std::string> cases[] = {
        {"just text", "Error reading file header. File outdated or not a msg/cnv/mss-file."},
        {Header("XYZ", 4, 1, 2), "Error reading file header. Unknown type ID \"XYZ\""},
        {Header("MSG", 0, 1, 2), "Outdated header version. Required: \"1\" / Found: \"0\""},
        {Header("MSG", 4, 0, 2), "Outdated structure version. Required: \"1\" / Found: \"0\""},
        {Header("CNV", 4, 1, 1), "Outdated content version. Found: \"1\""},
        {ReplaceAll(good, "TEdiSegment", "TEdiSegmenx"), "TEdiSegmenx ist keine EDIFACT-Struktur-Klasse"},
        {good.substr(0, 50), "The data ends too soon (at byte "},
    };
    for (const auto& [file, error] : cases)
        EXPECT_THAT([&] { TDataMessage(kClassEdifact).ReadStructure(file); },
                    ThrowsMessage<Exception>(HasSubstr(error)));
    // Tries each proper prefix, from empty to one byte short: a cut file must end in an exception
    // and never in a half-read structure.
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_THROW(TDataMessage(kClassEdifact).ReadStructure(good.substr(0, length)), Exception) << length;

    EXPECT_THAT([] { CreateDataMsg("/no/such.msg"); }, ThrowsMessage<Exception>("File \"/no/such.msg\" not found"));
    EXPECT_THAT([] { TDataMessage("Morse"); },
                ThrowsMessage<Exception>("GetDataModel - MsgClassID \"Morse\" not found."));
    // Reading only the infos does not throw for a foreign file; callers recognise it by the empty
    // class ID.
    EXPECT_EQ(ReadMsgInfos(PutFile("$MSGS$\\text.msg", "just text")).classID, "");
}

TEST_F(StructureFileTest, WritesConvertersThatReadBack) {
    Define(R"(
converter new.cnv base=ORDERS_D96A.msg source=DELFOR_D96A.msg params="SyntaxVersion=S4G"
  rule UNB|UNH|S009|0057 nsConstant "A, ""B"""
  rule UNB|UNH|BGM|1004 nsExtern Map "" DELFOR_D96A.msg UNB|0020
  status UNB|UNH|PAI N
  | {*  Call-off
  |    to order }
  | begin end.
converter old.cnv base=ORDERS_D96A.msg header=3
  rule UNB|0020 nsExtern INVOIC_D96A.msg UNB|0020
)");
    const TDataMessage converter = CreateDataMsg(StructurePath("NEW.CNV"));
    IDataModel& model = converter.DataModel();
    // The description comes from the "{* }" comment in the script, with its lines trimmed.
    EXPECT_EQ(converter.info.description, "Call-off\r\nto order");
    EXPECT_EQ(converter.info.extSourceType, "DELFOR|96A|");
    EXPECT_EQ(model.GetMsgTypeID(), "|96A|A, \"B\"");
    EXPECT_EQ(model.GetFieldname(NodeAt(converter, "UNB|UNH")), "UNB|UNG|UNH");
    EXPECT_EQ(model.GetNode("UNB|UNH|PAI"), nullptr);
    // This converter names no source file of its own, so the type is found through the file in its
    // nsExtern rule.
    EXPECT_EQ(ReadMsgInfos(StructurePath("old.cnv")).extSourceType, "INVOIC|96A|");

    int changes = 0;
    model.SetOnModified([&](IDataModel&) { ++changes; });
    auto& subset = dynamic_cast<TNodeSourceConstant&>(*model.GetNodeSource(NodeAt(converter, "UNB|UNH|S009|0057")));
    // Storing the same value again is not a change, and neither is filling in field data; only the
    // new constant "C" marks the model as modified and calls the handler once.
    subset.SetValue(subset.Value());
    model.SetFieldData(NodeAt(converter, "UNB|0020"), "data");
    EXPECT_FALSE(model.Modified());
    subset.SetValue("C");
    EXPECT_TRUE(model.Modified());
    EXPECT_EQ(changes, 1);
}

TEST_F(StructureFileTest, AChangedFileIsLoadedAgain) {
    const Path file = StructurePath("DELFOR_D96A.msg");
    EXPECT_EQ(Definitions().Load(file), Definitions().Load(file));
    Define("edifact-message DELFOR_D96A.msg release=96A description=Changed");
    EXPECT_EQ(CreateDataMsg(file).info.description, "Changed");
}

TEST_F(StructureFileTest, TheDefinitionToolSaysWhereASourceIsWrong) {
    const std::pair<std::string, std::string> cases[] = {
        {"\nnonsense x", "test:2: there is no kind of entry \"nonsense\""},
        {"edifact-message a.msg release=96A\n  BGM M 1\n  XYZ M 1",
         "test:3: \"edifact-segments 96A\" has no segment XYZ"},
        {"edifact-message a.msg release=96A\n  BGM X 1", "test:2: \"X\" is not understood"},
        {"subset a.mss base=DELFOR_D96A.msg\n  rule UNB|9999 nsRemove", "test:2: the structure has no node"},
        {"subset a.mss base=none.msg", "test:1: File "},
    };
    for (const auto& [source, error] : cases)
        EXPECT_THAT([&] { Define(source); }, ThrowsMessage<definitions::EDefinitionError>(HasSubstr(error)));
}

TEST(NodeSourceTest, ReadsAndWritesBothEncodings) {
    // Each rule is given as text, read under a content version and compared with its normal form.
    // Version 1 knows no check item, so "nsExtern,in.msg,F" gains an empty map there, while
    // version 2 rejects it. The spelling "nsAutFill" is accepted on reading, and an unknown kind
    // becomes nsUndef.
    const struct {
        AnsiView text;
        int contentVersion;
        AnsiView written;
    } cases[] = {
        {"nsConstant,\"a,b\"", 2, "nsConstant,\"a,b\""},
        {"nsAutFill", 2, "nsAutoFill"},
        {"nsExtern,in.msg,F", 1, "nsExtern,,in.msg,F"},
        {"nsExtern,m,c,in.msg,F", 2, "nsExtern,m,c,in.msg,F"},
        {"nsAutoFillCounter,NodeData,UNH+BGM", 2, "nsAutoFillCounter,NodeData,UNH+BGM"},
        {"nsAutoFillIncrLocal,7", 2, "nsAutoFillIncrLocal"},
        {"nsFillFree,m,c", 1, "nsFillFree,m"},
        {"nsFillFree,m,c", 2, "nsFillFree,m,c"},
        {"nsFillFree,m", 2, "nsFillFree,,"},
        {"nsOther,x", 2, "nsUndef"},
    };
    for (const auto& [text, contentVersion, written] : cases) {
        ValueWriter writer;
        WriteNodeSource(writer, *ReadAndCreateNodeSource(text, contentVersion));
        ValueReader reader(writer.Data());
        EXPECT_EQ(WriteNodeSource(ReadAndCreateNodeSource(reader, contentVersion).get()), written);
        // In a file other data follows a rule, so its reader has to consume exactly the bytes that
        // the writer produced.
        EXPECT_EQ(reader.ReadRest(), "");
    }
    EXPECT_EQ(ReadAndCreateNodeSource("", 2), nullptr);
    EXPECT_THROW(ReadAndCreateNodeSource("nsExtern,in.msg,F", 2), EConvertError);

    // A bare zero byte in place of the first text stands for "NodeData".
    const Bytes counter = Text("nsAutoFillCounter") + '\0' + Text("UNH");
    ValueReader reader(counter);
    EXPECT_THAT(ReadAndCreateNodeSource(reader, 2)->Items(), ElementsAre("NodeData", "UNH"));
}

TEST(TypeIdTest, ComparesPartByPart) {
    // The result is 0 for equal IDs, 1 if the second has further parts, 2 if the first has them
    // and -1 if they do not fit, as for two empty IDs. Whole parts are compared: "A|B" fits "A|B|"
    // but not "A|BC".
    const std::tuple<const char*, const char*, int> cases[] = {
        {"A|B|C", "a|b|c|d", 1}, {"a|b|c|d", "A|B|C", 2}, {"A", "B", -1},     {"", "", -1},
        {"ab", "AB", 0},         {"A|B", "A|B|", 1},      {"A|B", "A|BC", -1}};
    for (const auto& [first, second, result] : cases)
        EXPECT_EQ(CompatibleTypes(first, second), result) << first << " " << second;
}

TEST(MsgClassCaptionTest, TheVdaClassIsNamedInTheOperatorsLanguageAndTheOthersByTheirIds) {
    BindCatalogues(test::BuildDir() / "share/qx5/locale");
    EXPECT_EQ(MsgClassCaption("VDASatz"), "VDA records") << "not the German word of its ID";
    EXPECT_EQ(MsgClassCaption("UN/EDIFACT"), "UN/EDIFACT");
    SetMessageLanguage("de");
    EXPECT_EQ(MsgClassCaption("vdasatz"), "VDA-Sätze");
    EXPECT_EQ(MsgClassCaption("FlatFile"), "FlatFile");
    // The language outlasts this test, so it is set back for those that expect English texts. The
    // checks above use EXPECT, which lets this line run even after one of them fails.
    SetMessageLanguage("en");
}

} // namespace
} // namespace qx5::test
