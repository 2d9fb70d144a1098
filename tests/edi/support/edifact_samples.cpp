#include "edi/support/edifact_samples.h"

#include "platform/format.h"

namespace qx5::test {

std::string DelforMessage(std::string_view reference) {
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

std::string FunctionalGroup(std::string_view messages, int count) {
    return Format("UNG+DELFOR+APP1+APP2+240315:1030+G1+UN+D:96A'%sUNE+%d+G1'", messages, count);
}

} // namespace qx5::test
