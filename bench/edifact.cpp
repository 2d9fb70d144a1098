// Parses a 50 MB interchange, against xmllint reading the same data in the generic XML form.

#include "bench/support/measure.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/edifact_samples.h"
#include "platform/file_stream.h"
#include "support/shell.h"

#include <malloc.h>
#include <sys/resource.h>

using namespace qx5;

namespace {

constexpr std::size_t kMegabyte = 1000 * 1000;
constexpr char kStructure[] = "DELFOR_D96A.msg";

/// A call-off of 50 parts with 20 dates each.
std::string CallOff() {
    std::string text = "UNH+1+DELFOR:D:96A:UN'BGM+241+PLAN+5'DTM+137:20240315:102'UNS+D'NAD+CN+PLANT1::92'";
    for (int part = 1; part <= 50; ++part) {
        text += Format("LIN+%d++PART-%06d:IN'IMD+F++:::Hexagon bolt M8x40, zinc plated'RFF+ON:45000%05d'", part, part,
                       part);
        for (int day = 1; day <= 20; ++day)
            text += Format("QTY+113:%d:PCE'SCC+1'DTM+2:202404%02d:102'", part * day * 10, day);
    }
    // UNT gives the number of segments, UNH and UNT themselves included: 5 in the header, 50 parts
    // of 3 + 20 * 3 = 63 each, and 2 here make 3157. Other loop bounds need another number.
    return text + "UNS+S'UNT+3157+1'";
}

/// Writes `sample` with the part from `first` up to `behind` repeated.
Path WriteRepeated(const Path& file, std::string_view sample, const char* first, const char* behind,
                   std::size_t count) {
    // Both marks are taken at their first place in the sample. If one is missing, find gives npos
    // and, with a count above 0, a substr below throws out_of_range.
    const std::size_t start = sample.find(first);
    const std::size_t end = sample.find(behind);
    TFileStreamEx stream(file, FileMode::Create);
    stream.Write(sample.substr(0, start));
    for (std::size_t i = 0; i < count; ++i)
        stream.Write(sample.substr(start, end - start));
    stream.Write(sample.substr(end));
    return file;
}

void Parse(const Path& file) {
    malloc_trim(0); // or the small file would get the pages of the run before for free
    TFileStreamEx stream(file);
    // A file refused halfway would otherwise count as a quick parse.
    if (!CreateDataMsg(StructurePath(kStructure), ReadingParams(false)).DataModel().ReadData(stream))
        throw Exception("The interchange was refused.");
}

// The kernel counts only children that have ended and been waited for, and gives the largest of
// them, not their sum, so xmllint must have run before this call. Linux reports KiB, hence the
// division.
double PeakMegabytesOfChildren() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

} // namespace

int main() {
    test::EdiServices services;
    const std::string sample = test::Interchange(CallOff());
    const Bytes sampleXml = TDataModel2XML::Data2XML(test::ReadMessage(kStructure, sample)).ToXml();
    // Whole messages that fit into 50,000,000 bytes. The XML file gets the same number, so both
    // parsers read the same messages, however long their XML form is.
    const std::size_t count = 50 * kMegabyte / CallOff().size();

    const Path xml = WriteRepeated(services.Root() / "large.xml", sampleXml, "<unh>", "</unb>", count);
    const double xmllint =
        bench::Seconds([&] { test::ShellOutput("xmllint --noout " + test::ShellQuote(xml.native())); });

    const Path small = WriteRepeated(services.Root() / "small.edi", sample, "UNH", "UNZ", count / 10);
    const Path large = WriteRepeated(services.Root() / "large.edi", sample, "UNH", "UNZ", count);
    const double tenth = bench::Seconds([&] { Parse(small); }, 3);
    const double whole = bench::Seconds([&] { Parse(large); }, 3);

    bench::ReportRatio("parse 50 MB of EDIFACT, to xmllint on its XML form", whole, xmllint, 1);
    // Time that grows with the size gives about 1 here; time that grows with its square would give
    // 100 / 10 = 10.
    bench::ReportRatio("parse 50 MB, to ten times 5 MB", whole, 10 * tenth, 1.3);
    bench::ReportAmount("memory, with that of xmllint as goal", bench::PeakMegabytes(), "MB",
                        PeakMegabytesOfChildren());
}
