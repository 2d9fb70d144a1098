#include "edi/support/envelope_samples.h"

#include "edi/support/edifact_samples.h"
#include "edi/support/vda_samples.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5::test {
namespace {

constexpr char kDelforType[] = "DELFOR|96A|";
constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kBomHint[] =
    "The data begins with a UTF-8 byte order mark, which is skipped; copies of the data keep it.";

/// A DELFOR whose UNT counts `count` segments, with CR LF or nothing between segments; it holds 15.
std::string Delfor(std::string_view reference, int count, std::string_view separator = "") {
    std::string message = DelforMessage(reference);
    message.replace(message.find("UNT+15+"), 7, Format("UNT+%d+", count));
    if (separator.empty())
        return message;
    std::string spaced;
    for (const char c : message) {
        spaced += c;
        if (c == '\'' && (spaced.size() < 2 || spaced[spaced.size() - 2] != '?'))
            spaced += separator;
    }
    return spaced;
}

/// A sound DELFOR of 99,773 segments, each of its 166 lines with 200 quantities, whose UNT counts `count`.
std::string LargeDelfor(int count) {
    std::string message = "UNH+1+DELFOR:D:96A:UN'BGM+241+PLAN-L+5'DTM+137:20261229:102'UNS+D'NAD+CN+PLANT1::92'";
    for (int line = 1; line <= 166; ++line) {
        message += Format("LIN+%d++PART-%d:IN'", line, line);
        for (int quantity = 1; quantity <= 200; ++quantity)
            message += Format("QTY+113:%d:PCE'SCC+1'DTM+2:20270101:102'", quantity);
    }
    return message + Format("UNS+S'UNT+%d+1'", count);
}

/// An interchange with this control reference, which tells the archive's entries apart.
std::string Envelope(std::string_view syntax, std::string_view messages, int count, std::string_view reference) {
    return Format("UNB+%s+SENDER:14+RECEIVER+261229:0400+%s'%sUNZ+%d+%s'", syntax, reference, messages, count,
                  reference);
}

/// The interchange with another control number, which tells the archive's entries apart.
std::string Renumbered(const std::string& data, int control) {
    return ReplaceAll(data, "000000042", Format("%09d", control));
}

/// An X12 interchange of its own with this control number around these groups.
std::string X12Interchange(int control, const std::string& groups, int count) {
    const std::string isa = ReplaceAll(StandardIsa(), "000000042", Format("%09d", control));
    return isa + "~\r\n" + groups + Format("IEA*%d*%09d~\r\n", count, control);
}

/// A group of one 997 that acknowledges group `acknowledged` of purchase orders (X12.6, 997).
std::string Acknowledgment(int group, int acknowledged) {
    return Format("GS*FA*SENDER*RECEIVER*20261229*195335*%d*X*004010~\r\nST*997*0001~\r\nAK1*PO*%d~\r\n"
                  "AK9*A*1*1*1~\r\nSE*4*0001~\r\nGE*1*%d~\r\n",
                  group, acknowledged, group);
}

std::string InvoiceGroup(int group) {
    return Format("GS*IN*SENDER*RECEIVER*20261229*195335*%d*X*004010~\r\nST*810*0001~\r\nBIG*20261229*INV-%d~\r\n"
                  "TDS*1500~\r\nSE*4*0001~\r\nGE*1*%d~\r\n",
                  group, group, group);
}

std::string OrderGroup(int group) {
    return Format("GS*PO*SENDER*RECEIVER*20261229*195335*%d*X*004010~\r\nST*850*0001~\r\nBEG*00*SA*PO-%d**20261229~"
                  "\r\nPO1*1*10*EA*1.5**BP*A~\r\nSE*4*0001~\r\nGE*1*%d~\r\n",
                  group, group, group);
}

} // namespace

std::string StandardIsa() {
    return "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *261229*1953*U*00401*000000042*0*P*>";
}

