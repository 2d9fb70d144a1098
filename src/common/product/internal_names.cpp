/*
 * Tells whether a file name is on a fixed list, and builds the XPath steps that pick a partner,
 * engdat or efc element by one attribute.
 */
#include "common/product/internal_names.h"

#include "platform/format.h"
#include "platform/text_match.h"
#include "platform/xml.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr std::string_view kInternalFiles[] = {
    "vda4951_d100.msg",    "vda4951_d201.msg",        "engdat_v3_cc3.msg",       "eng_int_in.msg",
    "eng_int_out.msg",     "4951v1zuenginternin.cnv", "4951v2zuenginternin.cnv", "4951v3zuengintern.cnv",
    "engint_zu_engv1.cnv", "engint_zu_engv2.cnv",     "engint_zu_engv3cc3.cnv",
};

// An empty value leaves out the condition, so Step("partner", "key", "") gives "/partner", which
// matches whatever the key is. XPathLiteral does the quoting, so Format adds none.
std::string Step(std::string_view element, std::string_view attribute, std::string_view value) {
    return value.empty() ? Format("/%s", element) : Format("/%s[@%s=%s]", element, attribute, XPathLiteral(value));
}

} // namespace

bool IsInternalFile(std::string_view fileName) {
    return std::ranges::any_of(kInternalFiles, [&](std::string_view name) { return SameText(name, fileName); });
}

std::string cPartner(std::string_view keyCode) {
    return Step("partner", "key", keyCode);
}

std::string cEngDat(std::string_view version) {
    return Step("engdat", "version", version);
}

std::string cEFC(int fileSequenceNumber) {
    // Only numbers from 2 up are tested for; 1 or less gives plain "/efc".
    return Step("efc", "filesequencenumber", fileSequenceNumber > 1 ? std::to_string(fileSequenceNumber) : "");
}

} // namespace qx5
