#include "edi/support/envelope_samples.h"

#include "edi/support/edifact_samples.h"
#include "platform/format.h"

namespace qx5::test {
namespace {

constexpr char kDelforType[] = "DELFOR|96A|";

/// A DELFOR whose UNT counts `count` segments; the message holds 15, or more with `extraLines`.
std::string Delfor(std::string_view reference, int count, int extraLines = 0, std::string_view separator = "") {
    std::string message = DelforMessage(reference);
    std::string lines;
    for (int i = 0; i < extraLines; ++i)
        lines += Format("FTX+AAI+++line %d'", i);
    message.insert(message.find("UNS+S'"), lines);
    message.replace(message.find("UNT+15+"), 7, Format("UNT+%d+", count));
    if (!separator.empty()) {
        std::string spaced;
        for (const char c : message) {
            spaced += c;
            if (c == '\'' && (spaced.size() < 2 || spaced[spaced.size() - 2] != '?'))
                spaced += separator;
        }
        return spaced;
    }
    return message;
}

std::string Envelope(std::string_view syntax, std::string_view messages, int count, std::string_view reference = "REF1",
                     std::string_view closingReference = "REF1") {
    return Format("UNB+%s+SENDER:14+RECEIVER+261229:0400+%s'%sUNZ+%d+%s'", syntax, reference, messages, count,
                  closingReference);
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
            data += Format("ST*850*%04d~\r\nBEG*00*SA*PO-%d-%d**20261229~\r\nSE*3*%04d~\r\n", set, group, set, set);
        data += Format("GE*%d*%d~\r\n", sets, group);
    }
    return data + Format("IEA*%d*000000042~\r\n", groups);
}

std::vector<EnvelopeSample> EnvelopeSamples() {
    const std::string m1 = Delfor("1", 15);
    const std::string m2 = Delfor("2", 15);
    const std::string unpaddedIsa = "ISA*00**00**ZZ*SENDER*ZZ*RECEIVER*261229*1953*U*00401*000000042*0*P*>";
    std::string noIsa16 = X12Orders(StandardIsa());
    noIsa16.replace(noIsa16.find("*P*>~"), 5, "*P*~");
    std::string otherIea = X12Orders(StandardIsa());
    otherIea.replace(otherIea.find("IEA*1*000000042"), 15, "IEA*1*000000043");
    std::string otherUnt = DelforMessage("1");
    otherUnt.replace(otherUnt.rfind("+1'"), 3, "+9'");
    std::string shortSe = X12Orders(StandardIsa(), 1, 2);
    shortSe.replace(shortSe.rfind("SE*3*0002"), 9, "SE*2*0002");
    return {
        // Sound ones pass silently.
        {"unoa-level1.edi", Envelope("UNOA:1", m1, 1), "", false, kDelforType},
        {"unob-level2-una.edi", "UNA:+.? '" + Envelope("UNOB:2", m1 + m2, 2), "", false, kDelforType},
        {"unoc-level3-crlf.edi",
         "UNA:+.? '\r\n" + Envelope("UNOC:3", Delfor("1", 15, 0, "\r\n") + Delfor("2", 15, 0, "\r\n"), 2), "", false,
         kDelforType},
        {"unoc-level4-group.edi", "UNA:+.? *'" + Envelope("UNOC:4", FunctionalGroup(m1 + m2, 2), 1), "", false,
         kDelforType},
        {"x12-groups.x12", X12Orders(StandardIsa(), 3, 2), "", false, "PO"},
        {"x12-unpadded.x12", X12Orders(unpaddedIsa), "", false, "PO"},
        // Each damaged one is reported once, where it is.
        {"unt-count.edi", Envelope("UNOC:3", Delfor("1", 14), 1),
         "Segment \"UNT\" counts 14, but the message holds 15. (row 1, col 288)", false, kDelforType},
        {"unt-count-large.edi", Envelope("UNOC:3", Delfor("1", 16, 100'000 - 15), 1),
         "Segment \"UNT\" counts 16, but the message holds 100000.", false, kDelforType},
        {"unt-reference.edi", Envelope("UNOC:3", otherUnt, 1),
         "Segment \"UNT\" names the reference \"9\", but the message began with \"1\" (row 1, col 48). (row 1, col 288)",
         false, kDelforType},
        {"unz-count.edi", Envelope("UNOC:3", m1 + m2, 3), "Segment \"UNZ\" counts 3, but the interchange holds 2.",
         false, kDelforType},
        {"unz-missing.edi", "UNB+UNOC:3+SENDER:14+RECEIVER+261229:0400+REF1'" + m1,
         "The segment \"UNZ\" that closes \"REF1\" (row 1, col 1) is missing.", false, kDelforType},
        {"syntax-unknown.edi", Envelope("XXXA:3", m1, 1),
         "Unknown syntax identifier \"XXXA\" version \"3\" in segment \"UNB\". (row 1, col 1)", false, kDelforType},
        {"une-count.edi", Envelope("UNOC:4", FunctionalGroup(m1 + m2, 1), 1),
         "Segment \"UNE\" counts 1, but the group holds 2.", false, kDelforType},
        {"iea-control.x12", otherIea,
         "Segment \"IEA\" names the reference \"000000043\", but the interchange began with \"000000042\" (row 1, "
         "col 1). (row 7, col 1)",
         false, "PO"},
        {"se-count.x12", shortSe, "Segment \"SE\" counts 2, but the transaction set holds 3. (row 8, col 1)", false,
         "PO"},
        {"isa16-missing.x12", noIsa16, "ISA16 (offset 104) cannot be told from the segment terminator", true, ""},
    };
}

} // namespace qx5::test
