/*
 * Builds VDA messages from fixed-width records and checks how they are recognised, turned into
 * text, printed and matched with print rules. A typical test joins records into a memory stream,
 * has the message type list identify the type and create a printout from it, and compares the
 * lines from ToStrings or those that Print leaves in Printed(). Settings, identities and
 * structures are put in place before the call that needs them. A second fixture leaves out the
 * master data tables, so the same samples show bare codes.
 */
#include "edi/messages/vda/print_rules.h"
#include "edi/messages/vda/vda_message_type.h"
#include "edi/messages/vda/vda_prefs.h"
#include "edi/model/definition_files.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/vda_samples.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/format.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using Records = std::vector<std::string>;

// Indexes into the printouts of type 4913, passed as the second argument of CreateInstance. Index
// 0, the default of TypeOf and Text, is a third one.
constexpr std::size_t kForm4912 = 1;
constexpr std::size_t kProtocol4913 = 2;

class VdaTypesTest : public EdiTest {
protected:
    VdaTypesTest() { CreateVdaTables(); }

    static std::unique_ptr<IMessageType> TypeOf(Stream& stream, std::size_t index = 0) {
        return MsgTypList().CreateInstance(MsgTypList().IdentifyMessageType(stream).typeID, index);
    }

    // Gives "unreadable" when ToStrings returns no text, so a refused message fails the match
    // instead of being dereferenced. The position check holds the rule that the stream is back at
    // its start afterwards, which lets a test use one stream for several calls.
    static std::string Text(const Records& records, std::size_t index = 0, std::string_view separator = {}) {
        MemoryStream stream(VdaFile(records, separator));
        const auto text = TypeOf(stream, index)->ToStrings(stream, "Autowerk", 0);
        EXPECT_EQ(stream.Position(), 0);
        return text ? JoinStrings(text->lines, "\n") : "unreadable";
    }

    /// A structure whose records have fields 3 to 22, six bytes wide, named like "812.3".
    void DefineStructure(const char* file, std::string_view hierarchy) {
        // The widths add up to 3 + 2 + 20 * 6 + 3 = 128 characters. Field n starts at column 6 + 6
        // * (n - 3), counted from 1, so a value placed at column 12 fills field 4 and one at
        // column 36 fills field 8.
        std::string records = Format("vda-records %s\n", file);
        for (const std::string& line : SplitLines(hierarchy)) {
            // A type that stands twice in the hierarchy, like 663 in the 4916 structure, gets the
            // same block twice.
            const std::string type = Trim(line).substr(0, 3);
            records += Format("  %s Satz\n    1 M n3 Art\n    2 M n2 Version\n", type);
            for (int field = 3; field <= 22; ++field)
                records += Format("    %d C an6 %s.%d\n", field, type, field);
            records += "    23 C an3 Leer\n";
        }
        // The hierarchy goes in untrimmed, because its indentation carries the nesting.
        Define(Format("%svda-message %s records=%s\n%s", records, file, file, hierarchy));
    }

    TestClock clock_{DateTime::From({2023, 3, 2, 10, 15})};
};

TEST_F(VdaTypesTest, TypesAreIdentifiedByTheirFirstRecord) {
    // The type ID can include the version: 82102 gives "4908|02", while its settings section stays
    // "4908".
    const std::array<const char*, 4> cases[] = {{"51102", "4905", "VDA 4905", "4905"},
                                                {"71103", "4913", "VDA 4913", "4913"},
                                                {"82102", "4908|02", "VDA 4908", "4908"},
                                                {"61101", "6111", "Ford 611", "Ford611"}};
    for (const auto& [start, typeID, shortName, section] : cases) {
        MemoryStream stream(VdaRecord(start, {{6, "KD4711"}, {29, "00042"}, {34, "230301"}}));
        const auto type = TypeOf(stream);
        ASSERT_TRUE(type) << start;
        EXPECT_EQ(type->GetShortName(), shortName);
        EXPECT_EQ(type->IniFileSectionName(), section);
        // The second value is the whole nine-character field, so the three blanks behind KD4711
        // belong to it.
        EXPECT_EQ(type->GetUniqueInfo(stream), (UniqueInfo{"230301", "KD4711   ", "00042", "", typeID}));
        EXPECT_EQ(MsgTypList().TypeToShownName(typeID), shortName) << "the web pages and the window name it so";
    }
}

