/*
 * Sends a VDA call-off from one engine instance to another and follows it all the way: converted
 * to DELFOR on import, transferred, archived, exported as a CSV table, and acknowledged to the
 * sender. Prepare builds each side's settings in a separate data root and copies them into the
 * instance's root, which has to happen before that instance starts. TravelBetweenTwoInstances sets
 * up both sides as each other's partner, starts them, drops the file and polls for the results.
 * The two tests differ only in whether the partners compress.
 */
#include "automation/rule_file.h"
#include "common/settings/own_station_info.h"
#include "e2e/support/instance.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/vda_samples.h"
#include "foundation/text.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/encoding.h"
#include "platform/files.h"

#include "support/shell.h"
#include "support/wait.h"
#include <ranges>

namespace qx5::test {
namespace {

// A call-off becomes a delivery schedule on the supplier's side, and that a table on the customer's.
constexpr char kMappings[] = R"(
converter TO_DELFOR.cnv base=DELFOR_D96A.msg source=VDA4905_4A.msg
  rule UNB|S001|0001 nsConstant UNOA
  rule UNB|S001|0002 nsConstant 3
  rule UNB|S002|0004 nsConstant QXA
  rule UNB|S003|0010 nsConstant QXB
  rule UNB|S004|0017 nsAutoFillTime ""
  rule UNB|S004|0019 nsAutoFillTime ""
  rule UNB|0020 nsAutoFillIncr ""
  rule UNB|UNH|0062 nsConstant 1
  rule UNB|UNH|S009|0065 nsConstant DELFOR
  rule UNB|UNH|S009|0052 nsConstant D
  rule UNB|UNH|S009|0054 nsConstant 96A
  rule UNB|UNH|S009|0051 nsConstant UN
  rule UNB|UNH|BGM|C002|1001 nsConstant 241
  rule UNB|UNH|BGM|1004 nsExtern "" "" VDA4905_4A.msg 511-6
  rule UNB|UNH|DTM|C507|2005 nsConstant 137
  rule UNB|UNH|DTM|C507|2380 nsExtern Day "" VDA4905_4A.msg 511-7
  rule UNB|UNH|UNS|0081 nsConstant D
  rule "UNB|UNH|Segment group 4|NAD|3035" nsConstant DP
  rule "UNB|UNH|Segment group 4|Segment group 8|LIN|1082" nsAutoFillIncrLocal
  rule "UNB|UNH|Segment group 4|Segment group 8|LIN|C212|7140" nsExtern Article "" VDA4905_4A.msg 512-8
  rule "UNB|UNH|Segment group 4|Segment group 8|Segment group 12|QTY|C186|6063" nsConstant 113
  rule "UNB|UNH|Segment group 4|Segment group 8|Segment group 12|QTY|C186|6060" nsExtern Quantity HasCallOff VDA4905_4A.msg 513-8
  rule "UNB|UNH|Segment group 4|Segment group 8|Segment group 12|DTM|C507|2005" nsConstant 2
  rule "UNB|UNH|Segment group 4|Segment group 8|Segment group 12|DTM|C507|2380" nsExtern DueDate HasCallOff VDA4905_4A.msg 513-8
  | var Slot: Integer;
  | function Field(Position: Integer): String; begin Result := FieldAsString(Source, '513-' + IntToStr(Position)) end;
  | function Day(D, S: String; Input: Variant): Variant; begin Result := DateTimeToStrFmt('YYYYMMDD', Input) end;
  | function Article(D, S: String; Input: Variant): Variant; begin Slot := 8; Result := Trim(Input) end;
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
  |   FR 4 Row "D:;" E:$NEWLINE$ ( FLD 5 No T:I; FLD 6 Qty T:I; FLD 7 Due T:D"DD.MM.YYYY"; )
  | )

converter TO_CSV.cnv base=CSV.msg source=DELFOR_D96A.msg
  rule Document nsExtern "" "" DELFOR_D96A.msg UNB|UNH|BGM|1004
  rule Rows nsAutoFillCounter NodeData Row
  rule No nsAutoFillIncrLocal
  rule Qty nsExtern "" "" DELFOR_D96A.msg "UNB|UNH|Segment group 4|Segment group 8|Segment group 12|QTY|C186|6060"
  rule Due nsExtern Day "" DELFOR_D96A.msg "UNB|UNH|Segment group 4|Segment group 8|Segment group 12|DTM|C507|2380"
  | function Day(D, S: String; Input: Variant): Variant;
  | var Failed: Boolean;
  | begin Result := StrToDateTimeFmt('YYYYMMDD', FieldAsRawString(Source, S), Failed) end;
  | begin end.
)";

