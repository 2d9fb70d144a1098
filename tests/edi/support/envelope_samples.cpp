#include "edi/support/envelope_samples.h"

#include "edi/support/edifact_samples.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5::test {
namespace {

constexpr char kDelforType[] = "DELFOR|96A|";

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
         "Unknown syntax identifier \"XXXA\" version \"3\" in segment \"UNB\". (row 1, col 1, segment 1)", false, kDelforType},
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
        {"structure-stray-text.edi", Envelope("UNOC:3", strayText, 1, "R12"), "found: \"xxN\" (row 1, col 168, segment 9)", false,
         kDelforType, "", true},
        {"isa16-missing.x12", Renumbered(noIsa16, 4), "ISA16 (row 1, col 105, segment 1) cannot be told from the segment terminator",
         true, ""},
    };
}

} // namespace qx5::test
