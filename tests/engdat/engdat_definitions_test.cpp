/*
 * Checks the converter definitions for ENGDAT versions 1, 2 and 3. Convert turns the XML document
 * of a job into a message, and Evaluate turns a message into the partner document that the
 * receiving side works with. The round trips feed the output of the first into the second and then
 * compare single fields by XPath, because the two documents share most paths but are not the same
 * text.
 */
#include "edi/convert/message_converter.h"
#include "edi/model/definition_files.h"
#include "edi/support/edi_fixture.h"
#include "foundation/mem_file_stream.h"
#include "platform/xml/xml.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;

/// A job's document as the building finds it: two files, the second with a long name and a drawing.
constexpr char kJob[] = R"(<?xml version="1.0"?>
<partner key="P1">
  <extinfo><senderssid>O0013OWN</senderssid><receiverssid>O0013PARTNER</receiverssid>
    <receiversfid>O0013SFID</receiversfid><jobcreationdate>250124</jobcreationdate>
    <jobcreationtime>0915</jobcreationtime><documentid>25012409153000012</documentid></extinfo>
  <engdat version="2">
    <sde><contact1><partynamecoded>OWN</partynamecoded><partyname>Own Works</partyname>
      <addressline1>Plant 1</addressline1><countrycode>DE</countrycode><department1>Design</department1>
      <mail>cad@own.example</mail></contact1><contact2/><contact3/></sde>
    <rde><contact1><partyname>Partner Ltd</partyname><partynamecoded>PART</partynamecoded>
      <department1>Tooling</department1><personalrouting>R-7</personalrouting></contact1></rde>
    <efc filesequencenumber="2"><originalfilename>axle.stp</originalfilename><fileformatcoded>STP</fileformatcoded>
      <generatingsystem>CAD</generatingsystem><filestatus>INF</filestatus><compression>GZIP</compression></efc>
    <efc filesequencenumber="3"><originalfilename>a-very-long-file-name-that-needs-two-components.igs</originalfilename>
      <datatype>Assembly</datatype><ftx><text>Revised</text></ftx>
      <dsd><drawingnumber>D-4711</drawingnumber><drawingrevisionnumber>B</drawingrevisionnumber></dsd></efc>
  </engdat>
  <engenhanced><font>UNOB</font><unhreceivertype>ssid</unhreceivertype><unhsendertype>ssid</unhsendertype>
    <unhforward>FWD</unhforward></engenhanced>
</partner>
)";

class EngdatDefinitions : public EdiTest {
protected:
    // Answers "failed" instead of throwing, so a broken definition shows as a plain mismatch in
    // the comparison with the expected text.
    static std::string Convert(std::string_view converter, std::string_view source) {
        TMessageConverter conversion(StructurePath(converter));
        MemoryStream input{Bytes(source)};
        MemoryStream output;
        if (!conversion.Execute(output, input))
            return "failed";
        return output.Data();
    }

    /// The form in which a received message is evaluated.
    static XmlDocument Evaluate(std::string_view converter, std::string_view message) {
        TMessageConverter conversion(StructurePath(converter));
        MemoryStream input{Bytes(message)};
        // The result is a data model and no text. It is written out and parsed again so that the
        // tests can select by XPath. Either failure throws, which GoogleTest reports as a failure
        // of the test.
        const std::optional<TDataMessage> read = conversion.Execute_ENGDAT(input);
        if (!read)
            throw Exception("not converted");
        MemoryStream output;
        if (!read->DataModel().WriteData(output))
            throw Exception("not written");
        return XmlDocument::Parse(output.Data());
    }
};

// Pins the whole message, separators included. The reference in UNB and UNZ is the document id
// without its first three digits: 25012409153000012 becomes 12409153000012, while MID carries it
// in full. The long file name is split after 35 characters, so its second component starts with
// "o-components". TOT says 3 for two files and the message itself, and UNT says 10 for the
// segments from UNH to UNT, both included.
TEST_F(EngdatDefinitions, AJobBecomesAVersionTwoMessage) {
    const std::string message = Convert("ENGINT_ZU_ENGV2.cnv", kJob);
    // The receiver in UNB is the ssid, as unhreceivertype asks, so O0013SFID does not show up;
    // unhforward follows it as FWD.
    EXPECT_EQ(message, "UNB+UNOB:1+O0013OWN:OD+O0013PARTNER:OD:FWD+250124:0915+12409153000012'"
                       "UNH+1+ENGDAT:002::OD'MID+25012409153000012+250124:0915'"
                       "SDE+OWN:Own Works:Plant 1+DE++Design:::::::cad@own.example'RDE+PART:Partner Ltd++R-7+Tooling'"
                       "EFC+2:axle.stp+STP++CAD+:INF+++GZIP'"
                       "EFC+3:a-very-long-file-name-that-needs-tw:o-components.igs++++++Assembly'FTX+Revised'"
                       "DSD+++D-4711+++B'TOT+3:PCE'UNT+10+1'UNZ+1+12409153000012'");
}

