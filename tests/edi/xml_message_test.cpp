/*
 * Runs an XML message type defined by a schema through its whole life: the schema becomes a
 * structure, a message built from it is filled, written and read back, and a processing
 * instruction marks, identifies and leaves a document. DefineSchema registers the schema text as
 * ORDER.msg; each test calls it before creating or reading a message, since the later calls find
 * the structure by that name. The log is shared state that the tests compare whole, so one
 * unexpected error fails them. An external validator, xmllint, judges the written document against
 * the same schema text.
 */
#include "edi/messages/message_container.h"
#include "edi/model/definition_files.h"
#include "edi/support/edi_fixture.h"
#include "edi/xml/proc_instr.h"
#include "foundation/text.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Each construct here is relied on below: references (Party, Note), a choice (Pickup or Dock), an
// attribute (no), text with an attribute (Qty and unit) and a length limit (Name). Priced extends
// Counted, which extends Part, so an Item holds Line, then Qty, then Price.
constexpr char kOrder[] = R"(
<xs:element name="Order"><xs:complexType><xs:sequence>
  <xs:element name="Date" type="xs:string"/>
  <xs:element ref="t:Party"/>
  <xs:choice><xs:element name="Pickup" type="xs:string"/><xs:element name="Dock" type="xs:string"/></xs:choice>
  <xs:element name="Item" type="t:Priced" maxOccurs="unbounded"/>
  <xs:element ref="t:Note" minOccurs="0"/>
</xs:sequence><xs:attribute name="no" type="xs:integer"/></xs:complexType></xs:element>
<xs:element name="Party"><xs:complexType><xs:sequence><xs:element name="Name"><xs:simpleType>
  <xs:restriction base="xs:string"><xs:maxLength value="3"/></xs:restriction>
</xs:simpleType></xs:element></xs:sequence></xs:complexType></xs:element>
<xs:element name="Note" type="xs:string"/>
<xs:complexType name="Part"><xs:sequence><xs:element name="Line" type="xs:string" maxOccurs="2"/></xs:sequence>
</xs:complexType>
<xs:complexType name="Counted"><xs:complexContent><xs:extension base="t:Part"><xs:sequence>
  <xs:element name="Qty" minOccurs="0"><xs:complexType><xs:simpleContent><xs:extension base="xs:string">
    <xs:attribute name="unit" type="xs:string"/></xs:extension></xs:simpleContent></xs:complexType></xs:element>
</xs:sequence></xs:extension></xs:complexContent></xs:complexType>
<xs:complexType name="Priced"><xs:complexContent><xs:extension base="t:Counted"><xs:sequence>
  <xs:element name="Price" type="xs:string"/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>)";

std::string Schema(std::string_view content) {
    // The line breaks go because DefineSchema puts the whole schema after a single "| " mark, as
    // one line of the definition. The content has to use the prefixes xs and t that are bound
    // here.
    return Format("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:t='urn:t' targetNamespace='urn:t' "
                  "elementFormDefault='qualified'>%s</xs:schema>",
                  ReplaceAll(content, "\n", ""));
}

class XmlMessageTest : public EdiTest {
protected:
    void DefineSchema(std::string_view content) {
        Define("structure ORDER.msg class=XML type=XML|ORDERS\n  | " + Schema(content));
    }
};

TEST_F(XmlMessageTest, AFilledDocumentFitsItsSchema) {
    DefineSchema(kOrder);
    const TDataMessage message = CreateDataMsg(StructurePath("ORDER.msg"));
    IDataModel& model = message.DataModel();
    // The values are set out of schema order, Note before Item and Dock before Party, and Date and
    // Price are not set at all although the schema requires them. The validation below passes only
    // if writing restores the order and still writes the required elements.
    const auto set = [&](const char* path, const char* value) { model.SetFieldData(NodeAt(message, path), value); };
    set("Order|Note", "last");
    set("Order|Item|Qty|unit", "kg");
    set("Order|Item|Qty|Qty", "5");
    // The schema allows two Lines in one Item, but three are added, so the written document also
    // has to stay within maxOccurs.
    for (const char* line : {"a", "b", "c"}) {
        model.AddNodeData(NodeAt(message, "Order|Item|Line"), Level::subTree);
        set("Order|Item|Line", line);
    }
    set("Order|Dock", "D1");
    set("Order|Party|Name", "ABCDE");
    set("Order|no", "7");
    // The root can occur only once; a second one is refused with -1 and not by an exception.
    EXPECT_EQ(model.AddNodeData(NodeAt(message, "Order"), Level::subTree), -1);

    const Bytes written = Written(message);
    const Path xsd = PutFile("$DATA$\\order.xsd", Schema(kOrder));
    const Path xml = PutFile("$DATA$\\order.xml", written);
    // xmllint exits with 0 only when the document is well-formed and fits the schema. The document
    // itself is printed on failure.
    EXPECT_EQ(Shell(Format("xmllint --noout --schema '%s' '%s'", xsd, xml)).exitCode, 0) << written;

    const TDataMessage read = ReadMessage("ORDER.msg", written);
    // Name was set to "ABCDE"; maxLength 3 leaves "ABC". Joined with the unit this gives "ABCkg".
    EXPECT_EQ(ValueAt(read, "Order|Party|Name") + ValueAt(read, "Order|Item|Qty|unit"), "ABCkg");
    // Index 5 lies beyond what was filled. The selection then ends on the last data, and with
    // Level::subTree the Line below follows, hence "c".
    read.DataModel().SetNodeDataIndex(NodeAt(read, "Order|Item"), 5, Level::subTree);
    EXPECT_EQ(ValueAt(read, "Order|Item|Line"), "c");
    // A document with another root is read as an empty message. Only the unclosed document in the
    // next step throws, and the single error in the log shows that this one was accepted silently.
    EXPECT_EQ(ValueAt(ReadMessage("ORDER.msg", "<Other><Date>1</Date></Other>"), "Order|Date"), "");
    EXPECT_THROW(ReadMessage("ORDER.msg", "<Order>"), Exception);
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("XML parser error in line 1")));
}