TEST_F(VdaTypesTest, ACallOffShowsItsDatesAndTotals) {
    Settings().SetSetting("EDI|4905|MonthlyTotals", true);
    const std::string text = Text(CallOffRecords());
    EXPECT_THAT(text, AllOf(HasSubstr(": KD4711; Autowerk\n"), HasSubstr(": Bolt (A-100)\n"),
                            HasSubstr(": North gate\n"), HasSubstr("Bitte pünktlich"), Not(HasSubstr("Warning"))));
    // March is 100 + 200 = 300, April is 300 plus the 40 of week 15, and weeks 19 to 21 count for
    // May. The 9 with the impossible date 231345 (month 13) is shown but not added, and backlog,
    // immediate and remainder stay out too. December gets no total line.
    EXPECT_THAT(text, HasSubstr("                Backlog            5 Stück\n"
                                "                Immediate          7 Stück\n"
                                "              D 03/06/2023         100 Stück\n"
                                "              D 03/20/2023         200 Stück\n"
                                "$$C$$          $$+B$$      03.2023            300  Monthly total$$-B$$\n"
                                "              D 04/03/2023         300 Stück\n"
                                "              D -Error: \"231345\"-  9 Stück\n"
                                "              W 15/23              40 Stück\n"
                                "$$C$$          $$+B$$      04.2023            340  Monthly total$$-B$$\n"
                                "              W 19/21/23           50 Stück\n"
                                "$$C$$          $$+B$$      05.2023            50  Monthly total$$-B$$\n"
                                "              M 12.23              60 Stück\n"
                                "                Remainder          70 Stück\n"));
    // 300 + 340 + 50 + 60 = 750, so December counts here, but the 5, 7, 9 and 70 do not.
    EXPECT_THAT(text, AllOf(HasSubstr(" 750  Total overall"), HasSubstr("No requirement"), Not(HasSubstr("999 "))));
    for (const char* separator : {"\n", "_", "\r\n", "\r_"})
        EXPECT_EQ(Text(CallOffRecords(), 0, separator), text);
}

TEST_F(VdaTypesTest, FaultyDataIsShownAsTextOrRefused) {
    Records records = CallOffRecords();
    // The indexes refer to the untouched sample, so records 2 and 5 are changed before the erase
    // at 4 moves the rest forward. Three characters replace three, which keeps the record length.
    records[2].replace(37, 3, "abc");
    records[5] = VdaRecord("51801$$NEWPAGE$$");
    records.erase(records.begin() + 4);
    // In printed lines $$ encloses layout commands such as $$C$$. A command arriving in the data
    // must lose its $$ and appear as plain text. Monthly totals, which bring markup of their own,
    // are not switched on here, so the whole text can be searched for it.
    EXPECT_THAT(Text(records), AllOf(HasSubstr(" : ?\n"), HasSubstr("NEWPAGE"), Not(HasSubstr("$$")),
                                     HasSubstr("--- Warning! ---\n          Actual and received count of record type "
                                               "\"517\" differ.")));
    // Without its last record the message is refused as a whole, and not even a partial printout
    // appears.
    records.pop_back();
    MemoryStream cut(VdaFile(records));
    EXPECT_FALSE(TypeOf(cut)->Print(cut, "", 0));
    EXPECT_TRUE(Printed().empty());
}

TEST_F(VdaTypesTest, ShippedStructuresHaveTheFieldsThatPrintoutsAddress) {
    // A node name is record type and field number. Files listed together must share these names,
    // as one list is checked against both.
    const std::pair<const char*, const char*> cases[] = {
        {"VDA4905_4A.msg,VDA4905_V4_e.msg", "511-8,512-19,513-17,514-18,515-13,517-5,518-5,519-10"},
        {"VDA4913_V04.msg,VDA4913_V04_e.msg", "711-8,712-22,713-21,714-22,715-16,716-6,717-8,718-15,719-11"},
        {"VDA4915_V02.msg,VDA4915_V02_e.msg", "551-8,552-16,553-18,554-26,555-5,556-5,557-5"},
        {"VDA4907_V02.msg", "911-9,912-13,919-8"}};
    for (const auto& [files, lastFields] : cases)
        for (const std::string& file : SplitStrings(files, ','))
            for (const std::string& name : SplitStrings(lastFields, ','))
                EXPECT_TRUE(CreateDataMsg(StructurePath(file)).DataModel().GetNode(ToAnsi(name))) << file << name;
}

