/*
 * Reads ASC X12 interchanges into the data model, writes them back and turns them into XML and
 * text. Interchange wraps the sample sets in an envelope, ReadMessage loads the result with a
 * structure file, and the tests then compare values, log entries or written bytes. XML arises in
 * two ways, from the finished tree or directly while reading, and both must give the same bytes.
 * Expected rows, columns and segment numbers are counted from the ISA, so a change to the sample
 * order shifts them.
 */
#include "edi/messages/message_container.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/support/edi_fixture.h"
#include "edi/x12/x12_model.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Thirteen segments, as SE01 says. Tests rely on its details: BEG04 is empty, SCH comes twice
// under the first PO1, and the last N1 has an empty fifth element and a sixth one.
constexpr char kOrder[] = "ST*850*0001~BEG*00*SA*4711**20110105~N1*ST**92*123~N3*Main St~N1*BY*Buyer~"
                          "PO1*1*10*EA*1.5**BP*A~PID*F****Bolt~SCH*4*EA***002*20110201~SCH*6*EA***002*20110301~"
                          "PO1*2*5*EA***BP*B~N1*ST*Plant*92*7**surplus~CTT*2~SE*13*0001~";
constexpr char kShipNotice[] = "ST*856*0001~BSN*00*S1*20110105*1200~HL*1**S~TD1*CTN25*2~N1*SF*Us~N4*Town~HL*2*1*I~"
                               "LIN**BP*A~SN1**10*EA~CLD*1*4~REF*LS*1~CLD*1*6~REF*LS*2~CTT*2~SE*15*0001~";

// The ISA elements are padded to fixed widths; the colon at its end is the component separator and
// the ~ behind it ends the segment. The counts in GE and IEA stay 1 whatever the sets hold.
std::string Interchange(std::string_view code, std::string_view sets) {
    return Format(
        "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *110105*1200*U*00401*000000042*0*"
        "P*:~GS*%s*SE*RE*20110105*1200*1*X*004010~%sGE*1*1~IEA*1*000000042~",
        code, sets);
}

using X12Test = EdiTest;

TEST_F(X12Test, InterchangesAreIdentifiedReadAndWrittenBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"PO", Interchange("PO", kOrder)},
        {"SH", Interchange("SH", kShipNotice)},
        {"PO", Interchange("PO", std::string(kOrder) + kOrder) + Interchange("PO", kOrder)}};
    for (const auto& [code, data] : cases) {
        // The breaks are in the input only: the reader has to skip them, and they do not return in
        // the written data.
        const std::string withBreaks = ReplaceAll(data, "~", "~\r\n");
        MemoryStream stream(withBreaks);
        TMessageContainer container;
        ASSERT_TRUE(container.LoadFromStream(stream));
        EXPECT_EQ(container.GetUniqueInfo(), (UniqueInfo{"110105", "SENDER", "000000042", "", ToAnsi(code)}));
        // Written data uses a backslash as component separator and a carriage return as segment
        // end. The inner replacement must run first, since it finds the end of the ISA by the ~
        // that the outer one removes.
        EXPECT_EQ(Written(ReadMessage(PrefMsgStructFile(container.MessageType()), withBreaks)),
                  ReplaceAll(ReplaceAll(data, "*:~", "*\\~"), "~", "\r"));
    }
    for (const char* code : {"PS", "SS", "IN", "FA"})
        EXPECT_EQ(CreateDataMsg(StructurePath(PrefMsgStructFile(code))).DataModel().GetMsgTypeID(), code);
    EXPECT_THAT(Log().Errors(), ElementsAre());
}

