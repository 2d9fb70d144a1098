/*
 * Builds EDIFACT text for tests, from a single small message up to one of many megabytes.
 * `DelforMessage` gives a bare message, which `FunctionalGroup` and then `Interchange` can wrap;
 * `LargeDesadv` brings its own envelope. The wrappers write the count they are given and do not
 * look into the messages, so the caller decides whether the trailer agrees.
 */
#include "edi/support/edifact_samples.h"

#include "platform/format.h"

namespace qx5::test {

std::string DelforMessage(std::string_view reference) {
    // UNT states 15 segments, UNH and UNT included, so adding or removing one means changing that
    // number. The second RFF carries escaped separators: after release characters are resolved,
    // its value reads A+B:C'D?. The backslash in the literal keeps the two question marks and the
    // apostrophe from forming a trigraph.
    return Format("UNH+%s+DELFOR:D:96A:UN'"
                  "BGM+241+PLAN-%s+5'"
                  "DTM+137:20240315:102'"
                  "RFF+ADE:4711'"
                  "RFF+ON:A?+B?:C?'D?\?'"
                  "NAD+BY+0815::92++Acme'"
                  "UNS+D'"
                  "NAD+CN+PLANT1::92'"
                  "LIN+1++PART-7:IN'"
                  "FTX+AAI+++one:two:three:four:five'"
                  "QTY+113:1200.5:PCE'"
                  "SCC+1'"
                  "DTM+2:20240401:102'"
                  "UNS+S'"
                  "UNT+15+%s'",
                  reference, reference, reference);
}

std::string Interchange(std::string_view messages, int count) {
    return Format("UNB+UNOC:3+SENDER:14+RECEIVER+240315:1030+REF1'%sUNZ+%d+REF1'", messages, count);
}

std::string LargeDesadv(std::size_t megabytes) {
    const std::size_t size = megabytes * 1000 * 1000;
    const std::string head = "UNB+UNOC:3+SENDER:14+RECEIVER+240315:1030+REF1'UNH+1+DESADV:D:96A:UN'";
    std::string body;
    body.reserve(size + 64 * 1024); // built in place: a large one must not cost a multiple of its size here
    body += head;
    body += "BGM+351+ASN-77120+9'DTM+137:20240315:102'DTM+11:202403151030:203'MEA+AAX+AAD+KGM:18250.5'"
            "RFF+CRN:TRUCK-4711'NAD+SU+0815::92'NAD+ST+PLANT1::92'LOC+11+DOCK 7'NAD+CZ+ACME?+SONS::92'"
            "TDT+12+4711+31'";
    // Counts the segments from BGM to TDT; UNB and UNH are left out.
    std::size_t segments = 10;
    // The first consignment is written whatever the size, so even 0 megabytes gives a complete
    // message. The size is checked only between consignments, so the result runs slightly over.
    for (int consignment = 1; consignment == 1 || body.size() < size; ++consignment) {
        body += Format("CPS+%d+%d+%d'", consignment, consignment == 1 ? 0 : 1, consignment % 3 + 1);
        for (int package = 1; package <= 10; ++package) {
            const int label = consignment * 100 + package;
            body += Format("PAC+%d+1+CRT%d'MEA+PD+AAB+KGM:%d.%d'QTY+52:%d'PCI+17'RFF+AAT:B%07d'DTM+94:202403%02d:102'"
                           "GIN+ML+L%08d:L%08d'",
                           package % 4 + 1, package % 2, package * 3, consignment % 10, label % 997, label,
                           package + 10, label, label + 1);
        }
        for (int line = 1; line <= 10; ++line) {
            const int part = consignment * 100 + line;
            body += Format("LIN+%d++P-%06d:IN'PIA+1+V%06d:SA'IMD+F++:::Bolt M%d?:%d'QTY+12:%d.5:PCE'"
                           "DTM+2:202404%02d:102'RFF+ON:45%06d'LOC+11+D%d'",
                           line, part, part * 7 % 1000000, line + 4, part % 90, part % 5000, line * 5, part,
                           consignment % 9);
        }
        segments += 1 + 10 * 7 + 10 * 7;
    }
    // The 3 adds UNH, CNT and UNT. One consignment has 1 + 70 + 70 = 141 segments, so the count is
    // 151 and UNT states 154.
    body += Format("CNT+2:%d'UNT+%d+1'UNZ+1+REF1'", segments, segments + 3);
    return body;
}

std::string FunctionalGroup(std::string_view messages, int count) {
    return Format("UNG+DELFOR+APP1+APP2+240315:1030+G1+UN+D:96A'%sUNE+%d+G1'", messages, count);
}

} // namespace qx5::test