TAutoRule Rule(TAutoRuleType type, AutoRuleSettings settings) {
    settings.SetRuleType(type);
    settings.active = true;
    return TAutoRule(std::move(settings));
}

/// Gives `qx5` the own Odette ID "O0013<own>", the mappings, and one partner `partner` at `address` whose received
/// files go to EDI processing. `rule` is given the partner's key code and is the only automation rule.
TestPartner Prepare(const Instance& qx5, const std::string& own, const std::string& partner, const std::string& address,
                    bool compressed, TAutoRuleType type, AutoRuleSettings rule) {
    // These services have a data root of their own. Everything is set up there and copied to the
    // instance at the end, so the instance must not be running yet.
    EdiServices data;
    RegisterPartners(data.GetServices());
    // TO_DELFOR walks the date and quantity pairs of a 513 record with Slot: dates are in fields
    // 8, 10, 12, 14 and 16, each quantity in the field after its date. Article sets Slot back to
    // 8. HasCallOff moves on to the next date that begins with 23 and gives False once Slot is
    // past 16. Quantity reads Slot + 1; DueDate then reads Slot, adds 2 and asks for another
    // round, so the quantity must be filled before the date, or it would come from the next pair.
    data.Define(kMappings);
    TOwnStationInfo::ChangeOwnOdetteID("0013", ToAnsi(own), "");
    // The key code is known only once the partner has been added, so the rule is completed
    // afterwards: an import rule sends to the partner and gets it as target, an export rule takes
    // from the partner and gets it as source.
    const TestPartner added = AddOFTPPartner(partner, [&](TOFTPPartnerEdit& record) {
        record.SetAddress(address);
        record.SetEDISettings({.ediActive = true, .fileMask = "*"});
        record.SetOutGZip(compressed);
        record.SetInGZip(compressed);
    });
    (type == TAutoRuleType::arEDIImport ? rule.targetKeyCode : rule.sourceKeyCode) = added.keyCode;
    TAutoRules rules;
    rules.AddRule(Rule(type, std::move(rule)));
    WriteRuleFile(DirMan().Decode("$PREF$\\autorules.xml"), rules);
    data.Restart();
    std::filesystem::create_directories(qx5.Root());
    // The command runs in data.Root(), and "cp -a ." copies what is in that folder, hidden files
    // included, rather than the folder itself; the target therefore has to exist already.
    ShellOutput("cp -a . " + ShellQuote(qx5.Root().native()), data.Root());
    // The partner's folders were made under data.Root(), but the engine works on the copy. Each
    // path is taken relative to the old root and put under the instance's, so callers look where
    // the engine reads and writes.
    return {added.keyCode, qx5.Root() / std::filesystem::relative(added.inDir, data.Root()),
            qx5.Root() / std::filesystem::relative(added.outDir, data.Root())};
}

/// What dbfread, which shares no code with us, finds in an archive: "SENDER TYP ID2 SNDSTATE XRPSTATE EXPSTATE".
std::string ArchiveRecords(const Path& root) {
    const std::string script = "import dbfread,sys\n"
                               "class P(dbfread.FieldParser):\n"
                               " def parseT(self, field, data): return data.decode().strip()\n"
                               "for r in dbfread.DBF(sys.argv[1], encoding='cp1252', parserclass=P):\n"
                               " print(r['SENDER'], r['TYP'], r['ID2'], r['SNDSTATE'], r['XRPSTATE'], r['EXPSTATE'])\n";
    // The lines come back as one text, so a caller that compares it whole also notices a surplus
    // record.
    return ShellOutput("/usr/bin/python3 -c " + ShellQuote(script) + " " +
                       ShellQuote((root / "DB/MessageLog.dbf").native()));
}