TEST_F(VdaTypesTest, ADetailedScheduleLeavesOutPlaceholdersAndAnAdviceShowsEveryPayment) {
    // Each group is a six-digit date, a four-digit time and a nine-digit quantity. The first shows
    // its date without the time 0000, the second, dated 000101, is left out with its 200, and the
    // third keeps the impossible date 333333 as text beside 09:30:00.
    const std::string callOffs =
        VdaRecord("55401", {{6, "2303060000000000100"}, {26, "0001010800000000200"}, {46, "3333330930000000300"}});
    EXPECT_THAT(Text({VdaRecord("55102"), VdaRecord("55201"), callOffs, VdaRecord("55902")}),
                AllOf(HasSubstr("03/06/2023"), Not(HasSubstr("00:00:00")), Not(HasSubstr(": 200")),
                      HasSubstr(": 333333"), HasSubstr(": 09:30:00")));
    EXPECT_THAT(Text({VdaRecord("91101"), VdaRecord("9120200000011"), VdaRecord("9120200000022"), VdaRecord("91901")}),
                AllOf(HasSubstr("Lieferscheinnummer: 11\n"), HasSubstr("Lieferscheinnummer: 22\n")));
}

TEST_F(VdaTypesTest, GenericPrintoutsReachEveryRecord) {
    const std::pair<const char*, const char*> cases[] = {
        {"VDA4920_V01.msg", "  731 M 1\n  732 M *\n    733 C *\n    734 C *\n      735 C *\n      736 C *\n"
                            "        737 C *\n        738 C *\n"},
        {"VDA4921_V01.msg", "  751 M 1\n  752 M *\n    753 C 1\n    754 C 1\n    755 C *\n"},
        {"VDA4927_V03.msg", "  721 M 1\n  722 M *\n    723 C *\n      724 C *\n        725 C *\n"},
        {"VDA4908_3A.msg", "  821 M 1\n  822 M *\n    823 C *\n      824 C *\n        825 C *\n        826 C *\n"
                           "      827 C 1\n    828 C 1\n"}};
    for (const auto& [file, hierarchy] : cases) {
        DefineStructure(file, hierarchy);
        Records records;
        std::string expected;
        for (const std::string& line : SplitLines(hierarchy)) {
            // One record per hierarchy line, with x in field 3. The expression chains the lines in
            // the same order, so a missing or misplaced record breaks the match.
            records.push_back(VdaRecord(Trim(line).substr(0, 3) + "03x"));
            expected += Format(" %s\\.3: x\n.*", Trim(line).substr(0, 3));
        }
        EXPECT_THAT(Text(records), ContainsRegex(expected));
    }
    // Uses the 4908 structure defined in the last round of the loop, so it has to stay behind it.
    // Index 1 picks a printout with its own labels instead of numbered fields.
    Records creditNote{VdaRecord("82103KD4711"), VdaRecord("82203GA-1"), VdaRecord("82303LS-1")};
    EXPECT_THAT(Text(creditNote, 1), AllOf(HasSubstr("$$-$$Autowerk AG\n"), HasSubstr("GA-Nummer   : GA-1"),
                                           HasSubstr("LS-Nummer          : LS-1"), HasSubstr("827$$-$$828$$-$$829")));
}

TEST_F(VdaTypesTest, ASequencedCallOffKeepsVehiclesTogetherAndTextsWithTheirOwner) {
    // Record 663 is allowed under 662 and under 664, so only its place tells the owner: right
    // after 662 it belongs to the vehicle, after 664 to the part. The printed indentation shows
    // which one was chosen.
    DefineStructure("VDA4916_V01.msg", "  661 M 1\n  662 M *\n    663 C *\n    664 C *\n      663 C *\n  669 M 1\n");
    Records records{VdaRecord("66101")};
    for (int vehicle = 0; vehicle < 5; ++vehicle)
        records.insert(records.end(), {VdaRecord("66201"), VdaRecord("66301", {{12, "car"}}), VdaRecord("66401PART"),
                                       VdaRecord("66301", {{12, "part"}})});
    records.push_back(VdaRecord("66901"));
    MemoryStream stream(VdaFile(records));
    ASSERT_TRUE(TypeOf(stream)->Print(stream, "", 0));
    EXPECT_EQ(Printed().at(0).footer, "Seite #/2");
    EXPECT_THAT(Text(records), ContainsRegex("\ncar +\n.*PART.*\n  part +\n"));
}