TEST_F(XmlMessageTest, RulesAreStoredInTheSchema) {
    DefineSchema(kOrder);
    // One path for each way a node gets into the tree: inherited through an extension, the text of
    // an element that also has an attribute (Qty below Qty), a reference, and an attribute.
    const char* paths[] = {"Order|Item|Price", "Order|Item|Qty|Qty", "Order|Note", "Order|no"};
    std::string source = "subset ORDER.mss base=ORDER.msg\n";
    // Each rule has its own path as its constant, so a rule stored at the wrong node shows up in
    // the comparison.
    for (const char* path : paths)
        source += Format("  rule %s nsConstant %s\n", path, path);
    // ORDER.msg has to be defined before this, as the subset names it as its base.
    Define(source);
    const TDataMessage subset = CreateDataMsg(StructurePath("ORDER.mss"));
    for (const char* path : paths)
        EXPECT_EQ(WriteNodeSource(subset.DataModel().GetNodeSource(NodeAt(subset, path))),
                  FormatAnsi("nsConstant,%s", path));
}

TEST_F(XmlMessageTest, RecursionStopsWithAnError) {
    // The first schema recurs through a named type, the second through a reference to the element
    // itself.
    for (const char* content :
         {"<xs:element name='A' type='t:T'/><xs:complexType name='T'><xs:sequence><xs:element name='V'/>"
          "<xs:element name='A' type='t:T'/></xs:sequence></xs:complexType>",
          "<xs:element name='A'><xs:complexType><xs:sequence><xs:element name='V'/><xs:element ref='t:A'/>"
          "</xs:sequence></xs:complexType></xs:element>"}) {
        // Without this the error of the first schema would still be in the log, and the check for
        // exactly one error would fail in the second round.
        Log().Clear();
        DefineSchema(content);
        const TDataMessage message = CreateDataMsg(StructurePath("ORDER.msg"));
        // The outer A stays usable with its V; only the A inside it is left out.
        EXPECT_TRUE(message.DataModel().GetNode("A|V"));
        EXPECT_FALSE(message.DataModel().GetNode("A|A"));
        EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("Recursive definition of \"A\"")));
    }
}

TEST_F(XmlMessageTest, TheInstructionIsAddedByPartnerAndMaskAndRemovedOnExport) {
    DefineSchema(kOrder);
    // The date is read from Order|Date by the given pattern and the first identifier from the
    // attribute no. Both are checked in GetUniqueInfo below.
    PutFile("$DATA$\\xml.dat", "ORDERS=msgfile=ORDER.msg,datefield=Order|Date[YYYYMMDD],id1field=Order|no\r\n");
    Restart();
    Settings().SetGlobalSetting("EDI|XML_ORDERS|Partners", "0A1B2C3D,ORD_*.XML,FFFFFFFF");
    MemoryStream received("<Order no='7'><Date>20240315</Date></Order><?oqxinfo foo=bar,partner=old?>");
    // The same file name is refused for FFFFFFFF, which has no mask after it in the setting, and
    // taken for 0A1B2C3D, whose mask matches without regard to case or folder.
    EXPECT_FALSE(XMLCheckAndAddProcInstrs("FFFFFFFF", "ord_1.xml", received));
    auto marked = XMLCheckAndAddProcInstrs("0A1B2C3D", "/in/ord_1.xml", received);
    ASSERT_TRUE(marked);
    // An instruction that is already there is taken over: foo=bar stays, while partner=old gives
    // way to the new partner.
    EXPECT_THAT(marked->Data(), HasSubstr("<?oqxinfo foo=bar,partner=0A1B2C3D,typeid=ORDERS,date="));

    TMessageContainer container;
    ASSERT_TRUE(container.LoadFromStream(*marked));
    // 20240315 becomes "240315", and the attribute no gives "7". The fourth value is empty because
    // xml.dat names no field for it.
    EXPECT_EQ(container.GetUniqueInfo(), (UniqueInfo{"240315", "0A1B2C3D", "7", "", "XML|ORDERS"}));
    RemoveProcInstr(*marked);
    EXPECT_THAT(marked->Data(), Not(HasSubstr("oqxinfo")));
    // WithoutProcInstr reports false when there is nothing left to remove.
    EXPECT_FALSE(WithoutProcInstr(*marked));

    MemoryStream written(Written(ReadMessage("ORDER.msg", marked->Data(), {{"WriteProcessingInstructions=1"}})));
    EXPECT_EQ(IdentifyXMLMsgType(written).typeID, "XML|ORDERS");
}

} // namespace
} // namespace qx5::test