/// An ERP's call-off goes out as a delivery schedule, the partner archives it and hands its ERP a table, and the
/// receipt that comes back marks the sender's outbox entry. A compressed file is archived once it is unpacked.
void TravelBetweenTwoInstances(bool compressed) {
    // Both instances exist before either is prepared, because each side's partner record needs the
    // address of the other.
    Instance supplier;
    Instance customer;
    const TestPartner toCustomer =
        Prepare(supplier, "QXA", "QXB", customer.Address(), compressed, TAutoRuleType::arEDIImport,
                {.alias = "FromErp",
                 .sourceDir = "$DATA$\\Import",
                 .sourceMask = "*.vda",
                 .convRule = "TO_DELFOR.cnv",
                 .procOptions = {TProcessingOption::poOverrideDefaultEDI, TProcessingOption::poSendEDI}});
    const TestPartner fromSupplier =
        Prepare(customer, "QXB", "QXA", supplier.Address(), compressed, TAutoRuleType::arEDIExport,
                {.alias = "ToErp",
                 .sourceMsgType = "DELFOR",
                 .convRule = "TO_CSV.cnv",
                 .targetFilename = "$DATA$\\Export\\*.csv"});
    ASSERT_TRUE(customer.Start()) << customer.Output();
    ASSERT_TRUE(supplier.Start()) << supplier.Output();

    Spit(supplier.Root() / "Import/calloff.vda", VdaFile(CallOffRecords()));
    // The file arrives under its name in capitals, and the star in the export rule takes all of
    // it: calloff.vda becomes CALLOFF.VDA and then CALLOFF.VDA.csv.
    const Path exported = customer.Root() / "Export/CALLOFF.VDA.csv";
    ASSERT_TRUE(WaitUntil([&] { return FileExists(exported); }, std::chrono::seconds(120)))
        << supplier.Output() << customer.Output() << Slurp(supplier.Root() / "Log/QX-Protocol.txt")
        << Slurp(customer.Root() / "Log/QX-Protocol.txt");
    // The head has the document number, field 511-6 of the call-off, and the count of the rows
    // below it: 42 and 4. A row has a running number, the quantity and the date, which is 230306
    // in the call-off, 20230306 in the DELFOR and 06.03.2023 in the table.
    EXPECT_EQ(Slurp(exported), "42;4\r\n"
                               "1;100;06.03.2023\r\n"
                               "2;200;20.03.2023\r\n"
                               "3;300;03.04.2023\r\n"
                               "4;999;06.03.2023\r\n");
    EXPECT_TRUE(FileExists(supplier.Root() / "Import/EDIImport_Success/calloff.vda"));
    // The file keeps the call-off's name although its content is EDIFACT by now. Finding UNH as
    // plain text also shows, in the compressed run, that the file was unpacked.
    const std::string sent = Slurp(fromSupplier.inDir / "CALLOFF.VDA");
    EXPECT_NE(sent.find("UNH+1+DELFOR:D:96A:UN'"), std::string::npos) << sent;

    // After the type come ID2, which is the constant 1 that the mapping puts into UNH, then
    // SNDSTATE 2, XRPSTATE 1 and EXPSTATE 0. The receipt travels back after the export, so this
    // state is polled for too.
    const std::string outbox = toCustomer.keyCode + " DELFOR|96A| 1 2 1 0\n";
    EXPECT_TRUE(WaitUntil([&] { return ArchiveRecords(supplier.Root()) == outbox; }, std::chrono::seconds(120)))
        << ArchiveRecords(supplier.Root()) << Slurp(supplier.Root() / "Log/QX-Protocol.txt");
    // The entry is marked exported once the file is in place, so the mark may follow the file.
    const std::string inbox = fromSupplier.keyCode + " DELFOR|96A| 1 0 0 1\n";
    EXPECT_TRUE(WaitUntil([&] { return ArchiveRecords(customer.Root()) == inbox; }, std::chrono::seconds(60)))
        << ArchiveRecords(customer.Root());
    EXPECT_EQ(supplier.Stop(), 0) << supplier.OutputAndCrashReport();
    EXPECT_EQ(customer.Stop(), 0) << customer.OutputAndCrashReport();
    // Each received file is evaluated once.
    const std::string protocol = Slurp(customer.Root() / "Log/QX-Protocol.txt");
    EXPECT_EQ(std::ranges::distance(SplitStrings(protocol, '\n') | std::views::filter([](const std::string& line) {
                                        return line.find("Automatic EDI processing (incoming)") != std::string::npos;
                                    })),
              1)
        << protocol;
}

// The shared function returns void, as the ASSERT macros require. A failed one leaves only that
// function, so nothing that relies on its success should follow the call.
TEST(EdiRoad, ACallOffTravelsAsADeliveryScheduleBetweenTwoInstances) {
    TravelBetweenTwoInstances(false);
}

TEST(EdiRoad, ACompressedCallOffTravelsAsWell) {
    TravelBetweenTwoInstances(true);
}

} // namespace
} // namespace qx5::test