TEST_F(VdaTypesTest, AnInvoiceIsPrintedInTheChosenForms) {
    DefineStructure("VDA4906_2A.msg", "  811 M 1\n  812 M *\n    813 C *\n      814 C *\n  819 M 1\n");
    // Invoice 000123 precedes 000045 in the data, yet the form must call 000045 the first and
    // 000123 the last, so it goes by number and not by order.
    MemoryStream stream(VdaFile({VdaRecord("81102"), VdaRecord("81202000123"), VdaRecord("81202000045"),
                                 VdaRecord("81902", {{12, "000012"}, {36, "1234.5"}})}));
    Settings().SetSetting("EDI|4906|Detail", true);
    ASSERT_TRUE(TypeOf(stream)->Print(stream, "", 0));
    // With Detail set, one Print call gives two printouts, the form and then the field listing.
    ASSERT_EQ(Printed().size(), 2u);
    EXPECT_THAT(JoinStrings(Printed()[0].lines, "\n"),
                AllOf(HasSubstr("Erste  Rechnungs-Nummer:  000045"), HasSubstr("Letzte Rechnungs-Nummer:  000123"),
                      HasSubstr("29) Zähler Satzart 812 :   0.000.012"), HasSubstr("8 ) Firma    : "),
                      HasSubstr(": 1,234.50")));
    EXPECT_THAT(JoinStrings(Printed()[1].lines, "\n"), AllOf(HasSubstr("812.3: 000123"), Not(HasSubstr("Firma"))));
    Dialogs().Answer(TModalResult::mrCancel);
    EXPECT_FALSE(TypeOf(stream)->PrintDlg(stream, "", 0));
    EXPECT_EQ(Printed().size(), 2u);
}

TEST_F(VdaTypesTest, DeliveryNotesAreListedCountedAndLogged) {
    VDAPrf().SetAdr(0, {.name1 = "Our Company"});
    EXPECT_THAT(Text(DeliveryNoteRecords()), AllOf(HasSubstr(" : C-300"), Not(HasSubstr("Warning"))));
    EXPECT_THAT(Text(DeliveryNoteRecords(), kProtocol4913),
                AllOf(HasSubstr("Autowerk AG$$-$$Our Company"),
                      HasSubstr("$$+B$$\n2$$-$$03/02/2023$$-$$B$$-$$B-200$$-$$1.500$$-$$\n$$-B$$")));
    Records records = DeliveryNoteRecords();
    // Offset 61 counts from 0. Seven digits replace seven, so the record keeps its length and just
    // the 717 counter disagrees with the records present.
    records.back().replace(61, 7, "0000001");
    EXPECT_THAT(Text(records), HasSubstr("Received record counter of 717 and"));
}

// Creates no tables, so A-100 and TOR1 appear where VdaTypesTest gets "Bolt (A-100)" and "North
// gate".
class VdaWithoutMasterDataTest : public EdiTest {};

TEST_F(VdaWithoutMasterDataTest, PrintoutsShowTheCodesUntilTheTablesExist) {
    MemoryStream callOff(VdaFile(CallOffRecords()));
    const auto text = MsgTypList().CreateInstance("4905")->ToStrings(callOff, "", 0);
    ASSERT_TRUE(text);
    EXPECT_THAT(JoinStrings(text->lines, "\n"), AllOf(HasSubstr(": A-100\n"), HasSubstr(": TOR1\n")));
    MemoryStream deliveryNote(VdaFile(DeliveryNoteRecords()));
    ASSERT_TRUE(MsgTypList().CreateInstance("4913", kForm4912)->Print(deliveryNote, "", 0));
    EXPECT_THAT(JoinStrings(Printed().at(0).lines, "\n"), ContainsRegex("FRACHTFUEHRER: +SPED1"));
}

TEST_F(VdaTypesTest, TheFormNeverWritesIntoItsFooter) {
    TextPrinter().Select({.orientation = TPrinterOrientation::poLandscape});
    // Every count shifts the end of the form by one more record, to try different distances
    // between the closing lines and the page end.
    for (int count = 20; count <= 30; ++count) {
        Records records = DeliveryNoteRecords();
        // Keeps the first seven records and the last one. The PACK records then go in at position
        // 5, in descending order.
        records.erase(records.begin() + 7, records.end() - 1);
        for (int i = 0; i < count; ++i)
            records.insert(records.begin() + 5, VdaRecord(Format("71503PACK%d.", i)));
        const std::string text = Text(records, kForm4912);
        // The dot ends the number; without it PACK2 would also be found in PACK20.
        for (int i = 0; i < count; ++i)
            EXPECT_THAT(text, HasSubstr(Format("PACK%d.", i)));
        EXPECT_THAT(text, AllOf(HasSubstr("CH-9"), HasSubstr("Handle with care"), HasSubstr("E N D E")));
        EXPECT_THAT(text, Not(ContainsRegex("WE: +[^ M]")));
    }
}

