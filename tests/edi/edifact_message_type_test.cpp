/*
 * Checks the EDIFACT message types from identification to display and printing. MsgTypList()
 * identifies the type of a stream and creates an object for it, which then reads the stream into a
 * model and renders it as text lines or a print job. Which structure, settings section, code lists
 * and hidden nodes apply depends on files and settings, so the tests put these in place before
 * asking for text. The expected texts fix layout, labels and the raw codes shown where a code list
 * has no answer.
 */
#include "edi/edifact/edifact_value_texts.h"
#include "edi/messages/message_type_list.h"
#include "edi/messages/type_list_file.h"
#include "edi/messages/vda/print_rules.h"
#include "edi/model/definition_files.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/edifact_samples.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "platform/format_settings.h"
#include "support/locations.h"

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class EdifactMessageTypeTest : public EdiTest {
protected:
    // Goes the whole way from raw data to text. The leading line break matches the one after R"(
    // in the expected texts, and trailing blanks are cut so that those texts need none.
    static std::string TextOf(const std::string& data) {
        MemoryStream stream(data);
        const auto type = MsgTypList().CreateInstance(MsgTypList().IdentifyMessageType(stream).typeID);
        const MessageText message = type->ToStrings(stream, "", 0).value();
        std::string text = "\n";
        for (const std::string& line : message.lines)
            text += TrimRight(line) + '\n';
        return text;
    }

    // UNT counts 14 segments from UNH to UNT. Some values are there for the fallbacks: transport
    // mode 31 and control qualifier X9 have no text in the code lists, and the middle part of the
    // free text is empty.
    const std::string orders_ =
        Interchange("UNH+1+ORDERS:D:96A:UN'BGM+220::9:Rush+PO-1+9+AB'DTM+137:202403151030:203'FTX+AAI+++first::third'"
                    "NAD+BY+0815::92'CTA+PD+:J. Doe'COM+0711 1234:TE'TDT+20++31'LIN+1'MEA+PD+LN+MMT:12.5:10:15:3'"
                    "QTY+21:7:PCE'UNS+S'CNT+X9:1'UNT+14+1'");
};

TEST_F(EdifactMessageTypeTest, EveryListedTypeHasItsStructureAndCodeLists) {
    const std::vector<std::string> typeIDs = GetMsgTypes(kClassEdifact);
    EXPECT_EQ(typeIDs.size(), 8U);
    for (const std::string& typeID : typeIDs) {
        const TDataMessage message = CreateDataMsg(StructurePath(PrefMsgStructFile(typeID)));
        EXPECT_GE(CompatibleTypes(message.info.typeID, typeID), 0);
        // Code 9 gets its text only if the structure has this field and the type's code lists can
        // be found, so one value checks both.
        Node* function = NodeAt(message, "UNB|UNH|BGM|1225");
        message.DataModel().SetFieldData(function, "9");
        EXPECT_EQ(message.DataModel().LookUpFieldData(function), "Original") << typeID;
    }
}

TEST_F(EdifactMessageTypeTest, ASubsetsFileDecidesItsStructureAndSection) {
    const auto describe = [](const char* typeID) {
        const auto type = MsgTypList().CreateInstance(typeID);
        return Format("%s, %s, %s", type->PreferredMsgStructFile(), type->IniFileSectionName(), type->GetShortName());
    };
    // As long as the subset has no file of its own, structure and settings section are those of
    // the plain 97B message, and only the short name carries VDA008.
    EXPECT_EQ(describe("IFTMIN|97B|VDA008"), "IFTMIN_D97B.msg, EDIFACTIFTMIN97B, EDIFACT VDA008");
    Define("subset IFTMIN_D97B_VDA008.mss base=IFTMIN_D97B.msg");
    // Type names are matched without regard to case, and the closing bar may be left out.
    for (const char* typeID : {"iftmin|97b|vda008", "IFTMIN|97B|VDA008|"})
        EXPECT_EQ(describe(typeID), "IFTMIN_D97B_VDA008.mss, EDIFACTIFTMIN97BVDA008, EDIFACT VDA008");

    const auto type = MsgTypList().CreateInstance("DELFOR|96A|");
    EXPECT_EQ(type->AutoProcOptions(""), (TMessageAutoProcessOptions{.print = true}));
    // The settings path contains the section name of the type. Without an entry, printing is on
    // and sending is off; the two entries turn this round.
    Settings().SetGlobalSetting("EDI|EDIFACTDELFOR96A|Print", false);
    Settings().SetGlobalSetting("EDI|EDIFACTDELFOR96A|Send", true);
    EXPECT_EQ(type->AutoProcOptions(""), (TMessageAutoProcessOptions{.send = true}));
}

