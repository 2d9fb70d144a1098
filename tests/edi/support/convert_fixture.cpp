/*
 * Sets up a converter from the small message type LIST to itself, runs it on given segments and
 * returns the part of the result from BGM up to UNT. The constructor defines LIST first, because
 * the converter refers to it as both base and source.
 */
#include "edi/support/convert_fixture.h"

#include "edi/model/definition_files.h"
#include "edi/support/edifact_samples.h"
#include "foundation/text.h"

namespace qx5::test {
namespace {

std::string WithPaths(std::string_view text) {
    // The group shorthand has to go first, as it leaves an "@" for the second step: "@GLIN"
    // becomes "@Segment group 1|LIN" and then "UNB|UNH|Segment group 1|LIN".
    return ReplaceAll(ReplaceAll(text, "@G", "@Segment group 1|"), "@", "UNB|UNH|");
}

} // namespace

ConvertServices::ConvertServices() {
    Define(R"(
edifact-message LIST.msg type=LIST|96A| release=96A description="A list"
  BGM M 1
  DTM C 1
  SG1 C 99
    LIN M 1
    QTY C 9
  SG2 C 5
    RFF M 1
  CNT M 1
)");
}

void ConvertServices::DefineConverter(std::string_view rules, std::string_view script, int header) {
    std::string source = Format("converter test.cnv base=LIST.msg source=LIST.msg header=%d\n", header);
    for (const std::string& line : SplitLines(WithPaths(rules)))
        source += IsBlank(line) ? "" : "  rule " + Trim(line) + "\n";
    for (const std::string& line : SplitLines(WithPaths(script)))
        source += "  | " + line + "\n";
    Define(source);
}

Bytes ConvertServices::List(std::string_view segments) {
    // The 4 stands for UNH, BGM, CNT and UNT, so two segments give UNT+6. Apostrophes are counted,
    // so a released one in the data would count as a segment.
    const auto count = std::ranges::count(segments, '\'') + 4;
    return Interchange(Format("UNH+1+LIST:D:96A:UN'BGM+241+DOC-1'%sCNT+2:0'UNT+%d+1'", segments, count));
}

Path ConvertServices::ConverterFile() {
    return StructurePath("test.cnv");
}

std::string ConvertServices::Convert(std::string_view segments, const ConverterOptions& options) {
    MemoryStream source(List(segments));
    MemoryStream target;
    if (!TMessageConverter(ConverterFile(), options).Execute(target, source))
        return "failed";
    const std::string text = ReplaceAll(target.Data(), "\r\n", "");
    const std::size_t start = text.find("BGM");
    return start == std::string::npos ? text : text.substr(start, text.find("UNT", start) - start);
}

} // namespace qx5::test