// The sequence number is an attribute of efc in the job and comes back as a child element, so the
// paths differ there. The long name must come back joined from its two components, and the
// document id with all 17 digits, which the shorter reference in UNB could not give.
TEST_F(EngdatDefinitions, WhatVersionTwoCarriesReadsBackIntoTheJobsFields) {
    const XmlDocument received = Evaluate("4951V2zuEngInternIn.cnv", Convert("ENGINT_ZU_ENGV2.cnv", kJob));
    const std::vector<std::pair<std::string_view, std::string_view>> expected{
        {"/partner/extinfo/senderssid", "O0013OWN"},
        {"/partner/extinfo/jobcreationdate", "250124"},
        {"/partner/extinfo/jobcreationtime", "0915"},
        {"/partner/extinfo/documentid", "25012409153000012"},
        {"/partner/engdat/@version", "2"},
        {"/partner/engdat/sde/contact1/partynamecoded", "OWN"},
        {"/partner/engdat/sde/contact1/mail", "cad@own.example"},
        {"/partner/engdat/rde/contact1/personalrouting", "R-7"},
        {"/partner/engdat/efc[1]/filesequencenumber", "2"},
        {"/partner/engdat/efc[1]/compression", "GZIP"},
        {"/partner/engdat/efc[2]/filesequencenumber", "3"},
        {"/partner/engdat/efc[2]/originalfilename", "a-very-long-file-name-that-needs-two-components.igs"},
        {"/partner/engdat/efc[2]/ftx/text", "Revised"},
        {"/partner/engdat/efc[2]/dsd/drawingrevisionnumber", "B"},
        {"/partner/engenhanced/unhforward", "FWD"}};
    // The path goes into the failure text, since a bare pair of values does not tell which field
    // broke.
    for (const auto& [path, value] : expected)
        EXPECT_EQ(received.SelectNode(path).Text(), value) << path;
}

// Differs from what the converters write for the job: MID has no time, and the status is the text
// after the code TOD. TOT is 2 for one file and the message.
TEST_F(EngdatDefinitions, AVersionOneMessageWrittenByHandIsRead) {
    const std::string message = "UNB+UNOA:1+O0013SENDER:OD+O0013US:OD:00007+250124:0915+1'"
                                "UNH+1+ENGDAT:001::OD'MID+E-1+250124'SDE+SND:Sender Corp+++Dept A'"
                                "RDE+RCV:Us'EFC+2:drawing.tif+TIF+OTH+CAD:5+TOD:For production+++gzip'"
                                "TOT+2:PCE'UNT+7+1'UNZ+1+1'";
    const XmlDocument received = Evaluate("4951V1zuEngInternIn.cnv", message);
    EXPECT_EQ(received.SelectNode("/partner/engdat/@version").Text(), "1");
    EXPECT_EQ(received.SelectNode("/partner/engdat/sde/contact1/department1").Text(), "Dept A");
    EXPECT_EQ(received.SelectNode("/partner/engdat/efc/originalfilename").Text(), "drawing.tif");
    EXPECT_EQ(received.SelectNode("/partner/engdat/efc/filestatus").Text(), "For production");
    EXPECT_EQ(received.SelectNode("/partner/engdat/efc/compression").Text(), "gzip");
    // The sending direction of version 1 is checked by its header alone.
    EXPECT_THAT(Convert("ENGINT_ZU_ENGV1.cnv", kJob), HasSubstr("UNH+1+ENGDAT:001::OD'"));
}