TEST_F(EdifactMessageTypeTest, ShowsAMessageAsText) {
    // The title line comes from BGM+220::9:Rush+PO-1+9+AB: code 220, agency 9, the free name,
    // function 9 and response AB, each code replaced by its text. The empty middle part of FTX
    // leaves no line. In MEA the value 12.5 comes after its label, followed by unit and range, and
    // the last component 3 stands on a line of its own. X9 and 31 appear as raw codes.
    EXPECT_EQ(TextOf(orders_), R"(
------------------------------------------------------------------------
Order ( EAN (International Article Numbering association) ) - Rush - Original--> Message acknowledgement
------------------------------------------------------------------------

    Document/message number             : PO-1
    Date/time of message preparation    : 03/15/2024 10:30:00
    Interchange sender identification   : SENDER
    Interchange recipient identification: RECEIVER

    Document/message date/time          : 03/15/2024 10:30:00
    GENERAL INFORMATION
      first
      third
    Segment group 2
    --------------------------------------------------------
      Name and address
        Party qualifier                 : Buyer
        Party id. identification        : 0815
        Code list responsible agency, coded: Assigned by buyer or buyer's agent
      Segment group 5
      ------------------------------------------------------
        PURCHASING CONTACT
          Department or employee        : J. Doe
        Communication (Telephone)       : 0711 1234
    Segment group 9
    --------------------------------------------------------
      Details of transport
        Transport stage qualifier       : Main-carriage transport
        Mode of transport, coded        : Unknown transport mode (31)
    Segment group 25
    --------------------------------------------------------
      Line item
        Line item number                : 1
      PHYSICAL DIMENSIONS (PRODUCT ORDERED)
        Length dimension                : 12.5 MMT 10 - 15
3
      Ordered quantity                  : 7 PCE
    Section control
      Section identification            : Detail/summary section separation
    X9                                  : 1
)");
}

TEST_F(EdifactMessageTypeTest, HidesListedNodesAndDoesWithoutCodeLists) {
    // Each line hides the node at its path, be it a segment, a composite or a field, and #3 hides
    // only the third field of that name. Blank lines are allowed.
    PutFile("$EDI$\\ORDERS_D96A.msg.PRN", "UNB|UNH|DTM\r\n\r\nUNB|S002\r\nUNB|UNH|FTX|C108|4440#3\r\n"
                                          "UNB|UNH|Segment group 2|NAD|C082|3039\r\n");
    // Without code lists the label of the DTM line would be the bare code 137, so that is what the
    // check for hidden text looks for. The title shows 220, 9 and AB in the same way.
    std::filesystem::remove(DefinitionPath("$DICT$\\CodeLists.96A"));
    const std::string text = TextOf(orders_);
    for (const char* hidden : {"    137  ", "SENDER", "third", "0815"})
        EXPECT_THAT(text, Not(HasSubstr(hidden)));
    for (const char* shown : {"\n220 ( 9 ) - Rush - 9--> AB\n", "RECEIVER", "first", ": 92\n"})
        EXPECT_THAT(text, HasSubstr(shown));
}