TEST_F(X12Test, LoopsNestAndValuesConvert) {
    const TDataMessage message = ReadMessage("ASCX12_PO.msg", Interchange("PO", kOrder));
    IDataModel& model = message.DataModel();
    Node* date = NodeAt(message, "Group|Set|BEG|BEG05");
    EXPECT_EQ(model.GetFieldDataAsStr(date), "01/05/2011");
    // Moves the loop to its second occurrence, so SCH01 below reads 6 and no longer the 4 of the
    // first.
    EXPECT_TRUE(model.GetNodeDataNext(NodeAt(message, "Group|Set|PO1Loop|SCHLoop"), Level::subTree));
    EXPECT_EQ(ValueAt(message, "Group|Set|PO1Loop|SCHLoop|SCH|SCH01"), "6");
    Node* product = NodeAt(message, "Group|Set|PO1Loop|PO1|PO107");
    // PO107 holds "A". A value that is no number gives these fixed results instead of an
    // exception.
    EXPECT_EQ(model.GetFieldDataAsInt(product), -2147483648LL);
    EXPECT_EQ(model.GetFieldDataAsFlt(product), -999999);

    model.SetFieldDataFromDateTime(date, DateTime::From({2024, 3, 15}));
    // Values are fitted to the element: -7 fills the nine places of IEA02 as -00000007, sign
    // included, and ABC is cut to the two places of BEG01.
    model.SetFieldDataFromInt(NodeAt(message, "IEA|IEA02"), -7);
    model.SetFieldData(NodeAt(message, "Group|Set|BEG|BEG01"), "ABC");
    EXPECT_THAT(Written(message), testing::AllOf(HasSubstr("BEG*AB*SA*4711**20240315\r"), HasSubstr("*-00000007\r")));

    // Carriage return and * are separators in written data, so this value would come back as a
    // segment SE of its own. Writing therefore throws.
    model.SetFieldData(product, "A\rSE*1");
    EXPECT_THROW(Written(message), Exception);
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("contains a separator")));
}

TEST_F(X12Test, ALoopDoesNotTakeTheSegmentsBehindIt) {
    // DTM is defined both inside the loop and behind it, so the segment name alone does not settle
    // where a date belongs.
    Define(R"(
x12-segments T
  ISA "Header"
    C AN 1 9 "Any"
  CLD "Load"
    C AN 1 9 "Count"
  MAN "Mark"
    C AN 1 9 "Mark"
  DTM "Date"
    C AN 1 9 "Day"
x12-envelope T
  ISA M 1
  body
x12-message LOOP.msg release=T type=LO
  CLDLoop C 9 "Loads"
    CLD M 1
    DTM C 1
  MAN C 1
  DTM C 1
)");
    const std::string isa = "ISA*0*0*0*0*0*0*0*0*0*0*0*0*0*0*0*:~";
    // The result is the loop's date, a slash and the message's own. Without a CLD the loop is not
    // entered. With one, the first DTM uses up the loop's single place, and the second has to
    // leave the loop and pass over the optional MAN.
    const std::pair<const char*, const char*> cases[] = {{"DTM*own~", "/own"}, {"CLD*1~DTM*load~DTM*own~", "load/own"}};
    for (const auto& [body, dates] : cases) {
        const TDataMessage message = ReadMessage("LOOP.msg", isa + body);
        EXPECT_EQ(ValueAt(message, "CLDLoop|DTM|DTM01") + '/' + ValueAt(message, "DTM|DTM01"), dates);
    }
}

TEST_F(X12Test, DataThatDoesNotFitIsRefused) {
    const std::string whole = Interchange("PO", kOrder);
    // Ends just before SE. Appended to a whole interchange, it shows that a second interchange is
    // checked like the first. The 50 characters used below end within the ISA itself.
    const std::string cut = whole.substr(0, whole.find("SE*13"));
    const std::pair<std::string, const char*> cases[] = {{cut, "segment \"SE\". Found segment \"EOF\""},
                                                         {whole + cut, "segment \"SE\". Found segment \"EOF\""},
                                                         {whole + "XYZ*1~", "segment \"ISA\". Found segment \"XYZ\""},
                                                         {Interchange("PO", kShipNotice), "segment \"BEG\""},
                                                         {whole.substr(0, 50), "ReadData gave false"}};
    for (const auto& fault : cases)
        EXPECT_THAT([&] { ReadMessage("ASCX12_PO.msg", fault.first); },
                    testing::ThrowsMessage<Exception>(HasSubstr(fault.second)));
    EXPECT_THAT(Log().Errors(), Contains("The ISA segment is incomplete."));

    // The end of the data ends a last IEA that lacks its terminator, with a warning, also behind a line break. An
    // element beyond the definition is kept, and named in a hint with its value and place.
    for (const std::string& withoutEnd :
         {whole.substr(0, whole.size() - 1), whole.substr(0, whole.size() - 1) + "\r\n"}) {
        // Removes the entries of the faults above and of the previous round, because ElementsAre
        // allows no others.
        Log().Clear();
        const TDataMessage read = ReadMessage("ASCX12_PO.msg", withoutEnd);
        // Segment 17 is the IEA: ISA, GS, thirteen for the set, then GE and IEA. A trailing line
        // break does not move the reported place.
        EXPECT_THAT(Log().Warnings(),
                    ElementsAre("Unexpected EOF! Missing segment separator. (row 1, col 370, segment 17)"));
        EXPECT_THAT(Log().Texts({TSWMessageType::smtHint}),
                    ElementsAre("Segment \"N1\" holds 6 elements, but its definition only 4; the XML export names "
                                "N106 \"surplus\" by position. (row 1, col 320, segment 13)"));
        EXPECT_EQ(ValueAt(read, "Group|GE|GE02"), "1");
        EXPECT_EQ(ValueAt(read, "IEA|IEA02"), "000000042");
    }
}

