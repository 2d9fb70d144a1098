/*
 * Takes messages through the generic XML form and back, and checks that the data returns unchanged
 * or that what does not fit is reported. Export reads data into a model and formats its XML, while
 * Import parses XML into a fresh model of the given structure and writes that out again. Other
 * tests look at how the XML names its message class and type, from which the matching structure
 * file is found.
 */
#include "edi/messages/message_container.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/model/generic_xml/xml_names.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/edifact_samples.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class GenericXmlTest : public EdiTest {
protected:
    static Bytes Export(std::string_view structure, const std::string& data, const ModelParams& params = {}) {
        MemoryStream xml;
        SaveXMLFormatted(TDataModel2XML::Data2XML(ReadMessage(structure, data, params)), xml);
        return xml.Data();
    }

    // A document that does not fit the structure gives "refused", whereas a value that cannot be
    // converted or XML that cannot be parsed ends in an exception.
    static Bytes Import(std::string_view structure, const Bytes& xml, const ModelParams& params = {}) {
        TDataMessage message = CreateDataMsg(StructurePath(structure), params);
        return TDataModel2XML::XML2Data(XmlDocument::Parse(xml), message) ? Written(message) : "refused";
    }
};

TEST_F(GenericXmlTest, AnInterchangeComesBackFromXmlAsItWas) {
    // The second component is empty and the others need escaping or recoding. The literal is split
    // after \xE4 because the e that follows would otherwise be taken as another hex digit.
    const std::string second = ReplaceAll(DelforMessage("2"), "one:two:three:four:five",
                                          "<one>::thr\xE4"
                                          "e");
    const std::string data = Interchange(FunctionalGroup(DelforMessage("1") + second, 2));
    const Bytes xml = Export("DELFOR_D96A.msg", data, ReadingParams(true));

    // Goes to a file so that xmllint, a parser independent of this program, can answer the
    // queries.
    const Path file = Spit(Root() / "delfor.xml", xml);
    const auto ask = [&](const std::string& xpath) {
        return Trim(ShellOutput("xmllint --xpath " + ShellQuote(xpath) + " " + ShellQuote(file.native())));
    };
    EXPECT_EQ(ask("concat(name(/*), ' ', namespace-uri(/*))"),
              "UNEDIFACT_DELFOR_96A " + GenericNamespacePrefix() + "unedifact/delfor/96a");
    EXPECT_EQ(ask("string((//*[name()='f4440'])[5])"), "five");
    // Five texts come from the first message, so this is the third of the second one: the empty
    // component before it has an element too and keeps the places right.
    EXPECT_EQ(ask("string((//*[name()='f4440'])[8])"), "thräe");
    EXPECT_EQ(ask("count(//*[name()='segment_group_1']/*[name()='rff'])"), "4");

    MemoryStream stream(xml);
    const IdentifiedType type = MsgTypList().IdentifyMessageType(stream);
    EXPECT_TRUE(type.isXML && type.edifactUNG);
    // Structure and grouping are taken from what the XML says about itself, not from what the test
    // knows.
    EXPECT_EQ(Import(PrefMsgStructFile(type.typeID), xml, ReadingParams(type.edifactUNG)), data);
    EXPECT_THAT(Log().Warnings(), IsEmpty());

    TMessageContainer container;
    EXPECT_TRUE(container.LoadFromStream(stream));
    EXPECT_TRUE(container.IsXML());
    // The two messages of the interchange do not count separately.
    EXPECT_EQ(container.GetCount(), 1);
}

TEST_F(GenericXmlTest, SegmentsOfTheSameNameKeepTheirPlaces) {
    Define(R"(
edifact-message twins.msg type=TWINS|96A| release=96A
  RFF C 2
  DTM C 1
  RFF C 0
)");
    // A limit of 0 sets no bound: with DTM first, all three RFF belong to the later entry, which
    // the earlier one with its limit of 2 could not hold. Each body has four segments, so the 6 in
    // UNT is right for all of them.
    for (const char* body : {"RFF+A'RFF+B'RFF+C'RFF+D'", "RFF+A'DTM+1'RFF+B'RFF+C'", "DTM+1'RFF+A'RFF+B'RFF+C'"}) {
        const std::string data = Interchange(Format("UNH+1+TWINS:D:96A:UN'%sUNT+6+1'", body));
        EXPECT_EQ(Import("twins.msg", Export("twins.msg", data)), data);
    }
    EXPECT_THAT(Log().Warnings(), IsEmpty());
}