TEST_F(EdifactMessageTypeTest, AMessageWithoutDocumentHeaderShowsItsEnvelope) {
    // Replaces the structure by one that has only UNS, so there is no BGM to build a title from.
    Define("edifact-message DELFOR_D96A.msg release=96A\n  UNS M 1");
    const std::string text = TextOf(Interchange("UNH+1+DELFOR:D:96A:UN'UNS+D'UNT+3+1'"));
    // The rule is 60 dashes less the indentation, so 58 under UNH, and all rules end in the same
    // column.
    EXPECT_THAT(text, HasSubstr("\nUNB\n" + std::string(60, '-') + "\n  Syntax identifier                     : "));
    EXPECT_THAT(text,
                HasSubstr("\n  UNH\n  " + std::string(58, '-') + "\n    Message reference number            : 1\n"));
    // The catalogue knows these names for the ENGDAT evaluation; a message of the directories keeps them all English.
    BindCatalogues(BuildDir() / "share/qx5/locale");
    SetMessageLanguage("de");
    EXPECT_THAT(TextOf(Interchange("UNH+1+DELFOR:D:96A:UN'UNS+D'UNT+3+1'")),
                HasSubstr("\n  Syntax identifier                     : "));
    // The message language outlives the test, and later tests expect English texts.
    SetMessageLanguage("en");
}

TEST_F(EdifactMessageTypeTest, ShowsDatesInTheOperatorsFormats) {
    // The second argument tells how the digits are split: 311249 is read as day, month and year,
    // with 49 taken as 2049. A format without a year gives 1900, and a value in a format that is
    // not handled comes back in quotes.
    EXPECT_EQ(EvalDTM("311249", "2"), "12/31/2049");
    EXPECT_EQ(EvalDTM("0315", "106"), "03/15/1900");
    EXPECT_EQ(EvalDTM("1030", "401"), "10:30:00");
    EXPECT_EQ(EvalDTM("202411", "616"), "\"202411\"");
    EXPECT_EQ(PreparationText("20240315", "1030"), "03/15/2024 10:30:00");
    EXPECT_EQ(PreparationText("240315", "1030"), "03/15/2024 10:30:00") << "a date without its century";
    // Letters or numbers out of range do not throw; the pairs are shown with separators inside an
    // error text.
    EXPECT_EQ(PreparationText("ABCDEF", "2561"), "<invalid date \"AB/CD/EF\"> / <invalid time \"25:61\">");
    SetFormatLanguage("de");
    EXPECT_EQ(PreparationText("20240315", "1030"), "15.03.2024 10:30:00") << "not 24.03.15, read as a day of 2015";
    EXPECT_EQ(EvalDTM("20240315", "102"), "15.03.2024");
    SetFormatLanguage("en");
}

TEST_F(EdifactMessageTypeTest, PrintsWithHeaderAndCopies) {
    Settings().SetGlobalSetting("EDI|EDIFACTORDERS96A|Copies", 3);
    const auto type = MsgTypList().CreateInstance("ORDERS|96A|");
    MemoryStream stream(orders_);
    // Both calls use the same stream with no rewind between them, so neither depends on where the
    // other left it.
    EXPECT_TRUE(type->Print(stream, "", 0));
    EXPECT_TRUE(type->PrintDlg(stream, "", 0));
    ASSERT_EQ(Printed().size(), 2U);
    // The header is filled from UNB: preparation date, sender and interchange reference.
    EXPECT_EQ(Printed()[0].header, "EDIFACT ORDERS 96A  Date:03/15/2024  Cuts.No.:SENDER  ID:REF1");
    EXPECT_EQ(Printed()[0].copies, 3);
    EXPECT_THAT(Printed()[0].lines, Contains(HasSubstr("PO-1")));
    EXPECT_TRUE(Printed()[1].withDialog);

    MemoryStream cut(orders_.substr(0, orders_.find("UNS")));
    // On the same cut data Print() logs the errors and returns false, while PrintDlg() throws.
    // Neither adds a print job, so the count stays at 2.
    EXPECT_FALSE(type->Print(cut, "", 0));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("\"UNS\" is mandatory"), "Readdata failed"));
    EXPECT_THROW(type->PrintDlg(cut, "", 0), ESysWatchException);
    EXPECT_EQ(Printed().size(), 2U);
}