TEST_F(VdaTypesTest, AutomaticPrintingFollowsThePartnerLists) {
    const auto prints = [](std::size_t index, const char* partner) {
        return MsgTypList().CreateInstance("4913", index)->AutoProcOptions(partner).print;
    };
    EXPECT_FALSE(prints(0, "P1") || prints(kForm4912, "P1") || prints(kProtocol4913, "P1"));
    Settings().Write({{"EDI|4913|Print4913", true}, {"EDI|4913|PartnerProtocol", "P1,P2"}});
    // The general switch prints index 0 even for P3, which is in no list, while the protocol
    // follows its own partner list.
    EXPECT_TRUE(prints(0, "P3") && prints(kProtocol4913, "P1"));
    EXPECT_FALSE(prints(kProtocol4913, "P3"));
}

TEST_F(VdaTypesTest, IdentitiesKeepTheirNumbersWhenTheyMove) {
    // Section Info2 is missing, so reading stops there: Info3 is not reached and the count is 2.
    PutFile("$PREF$\\VDA.prf", "[Info]\r\nIDNum=4\r\n[Info1]\r\nName1=Two\r\nIDNum=7\r\n[Info3]\r\nName1=Lost\r\n");
    ASSERT_EQ(VDAPrf().GetAdrCount(), 2);
    EXPECT_EQ(VDAPrf().GetAdr(1).id, "Identity1");
    // Entry "Two" moves from place 1 to 0. Its id follows the place and becomes Default, while
    // idNum 7 stays with it. One identity has to remain, so the next delete throws.
    VDAPrf().DeleteAdr(0);
    EXPECT_ANY_THROW(VDAPrf().DeleteAdr(0));
    Restart();
    ASSERT_EQ(VDAPrf().GetAdrCount(), 1);
    EXPECT_EQ(VDAPrf().GetAdr(0), (TVDAPrefs_Adress{.name1 = "Two", .id = "Default", .idNum = 7}));
    // New numbers continue behind the highest in use: 7 + 1 = 8.
    EXPECT_EQ(VDAPrf().GetAdr(VDAPrf().AddAdr()).idNum, 8);
}

TEST_F(VdaTypesTest, PrintRulesAreStoredMatchedAndApplied) {
    TPrintRules saved("4905");
    // Rules are tried in order: the unknown node 999-1 is logged and passed over, W02 does not
    // match, W01 does, and the fourth is no longer needed.
    saved.rules = {{"999-1", "100%", {}},
                   {"512-3", "W02", {}},
                   {"512-3", "W01", {"Hall 2", 256, 260, TPrinterOrientation::poLandscape}},
                   {"511-3", "KD4711", {}}};
    saved.rules[2].SetIdentity(VDAPrf().AddAdr());
    saved.Save();
    TPrintRules rules("4905");
    rules.Load();
    EXPECT_EQ(rules.rules, saved.rules);

    MemoryStream stream(VdaFile(CallOffRecords()));
    const TPrintRule& rule = rules.MatchingRule(*TypeOf(stream), stream);
    EXPECT_EQ(rule.GetIdentity(), 1);
    rule.SetPrinterSettings();
    EXPECT_EQ(TextPrinter().Current(), saved.rules[2].printer);
    EXPECT_TRUE(Log().Contains("Node \"999-1\" not found"));

    // The third value is the printer name. A printer that does not exist throws, unless
    // PrinterFallback is set; then Office is chosen.
    const TPrintRule unknown = TPrintRule::FromString("a,b,Gone,9,0,0");
    EXPECT_THROW(unknown.SetPrinterSettings(), EPrintRulesException);
    Settings().SetSetting("EDI|VDA|PrinterFallback", true);
    unknown.SetPrinterSettings();
    EXPECT_EQ(TextPrinter().Current().printerName, "Office");
}

} // namespace
} // namespace qx5::test