TEST_F(X12Test, ElementsBeyondTheDefinitionReachTheXmlByPosition) {
    MemoryStream xml;
    SaveXMLFormatted(TDataModel2XML::Data2XML(ReadMessage("ASCX12_PO.msg", Interchange("PO", kOrder))), xml);
    const std::string text(xml.Data());
    // The empty N105 gets no tag, so n106 follows n104 directly. The number in the name is the
    // position in the segment, not a count of the values present.
    EXPECT_THAT(text, HasSubstr("<n104>7</n104>\r\n\t\t\t\t\t\t<n106>surplus</n106>"));
    EXPECT_THAT(text, Not(HasSubstr("<n105")));
}

/// The generic XML form as the whole tree gives it, and as the reader that writes while it reads gives it.
std::pair<std::string, std::string> BothForms(const std::string& structure, const std::string& data) {
    MemoryStream whole;
    TDataModel2XML::Data2XML(ReadMessage(structure, data)).Save(whole, {.indent = true});
    TDataMessage message = CreateDataMsg(StructurePath(structure));
    MemoryStream streamed;
    // The cast to a reference throws if the structure yields another kind of model. False means
    // the data is left to the whole tree, and the fixed text then stands in for the XML.
    if (!dynamic_cast<TDataModel_ASCX12&>(message.DataModel()).StreamGenericXml(AsAnsi(data), message.info, streamed))
        return {whole.Data(), "not streamed"};
    return {whole.Data(), streamed.Data()};
}

TEST_F(X12Test, TheXmlWrittenWhileReadingIsThatOfTheWholeTree) {
    std::string surplus = Interchange("PO", kOrder);
    // Adds markup characters, an entity already spelled out, a byte beyond ASCII, a control
    // character and a tab, which both ways have to treat alike.
    surplus = ReplaceAll(surplus, "Main St", "Main & <Side> St\xE4 &amp; >\x01\t");
    const std::pair<const char*, std::string> cases[] = {
        {"ASCX12_PO.msg", surplus},
        {"ASCX12_PO.msg", Interchange("PO", std::string(kOrder) + kOrder)},
        {"ASCX12_SH.msg", ReplaceAll(Interchange("SH", kShipNotice), "~", "~\r\n")}};
    for (const auto& [structure, data] : cases) {
        const auto [whole, streamed] = BothForms(structure, data);
        EXPECT_EQ(streamed, whole);
    }
    // A file of two interchanges is left to the whole tree.
    EXPECT_EQ(BothForms("ASCX12_PO.msg", Interchange("PO", kOrder) + Interchange("PO", kOrder)).second, "not streamed");
}