TEST_F(EdifactMessageTypeTest, AMessageThatCannotBeReadIsPrintedByTheDefaultRule) {
    TPrintRules rules("EDIFACTDELFOR96A");
    // The rule looks at BGM, which comes before the broken DTM. Reading stops with an exception
    // all the same, and then no rule is tried against what was read so far.
    rules.rules = {{"UNB|UNH|BGM|1004", "PLAN-1", {"Hall 2", 9, 0, TPrinterOrientation::poPortrait}}};
    rules.defaultRule.printer.printerName = "Office";
    // A date with a component more than its composite holds stops the reading with an exception.
    std::string message = DelforMessage("1");
    // 21 is the length of the DTM segment including its terminator; only the first occurrence is
    // changed.
    message.replace(message.find("DTM+137:20240315:102'"), 21, "DTM+137:20240315:102:9'");
    MemoryStream stream(Interchange(message));
    const auto type = MsgTypList().CreateInstance("DELFOR|96A|");
    // Compares addresses, since the default rule itself has to come back and not an equal one.
    EXPECT_EQ(&rules.MatchingRule(*type, stream), &rules.defaultRule);
    EXPECT_THAT(Log().Warnings(), Contains(HasSubstr("Error reading message data: End of group expected")));
    // The stream is back at its start although reading failed, so a caller can go on to print from
    // it.
    EXPECT_EQ(stream.Position(), 0);
}

TEST_F(EdifactMessageTypeTest, ShowsATransportInstructionForVehiclesInGerman) {
    // The last element of UNB is the test indicator, which puts *** TEST *** into the title. XYZ
    // is a reference qualifier without a text, and the second GID has no details.
    const std::string data =
        "UNB+UNOC:3+WERK:14+SPED+240315:1030+7++++++1'UNH+1+IFTMIN:D:97B:UN:VDA008'BGM+610+4711+9'"
        "DTM+137:20240314080910:204'CNT+11:2'TDT+20+T-1+20+++++W12::9:Waggon'LOC+5+DEWOB::6:Wolfsburg+Tor 2'"
        "LOC+8+:::Emden++DE'NAD+CZ+123:160++Werk:Halle 4+Ring 1+Wolfsburg++38440+DE'"
        "GID+1'LOC+7+K7:139'RFF+XYZ:R-1'PCI+17'GIN+VV+WVW1'GID+2'UNT+16+1'UNZ+1+7'";
    // Labels are German, but dates keep the operator's English format and some labels stay
    // English. A line appears only for a value that is present: the destination has a plain name
    // and no code, so its coded line is missing. XYZ serves as its own label, and the empty second
    // position still gets its heading.
    EXPECT_EQ(TextOf(data), R"(

Forwarding instructions - Original  *** TEST ***


Nachrichtenübertragungsnummer : 4711
Versanddatum                  : 03/15/2024 10:30:00
Erstellungsdatum              : 03/14/2024 08:09:10
Nachrichtensender             : WERK
Identification code qualifier : EAN (European Article Numbering Association)
Nachrichtenempfänger          : SPED

Anzahl der Fahrzeuge der Sendung : 2

  Transportidentifikation : T-1
  Transportart : 20
  Transportmittel
    Identifikationsnummer, codiert : W12
    Code list responsible agency, coded : EAN (International Article Numbering association)
    Identifikationsnummer, Freitext : Waggon
Voraussichtlicher Abgangsort:
  Abgangsort, codiert : DEWOB
  Code list responsible agency, coded : UN/ECE (United Nations - Economic Commission for Europe)
  Abgangsort, Klartext : Wolfsburg
  Beladestelle, codiert : Tor 2
Voraussichtlicher Zielort:
  Zielort, Klartext : Emden
  Empfangsbahnhof, Land (codiert, ISO) : DE

Absender der Fahrzeuge:
  Absender der Fahrzeuge, codier: 123
  Code list qualifier : Party identification
  Name                          : Werk
  Name (2. Zeile)               : Halle 4
  Straße und Hausnummer         : Ring 1
  Ort                           : Wolfsburg
  Postleitzahl                  : 38440
  Land (codiert, ISO)           : DE

  ** Sendungspositionen **

Sendungposition : 1
  Zielort, Nachfolgeknoten (codiert) : K7
  Code list qualifier : Port
  XYZ : R-1
  Vehicle identity number : WVW1
Sendungposition : 2


  ** ENDE **
)");
}

} // namespace
} // namespace qx5::test