TEST_F(EngdatDefinitions, AJobBecomesAVersionThreeMessageAndReadsBack) {
    // A job made from partner sheets also names the end receiver, the file's purpose code and its department.
    std::string job = kJob;
    // 34 is the length of the searched text and has to change with it: a smaller number would
    // leave the end of the old element behind. If the text is not in the job, find returns npos
    // and replace throws std::out_of_range.
    job.replace(job.find("<department1>Tooling</department1>"), 34,
                "<department1>Tooling</department1><department2>J. Endreceiver</department2>");
    // The 28 characters of the old status give way to a code, a text and a department, which must
    // land in three different elements.
    job.replace(job.find("<filestatus>INF</filestatus>"), 28,
                "<filestatuscoded>TOD</filestatuscoded><filestatus>INF</filestatus>"
                "<itemengineeringdepartment>Axles</itemengineeringdepartment>");
    // Version 3 is XML itself, so the message is checked by XPath and its layout does not matter.
    const std::string message = Convert("ENGINT_ZU_ENGV3CC3.cnv", job);
    const XmlDocument written = XmlDocument::Parse(message);
    // The second department becomes DepartmentOrPerson, and FileCount counts like TOT in version
    // 2: two files and the message.
    const std::vector<std::pair<std::string_view, std::string_view>> inMessage{
        {"/EngDatMessage/MessageHeader/DocumentIdentifier", "25012409153000012"},
        {"/EngDatMessage/SDE/PartyCode", "OWN"},
        {"/EngDatMessage/SDE/EngineeringContact/Department", "Design"},
        {"/EngDatMessage/RDE/EngineeringContact/RoutingCode", "R-7"},
        {"/EngDatMessage/RDE/EngineeringContact/DepartmentOrPerson", "J. Endreceiver"},
        {"/EngDatMessage/EFC[1]/FileSequenceNumber", "2"},
        {"/EngDatMessage/EFC[1]/GeneratingSystem", "CAD"},
        {"/EngDatMessage/EFC[1]/ExchangedFileCompressionMethod", "GZIP"},
        {"/EngDatMessage/EFC[1]/ExchangedFilePurposeCode", "TOD"},
        {"/EngDatMessage/EFC[1]/ExchangedFilePurpose", "INF"},
        {"/EngDatMessage/EFC[1]/ItemEngineeringDepartment", "Axles"},
        {"/EngDatMessage/EFC[2]/EFCFileContentSpecification/FileOriginalName",
         "a-very-long-file-name-that-needs-two-components.igs"},
        {"/EngDatMessage/EFC[2]/DataType", "Assembly"},
        {"/EngDatMessage/EFC[2]/Drawing/Number", "D-4711"},
        {"/EngDatMessage/EFC[2]/Drawing/RevisionNumber", "B"},
        {"/EngDatMessage/FileCount", "3"}};
    for (const auto& [path, value] : inMessage)
        EXPECT_EQ(written.SelectNode(path).Text(), value) << path;

    // Reads the message just checked, so a mismatch that first shows here points to the reading
    // definition.
    const XmlDocument received = Evaluate("4951V3zuEngIntern.cnv", message);
    const std::vector<std::pair<std::string_view, std::string_view>> readBack{
        {"/partner/engdat/@version", "3"},
        {"/partner/engdat/sde/contact1/mail", "cad@own.example"},
        {"/partner/engdat/sde/contact1/partynamecoded", "OWN"},
        {"/partner/engdat/rde/contact1/department2", "J. Endreceiver"},
        {"/partner/engdat/efc[1]/generatingsystem", "CAD"},
        {"/partner/engdat/efc[1]/filestatuscoded", "TOD"},
        {"/partner/engdat/efc[1]/itemengineeringdepartment", "Axles"},
        {"/partner/engdat/efc[2]/filesequencenumber", "3"},
        {"/partner/engdat/efc[2]/originalfilename", "a-very-long-file-name-that-needs-two-components.igs"},
        {"/partner/engdat/efc[2]/ftx/text", "Revised"},
        {"/partner/engdat/efc[2]/datatype", "Assembly"},
        {"/partner/engdat/efc[2]/dsd/drawingnumber", "D-4711"},
        {"/partner/engdat/efc[2]/dsd/drawingrevisionnumber", "B"}};
    for (const auto& [path, value] : readBack)
        EXPECT_EQ(received.SelectNode(path).Text(), value) << path;
}

} // namespace
} // namespace qx5::test