std::string X12Orders(const std::string& isa, int groups, int sets) {
    std::string data = isa + "~\r\n";
    for (int group = 1; group <= groups; ++group) {
        data += Format("GS*PO*SENDER*RECEIVER*20261229*195335*%d*X*004010~\r\n", group);
        for (int set = 1; set <= sets; ++set)
            data += Format("ST*850*%04d~\r\nBEG*00*SA*PO-%d-%d**20261229~\r\nPO1*1*10*EA*1.5**BP*A~\r\nSE*4*%04d~\r\n",
                           set, group, set, set);
        data += Format("GE*%d*%d~\r\n", sets, group);
    }
    return data + Format("IEA*%d*000000042~\r\n", groups);
}

std::string LargeX12Order(std::size_t megabytes) {
    constexpr char kLine[] =
        "PO1*%d*120*EA*1.25**BP*PART-%06d*VP*V-%06d~\r\nPID*F****Hexagon bolt M8x40, zinc plated~\r\n"
        "SCH*120*EA***002*20270115~\r\nN1*ST*Plant 1*92*PLANT1~\r\n";
    const std::size_t size = megabytes * 1000 * 1000;
    std::string data;
    data.reserve(size + 4096);
    data += "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       *261229*1953*U*00401*000000042*0*P*>~"
            "\r\nGS*PO*SENDER*RECEIVER*20261229*1953*1*X*004010~\r\nST*850*0001~\r\nBEG*00*SA*PO-1**20261229~\r\n";
    int lines = 0;
    while (data.size() < size)
        data += Format(kLine, ++lines, lines, lines);
    data += Format("CTT*%d~\r\nSE*%d*0001~\r\nGE*1*1~\r\nIEA*1*000000042~\r\n", lines, 4 * lines + 4);
    return data;
}