TEST_F(X12Test, TheXmlFormOfAnInterchangeKeepsItsBytes) {
    // Written while reading; the test above holds the whole tree's form to the same bytes.
    const std::string data = Interchange(
        "PO",
        "ST*850*0001~BEG*00*SA*4711**20110105~N1*ST*Bolt & <Nut> &amp; Co\xE4*92*7**surplus~PO1*1*10*EA*1.5**BP*A~SE*4*0001~");
    // The expected text below shows the form's rules: empty elements such as BEG04 get no tag, the
    // blank ISA02 keeps its ten blanks, dates and times are in ISO form, and an ampersand is
    // escaped even where the input already spells an entity.
    TDataMessage message = CreateDataMsg(StructurePath("ASCX12_PO.msg"));
    MemoryStream input{Bytes(data)};
    MemoryStream xml;
    ASSERT_TRUE(TDataModel2XML::WriteXML(message, input, xml));
    // Four blanks in front stand for a tab, a line break for CR LF.
    const std::string expected = R"(<?xml version="1.0" encoding="UTF-8"?>
<ASCX12_PO xmlns="http://schemas.velmora.example/qx5/v1/ascx12/po">
    <isa>
        <isa01>00</isa01>
        <isa02>          </isa02>
        <isa03>00</isa03>
        <isa04>          </isa04>
        <isa05>ZZ</isa05>
        <isa06>SENDER         </isa06>
        <isa07>ZZ</isa07>
        <isa08>RECEIVER       </isa08>
        <isa09>2011-01-05</isa09>
        <isa10>12:00</isa10>
        <isa11>U</isa11>
        <isa12>00401</isa12>
        <isa13>000000042</isa13>
        <isa14>0</isa14>
        <isa15>P</isa15>
        <isa16>:</isa16>
    </isa>
    <group>
        <gs>
            <gs01>PO</gs01>
            <gs02>SE</gs02>
            <gs03>RE</gs03>
            <gs04>2011-01-05</gs04>
            <gs05>12:00</gs05>
            <gs06>1</gs06>
            <gs07>X</gs07>
            <gs08>004010</gs08>
        </gs>
        <set>
            <st>
                <st01>850</st01>
                <st02>0001</st02>
            </st>
            <beg>
                <beg01>00</beg01>
                <beg02>SA</beg02>
                <beg03>4711</beg03>
                <beg05>2011-01-05</beg05>
            </beg>
            <n1loop>
                <n1>
                    <n101>ST</n101>
                    <n102>Bolt &amp; &lt;Nut&gt; &amp;amp; Coä</n102>
                    <n103>92</n103>
                    <n104>7</n104>
                    <n106>surplus</n106>
                </n1>
            </n1loop>
            <po1loop>
                <po1>
                    <po101>1</po101>
                    <po102>10</po102>
                    <po103>EA</po103>
                    <po104>1.5</po104>
                    <po106>BP</po106>
                    <po107>A</po107>
                </po1>
            </po1loop>
            <se>
                <se01>4</se01>
                <se02>0001</se02>
            </se>
        </set>
        <ge>
            <ge01>1</ge01>
            <ge02>1</ge02>
        </ge>
    </group>
    <iea>
        <iea01>1</iea01>
        <iea02>000000042</iea02>
    </iea>
</ASCX12_PO>
)";
    std::string bytes;
    // Only leading blanks become tabs, so eight give two and blanks within values stay. Lines
    // without other characters are dropped, such as the empty rest behind the last line break.
    for (const std::string& line : SplitStrings(expected, '\n')) {
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent != std::string::npos)
            bytes += std::string(indent / 4, '\t') + line.substr(indent) + "\r\n";
    }
    EXPECT_EQ(std::string(xml.Data()), bytes);
}

/// Data that its reader gets a few bytes at a time.
class PieceStream final : public Stream {
public:
    explicit PieceStream(std::string data) : data_(std::move(data)) {}

    std::size_t ReadSome(std::span<char> buffer) override {
        // At most 7 bytes per call, however large the buffer, so segments and even a CR LF can be
        // split between two calls. At the end of the data the result is 0.
        const std::size_t n = std::min({buffer.size(), data_.size() - position_, std::size_t{7}});
        std::copy_n(data_.data() + position_, n, buffer.data());
        position_ += n;
        return n;
    }
    void Write(BytesView) override { throw Exception("read only"); }
    std::int64_t Size() const override { return std::ssize(data_); }
    std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
    void Seek(std::int64_t position) override { position_ = static_cast<std::size_t>(position); }
    void SetSize(std::int64_t) override { throw Exception("read only"); }

private:
    std::string data_;
    // Must not exceed data_.size(), because ReadSome subtracts the two as unsigned numbers.
    // ReadSome itself keeps to this, while Seek takes the position as given.
    std::size_t position_ = 0;
};