TEST_F(GenericXmlTest, ReadsTypedValuesAndReportsWhatDoesNotFit) {
    const Bytes xml = Export("DELFOR_D96A.msg", Interchange(DelforMessage("1")));
    EXPECT_THAT(xml, HasSubstr("<f0017>2024-03-15</f0017>"));
    const auto changed = [&](const char* from, const char* to) {
        return Import("DELFOR_D96A.msg", ReplaceAll(xml, from, to));
    };
    // The time of day within the date is dropped, and the 1030 comes from a field of its own.
    EXPECT_THAT(changed("2024-03-15", "2025-01-02T00:00:00.5"), HasSubstr("+250102:1030+"));
    EXPECT_THROW(changed("2024-03-15", "March"), EConvertError);
    // Numbers in the XML have a decimal point and no separator for thousands, unlike values set in
    // a flat file.
    EXPECT_THROW(changed("1200.5", "1,200"), EConvertError);

    EXPECT_THAT(changed("</bgm>", "</bgm><bgm/><bgm/>"), HasSubstr("+5'DTM"));
    // Two tags are surplus but one warning is expected, so the skipping is reported once and not
    // for each tag.
    EXPECT_THAT(Log().Warnings(), ElementsAre("Maximum number of \"bgm\" tags exceeded. Skipping additional tags."));
    EXPECT_EQ(Import("ORDERS_D96A.msg", xml), "refused");
    EXPECT_THAT(Log().Errors(), ElementsAre("Required root node \"UNEDIFACT_ORDERS_96A\" not found"));
}

TEST_F(GenericXmlTest, NeverLoadsAnExternalEntity) {
    const Path secret = Spit(Root() / "secret.txt", "SECRET");
    const Bytes xml = Export("DELFOR_D96A.msg", Interchange(DelforMessage("1")));
    const auto withDoctype = [&](const std::string& declarations) {
        return ReplaceAll(xml, "<UNEDIFACT_", "<!DOCTYPE x [" + declarations + "]><UNEDIFACT_");
    };
    // Shows first that a document type declaration as such does no harm, so the failure below is
    // due to the entity.
    EXPECT_THAT(Import("DELFOR_D96A.msg", withDoctype("<!ELEMENT x ANY>")), HasSubstr("Acme"));

    // The entity points to a file that does exist, so the refusal cannot come from a path that was
    // not found.
    const Bytes evil = ReplaceAll(withDoctype(Format("<!ENTITY e SYSTEM \"%s\">", secret)), "Acme", "&e;");
    MemoryStream stream(evil);
    EXPECT_FALSE(TDataModel2XML::IdentifyXML(stream));
    EXPECT_THAT([&] { Import("DELFOR_D96A.msg", evil); },
                ::testing::ThrowsMessage<EXmlError>(::testing::AllOf(HasSubstr("line 2"), HasSubstr("entity"))));
}

TEST_F(GenericXmlTest, TheNamespaceTellsClassAndType) {
    const struct {
        std::string classID, typeID, root, path, identified, structure;
    } cases[] = {
        {kClassEdifact, "IFTMIN|97B|VDA008", "UNEDIFACT_IFTMIN_97B_VDA008", "unedifact/iftmin/97b/vda008",
         "IFTMIN|97B|VDA008|", "IFTMIN_D97B.msg"},
        {kClassFlatFile, "x", "FLATFILE_ORDERS", "flatfile/orders", "orders.msg", "orders.msg"},
        {kClassXml, "XML", "XML_ORDERS", "xml/orders", "orders.msg", "orders.msg"},
        {kClassAscX12, "ASCX12|Q7|Q7", "ASCX12_Q7_Q7", "ascx12/q7", "q7", ""},
    };
    for (const auto& [classID, typeID, root, path, identified, structure] : cases) {
        const TMsgInfos info{.classID = classID, .typeID = typeID, .fileName = "Orders.msg"};
        EXPECT_EQ(SanitizeNodeName(ToAnsi(GetBaseElement(info))), root);
        EXPECT_EQ(GetNamespaceURI(info), GenericNamespacePrefix() + path);
        // The root is called "a" on purpose: class and type have to be found from the namespace
        // alone.
        MemoryStream stream("<a xmlns='" + GetNamespaceURI(info) + "'/>");
        EXPECT_EQ(TDataModel2XML::IdentifyXML(stream)->msgClassID, classID);
        EXPECT_EQ(MsgTypList().IdentifyMessageType(stream).typeID, identified);
        EXPECT_EQ(PrefMsgStructFile(identified), structure);
    }
    // The name may come from a received document, so one that leads to another folder or starts
    // with a folder variable yields no file.
    for (const char* outside : {"..\\x.msg", "../x.msg", "$PREF$x.msg"})
        EXPECT_EQ(PrefMsgStructFile(outside), "");
    // An XML name may not begin with a digit, hence the prefix. Umlauts and ß are spelled out, and
    // the run of slash, é and point shrinks to a single underscore.
    EXPECT_EQ(SanitizeNodeName(ToAnsi("1 Größe/é.x")), "XML1_Groesse_x");
}

} // namespace
} // namespace qx5::test