std::vector<EnvelopeSample> EnvelopeSamples() {
    const std::string m1 = Delfor("1", 15);
    const std::string m2 = Delfor("2", 15);
    const std::string unpaddedIsa = "ISA*00**00**ZZ*SENDER*ZZ*RECEIVER*261229*1953*U*00401*000000042*0*P*>";
    // A sender ID one character wider than ISA06 allows makes the ISA 107 bytes long.
    std::string wideIsa = StandardIsa();
    wideIsa.replace(wideIsa.find("SENDER         "), 15, "SENDER          ");
    std::string noIsa16 = X12Orders(StandardIsa());
    noIsa16.replace(noIsa16.find("*P*>~"), 5, "*P*~");
    std::string otherIea = X12Orders(StandardIsa());
    otherIea.replace(otherIea.find("IEA*1*000000042"), 15, "IEA*1*000000043");
    std::string otherUnt = DelforMessage("1");
    otherUnt.replace(otherUnt.rfind("+1'"), 3, "+9'");
    std::string shortSe = X12Orders(StandardIsa(), 1, 2);
    shortSe.replace(shortSe.rfind("SE*4*0002"), 9, "SE*3*0002");
    // A second BGM where the UNS that ends the heading is due, in the second message, on the 20th line of the file.
    std::string secondBgm = Delfor("2", 15, "\r\n");
    secondBgm.replace(secondBgm.find("UNS+D'"), 6, "BGM+241+PLAN-2+5'");
    std::string strayText = DelforMessage("1");
    strayText.replace(strayText.find("NAD+CN"), 0, "xx");
    const std::string unterminatedIea =
        Renumbered(X12Orders(StandardIsa()), 6).substr(0, X12Orders(StandardIsa()).size() - 3);
    const std::string unterminatedUnz =
        Envelope("UNOC:3", m1, 1, "R14").substr(0, Envelope("UNOC:3", m1, 1, "R14").size() - 1);
    std::string surplus = Renumbered(X12Orders(StandardIsa()), 7);
    surplus.replace(surplus.find("PO1*"), 0, "N1*ST*Plant*92*7*40*Dock 5~\r\n");
    surplus = ReplaceAll(surplus, "SE*4*0001", "SE*5*0001");
    std::string outOfOrder = Renumbered(X12Orders(StandardIsa()), 8);
    const std::string beg = "BEG*00*SA*PO-1-1**20261229~\r\n";
    outOfOrder.erase(outOfOrder.find(beg), beg.size());
    outOfOrder.replace(outOfOrder.find("SE*4"), 0, beg);
    std::string strayX12 = Renumbered(X12Orders(StandardIsa()), 9);
    strayX12.replace(strayX12.find("PO1*"), 0, "see below\r\n");
    const std::string acknowledgments = X12Interchange(101, Acknowledgment(1, 1), 1) +
                                        X12Interchange(102, Acknowledgment(1, 2), 1) +
                                        X12Interchange(103, Acknowledgment(1, 3), 1);
    std::vector<std::string> shortRecord = CallOffRecords();
    shortRecord[1].pop_back();
    // Without line breaks, as most partners send VDA: a short first record, a fourth cut by five bytes, a last one
    // without its trailing blanks, one two bytes long, and two short ones in a row, whose ends cannot be told.
    std::vector<std::string> shortFirst = CallOffRecords();
    shortFirst[0].pop_back();
    std::vector<std::string> shortFourth = DeliveryNoteRecords();
    shortFourth[3].resize(123);
    std::vector<std::string> shortLast = CallOffRecords();
    shortLast.back() = std::string(TrimRight(shortLast.back()));
    std::vector<std::string> longSecond = DeliveryNoteRecords();
    longSecond[1] += "  ";
    // A transmission of its own: the archive keeps one entry per transmission number, date, customer and type, and
    // a second arrival of the same transmission replaces the first.
    std::vector<std::string> oneLineCallOff = CallOffRecords();
    oneLineCallOff[0].replace(28, 5, "00043");
    std::vector<std::string> oneLineNote = DeliveryNoteRecords();
    oneLineNote[0].replace(28, 5, "00009");
    // Letters where a number is due: a shipment reference of VDA 4913, without line breaks.
    std::vector<std::string> letters = DeliveryNoteRecords();
    letters[0].replace(28, 5, "00010");
    letters[1].replace(5, 8, "SHP00008");
    std::vector<std::string> twoShort = CallOffRecords();
    twoShort[1].resize(120);
    twoShort[2].resize(100);
    return {
        // Sound ones pass silently.
        {"unoa-level1.edi", Envelope("UNOA:1", m1, 1, "R1"), "", false, kDelforType},
        {"unob-level2-una.edi", "UNA:+.? '" + Envelope("UNOB:2", m1 + m2, 2, "R2"), "", false, kDelforType},
        {"unoc-level3-crlf.edi",
         "UNA:+.? '\r\n" + Envelope("UNOC:3", Delfor("1", 15, "\r\n") + Delfor("2", 15, "\r\n"), 2, "R3"), "", false,
         kDelforType},
        {"unoc-level4-group.edi", "UNA:+.?*'" + Envelope("UNOC:4", FunctionalGroup(m1 + m2, 2), 1, "R4"), "", false,
         kDelforType},
        {"x12-groups.x12", Renumbered(X12Orders(StandardIsa(), 3, 2), 1), "", false, "PO", "000000001"},
        {"x12-unpadded.x12", Renumbered(X12Orders(unpaddedIsa), 2), "", false, "PO", "000000002"},
        {"x12-isa107.x12", Renumbered(X12Orders(wideIsa), 5), "", false, "PO", "000000005"},
        // Each damaged one is reported once, where it is.
        {"unt-count.edi", Envelope("UNOC:3", Delfor("1", 14), 1, "R5"),
         "Segment \"UNT\" counts 14, but the message holds 15. (row 1, col 286, segment 16)", false, kDelforType},
        {"unt-count-large.edi", Envelope("UNOC:3", LargeDelfor(16), 1, "R6"),
         "Segment \"UNT\" counts 16, but the message holds 99773.", false, kDelforType},
        {"unt-reference.edi", Envelope("UNOC:3", otherUnt, 1, "R7"),
         "Segment \"UNT\" names the reference \"9\", but the message began with \"1\" (row 1, col 46, segment 2). (row 1, col 286, segment 16)",
         false, kDelforType},
        {"unz-count.edi", Envelope("UNOC:3", m1 + m2, 3, "R8"),
         "Segment \"UNZ\" counts 3, but the interchange holds 2.", false, kDelforType},
        {"unz-missing.edi", "UNB+UNOC:3+SENDER:14+RECEIVER+261229:0400+REF1'" + m1,
         "The segment \"UNZ\" that closes \"REF1\" (row 1, col 1, segment 1) is missing.", false, kDelforType},
        {"syntax-unknown.edi", Envelope("XXXA:3", m1, 1, "R9"),
         "Unknown syntax identifier \"XXXA\" version \"3\" in segment \"UNB\". (row 1, col 1, segment 1)", false,
         kDelforType},
        {"une-count.edi", Envelope("UNOC:4", FunctionalGroup(m1 + m2, 1), 1, "R10"),
         "Segment \"UNE\" counts 1, but the group holds 2.", false, kDelforType},
        {"iea-control.x12", otherIea,
         "Segment \"IEA\" names the reference \"000000043\", but the interchange began with \"000000042\" (row 1, "
         "col 1, segment 1). (row 8, col 1, segment 8)",
         false, "PO"},
        {"se-count.x12", Renumbered(shortSe, 3),
         "Segment \"SE\" counts 3, but the transaction set holds 4. (row 10, col 1, segment 10)", false, "PO"},
        // A broken structure is reported once, at its place in the received file, not in the message's copy.
        {"structure-second-bgm.edi", Envelope("UNOC:3", Delfor("1", 15, "\r\n") + secondBgm, 2, "R11"),
         "Segment \"UNS\" is mandatory, but could not be found! Expected: \"UNS\", found: \"BGM\" (row 20, col 1, segment 23)",
         false, kDelforType, "", true},
        {"structure-stray-text.edi", Envelope("UNOC:3", strayText, 1, "R12"),
         "found: \"xxN\" (row 1, col 168, segment 9)", false, kDelforType, "", true},
        {"isa16-missing.x12", Renumbered(noIsa16, 4),
         "ISA16 (row 1, col 105, segment 1) cannot be told from the segment terminator", true, ""},
        // The end of the file ends the last segment, and its trailer is compared.
        {"iea-unterminated.x12", unterminatedIea,
         "Unexpected EOF! Missing segment separator. (row 8, col 1, segment 8)", false, "PO", "000000006"},
        {"unz-unterminated.edi", unterminatedUnz,
         "Unexpected EOF! Missing segment separator. (row 1, col 296, segment 17)", false, kDelforType},
        // Nothing that arrived is dropped in silence.
        {"x12-surplus.x12", surplus,
         "Segment \"N1\" holds 6 elements, but its definition only 4; the XML export names N105 \"40\", N106 \"Dock "
         "5\" by position. (row 5, col 1, segment 5)",
         false, "PO", "000000007", false, "261229", "SENDER", 1, true, true, true, true},
        {"x12-out-of-order.x12", outOfOrder,
         "Missing mandatory segment \"BEG\". Found segment \"PO1\" (row 4, col 1, segment 4)", false, "PO", "000000008",
         true},
        {"x12-stray-text.x12", strayX12, "(row 5, col 1, segment 5)", false, "PO", "000000009", true},
        // A composite element stays one value, separators and all, as the X12 segments name no parts of it.
        {.name = "x12-composite.x12",
         .data = X12Interchange(11,
                                "GS*PS*SENDER*RECEIVER*20261229*195335*1*X*004010~\r\nST*830*0001~\r\n"
                                "BFR*05**R1*DL*A*20261229**20261229~\r\nLIN**BP*A-100~\r\nUIT*PC>>>LB>>3.25~\r\n"
                                "SE*5*0001~\r\nGE*1*1~\r\n",
                                1),
         .type = "PS",
         .id1 = "000000011"},
        // Every interchange is a unit of its own, and every group reaches the rules of its type.
        {"x12-three-997.x12", acknowledgments, "", false, "FA", "000000101", false, "261229", "SENDER", 3},
        {"x12-invoice-and-order.x12", X12Interchange(50, InvoiceGroup(1) + OrderGroup(2), 2), "", false, "IN",
         "000000050", false, "261229", "SENDER", 2},
        // VDA record files.
        {"vda-4905.vda", VdaFile(CallOffRecords(), "\r\n"), "", false, "4905", "", false, "230301", "KD4711"},
        {"vda-4913.vda", VdaFile(DeliveryNoteRecords(), "\r\n"), "", false, "4913", "", false, "230302", "KD4711"},
        {"vda-short-record.vda", VdaFile(shortRecord, "\r\n"),
         "Record 2 of type \"512\" is 127 bytes long, but a VDA record has 128. (row 2, col 1, record 2)", true, "", "",
         false, "", "", 1, false},
        {"vda-4905-one-line.vda", VdaFile(oneLineCallOff), "", false, "4905", "", false, "230301", "KD4711"},
        {"vda-4913-one-line.vda", VdaFile(oneLineNote), "", false, "4913", "", false, "230302", "KD4711"},
        {"vda-4905-first-short.vda", VdaFile(shortFirst),
         "Record 1 of type \"511\" is 127 bytes long, but a VDA record has 128. (row 1, col 1, record 1)", true, "", "",
         false, "", "", 1, false},
        {"vda-4913-fourth-short.vda", VdaFile(shortFourth),
         "Record 4 of type \"714\" is 123 bytes long, but a VDA record has 128. (row 1, col 385, record 4)", true, "",
         "", false, "", "", 1, false},
        {"vda-4905-last-short.vda", VdaFile(shortLast),
         "Record 9 of type \"519\" is 61 bytes long, but a VDA record has 128. (row 1, col 1025, record 9)", true, "",
         "", false, "", "", 1, false},
        {"vda-4913-second-long.vda", VdaFile(longSecond),
         "Record 2 of type \"712\" is 130 bytes long, but a VDA record has 128. (row 1, col 129, record 2)", true, "",
         "", false, "", "", 1, false},
        {"vda-4905-two-short.vda", VdaFile(twoShort),
         "Record 2 of type \"512\" is not followed by a record 128 bytes on, and in data without line breaks no other "
         "length lets the records after it line up: its end cannot be told. (row 1, col 129, record 2)",
         true, "", "", false, "", "", 1, false},
        {.name = "vda-4913-letters.vda",
         .data = VdaFile(letters),
         .finding = "712-3 \"Shipment reference number\" of a record of type 712 holds \"SHP00008\", which is not a "
                    "number. (row 1, col 134, record 2)",
         .type = "4913",
         .isError = true,
         .date = "230302",
         .custNo = "KD4711",
         .inStructure = true},
        // A byte order mark in front is skipped, named in a hint, and kept in every copy.
        {.name = "bom-una.edi",
         .data = std::string(kBom) + "UNA:+.? '" + Envelope("UNOC:3", m1, 1, "R15"),
         .finding = kBomHint,
         .type = kDelforType,
         .isHint = true},
        {.name = "bom-unb.edi",
         .data = std::string(kBom) + Envelope("UNOC:3", Delfor("1", 15, "\r\n"), 1, "R16"),
         .finding = kBomHint,
         .type = kDelforType,
         .isHint = true},
        {.name = "bom-isa.x12",
         .data = std::string(kBom) + Renumbered(X12Orders(StandardIsa()), 10),
         .finding = kBomHint,
         .type = "PO",
         .id1 = "000000010",
         .isHint = true},
        // A value longer than its field is cut, and named where it stands.
        {.name = "value-cut.edi",
         .data = Envelope("UNOC:3", ReplaceAll(m1, "PLAN-1+5'", "PLAN-1+700101'"), 1, "R17"),
         .finding =
             "Length of value \"700101\" exceeds maximum field length of field \"Message function, coded\". Value "
             "truncated to \"700\". (row 1, col 84, segment 3)",
         .type = kDelforType,
         .inStructure = true},
        // A value that the definition has no element for is named, as the XML export cannot keep it.
        {.name = "surplus-value.edi",
         .data =
             Envelope("UNOC:3", ReplaceAll(m1, "DTM+137:20240315:102'", "DTM+137:20240315:102+SURPLUS:7'"), 1, "R18"),
         .finding = "Data following the last element of segment \"DTM\" will not be processed: \"SURPLUS:7\". (row 1, "
                    "col 107, segment 4)",
         .type = kDelforType,
         .inStructure = true},
        {"empty.edi", "", "File \"empty.edi\" is empty.", true, "", "", false, "", "", 1, false, false},
    };
}

} // namespace qx5::test