TEST_F(X12Test, AReaderHandedItsInputInPiecesWritesTheSameXmlAndPlaces) {
    std::string sets;
    // 800 orders of 13 segments and 4 envelope segments make 10404 rows, as a line break follows
    // each ~.
    for (int i = 0; i < 800; ++i)
        sets += kOrder;
    const std::string data = ReplaceAll(Interchange("PO", sets), "~", "~\r\n");
    const auto viaPieces = [](const std::string& input) {
        TDataMessage message = CreateDataMsg(StructurePath("ASCX12_PO.msg"));
        PieceStream pieces(input);
        MemoryStream out;
        EXPECT_TRUE(TDataModel2XML::WriteXML(message, pieces, out));
        return out.Data();
    };
    const auto viaTree = [](const std::string& input) {
        MemoryStream out;
        TDataModel2XML::Data2XML(ReadMessage("ASCX12_PO.msg", input)).Save(out, {.indent = true});
        return out.Data();
    };
    EXPECT_EQ(viaPieces(data), viaTree(data));
    // Two interchanges are not streamed, so WriteXML has to go through the whole tree here, even
    // with input that comes in pieces.
    const std::string twice = Interchange("PO", kOrder) + Interchange("PO", kOrder);
    EXPECT_EQ(viaPieces(twice), viaTree(twice));

    // A fault far behind the first pieces is placed as where the data is read in memory.
    std::string broken = data;
    // The replacement has the same length, so no place shifts. The last BEG is in row 2 + 799 * 13
    // + 2 = 10391: ISA and GS, 799 full orders, then ST and BEG.
    broken.replace(broken.rfind("BEG*"), 4, "XEG*");
    // Stays empty if viaTree does not throw, which makes the next check fail.
    std::string inMemory;
    try {
        viaTree(broken);
    } catch (const Exception& error) {
        inMemory = error.what();
    }
    EXPECT_THAT(inMemory, HasSubstr("(row 10391, col 1, segment 10391)"));
    EXPECT_THAT([&] { viaPieces(broken); }, testing::ThrowsMessage<Exception>(testing::StrEq(inMemory)));
}

TEST_F(X12Test, TimesKeepTheirSecondsBothWays) {
    std::string data = Interchange("PO", kOrder);
    // These 18 characters occur only in the GS, because the ISA has a six-digit date. The time
    // grows from four to six digits.
    data.replace(data.find("*20110105*1200*1*X"), 18, "*20110105*195335*1*X");
    const TDataMessage message = ReadMessage("ASCX12_PO.msg", data);
    IDataModel& model = message.DataModel();
    Node* time = NodeAt(message, "Group|GS|GS05");
    EXPECT_EQ(model.GetFieldDataAsDateTime(time).TimeOfDay(),
              std::chrono::hours(19) + std::chrono::minutes(53) + std::chrono::seconds(35));
    EXPECT_EQ(model.GetFieldDataAsStr(time, {.iso = true}), "19:53:35");
    model.SetFieldDataFromDateTime(time, DateTime::From({2026, 12, 29, 8, 15, 42}));
    EXPECT_EQ(model.GetFieldDataAsStr(time, {.ignoreFieldType = true}), "081542");
    // The interchange's own time has room for hours and minutes only.
    Node* interchangeTime = NodeAt(message, "ISA|ISA10");
    model.SetFieldDataFromDateTime(interchangeTime, DateTime::From({2026, 12, 29, 8, 15, 42}));
    EXPECT_EQ(model.GetFieldDataAsStr(interchangeTime, {.ignoreFieldType = true}), "0815");
}

TEST_F(X12Test, TheTextLinesUpItsColons) {
    MemoryStream stream(Interchange("PO", kOrder));
    const auto type = MsgTypList().CreateInstance("PO");
    EXPECT_EQ(type->GetName(), "ASCX12/PO - Purchase Order");
    ASSERT_TRUE(type->Print(stream, "", 0));
    // The longest label of the segment sets the colon's column: "Number of transaction sets" has
    // 26 characters, so "Control number" with 14 is filled up by 12 blanks.
    EXPECT_THAT(
        JoinStrings(Printed().at(0).lines, "\n"),
        HasSubstr("\n\n    Group trailer\n    Number of transaction sets : 1\n    Control number             : 1"));
}

} // namespace
} // namespace qx5::test
