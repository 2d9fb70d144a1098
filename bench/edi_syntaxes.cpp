// Reads and writes a million records of a flat file, an X12 interchange and an XML document, against a quarter of that;
// exports a 50 MB X12 interchange in the generic XML form, against xmllint reading that form as a stream.

#include "bench/support/measure.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/envelope_samples.h"
#include "platform/file_stream.h"
#include "support/shell.h"

#include <malloc.h>

using namespace qx5;

namespace {

constexpr char kDefinitions[] = R"(
structure FLAT.msg class=FlatFile
  | FR 0 File #1 ( FR 1 Row "D:;" E:$NEWLINE$ ( FLD 2 No T:I; FLD 3 Text; ) )
structure XML.msg class=XML
  | <xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element name="A"><xs:complexType><xs:sequence>
  | <xs:element name="R" maxOccurs="unbounded"><xs:complexType><xs:sequence><xs:element name="V"/></xs:sequence>
  | </xs:complexType></xs:element></xs:sequence></xs:complexType></xs:element></xs:schema>
)";

struct Sample {
    const char* syntax;
    const char* structure;
    const char* head;
    const char* record;
    const char* tail;
};

constexpr Sample kSamples[] = {{"flat file", "FLAT.msg", "", "4711;bolt\r\n", ""},
                               {"X12", "ASCX12_PO.msg", "ISA*0*1*2*3*4*5*6*7*8*9*0*1*2*3*4*:~GS*PO~ST*850~BEG*00~",
                                "PO1*1*10*EA~", "SE*1~GE*1~IEA*1~"},
                               {"XML", "XML.msg", "<A>", "<R><V>4711</V></R>", "</A>"}};

double SecondsFor(const Sample& sample, int records) {
    std::string data = sample.head;
    for (int i = 0; i < records; ++i)
        data += sample.record;
    data += sample.tail;
    return bench::Seconds(
        [&] {
            test::Written(test::ReadMessage(sample.structure, data));
            malloc_trim(0); // or the next run would get these pages for free
        },
        3);
}

/// Seconds to export the data into the file.
double Export(MemoryStream& data, const Path& file) {
    malloc_trim(0);
    return bench::Seconds([&] {
        TDataMessage message = CreateDataMsg(StructurePath("ASCX12_PO.msg"));
        TFileStreamEx output(file, FileMode::Create);
        if (!TDataModel2XML::WriteXML(message, data, output))
            throw Exception("The interchange was refused.");
    });
}

void ReportX12Export(const test::EdiServices& services) {
    MemoryStream small(Bytes(test::LargeX12Order(5)));
    const double tenth = Export(small, services.Root() / "small.xml");
    const double idle = bench::PeakMegabytes();
    MemoryStream large(Bytes(test::LargeX12Order(50)));
    const double input = static_cast<double>(large.Size()) / (1024 * 1024);
    const Path xml = services.Root() / "large.xml";
    const double whole = Export(large, xml);
    const double peak = bench::PeakMegabytes();
    const double xmllint =
        bench::Seconds([&] { test::ShellOutput("xmllint --stream --noout " + test::ShellQuote(xml.native())); });
    bench::ReportRatio("export 50 MB of X12 as XML, to xmllint --stream on it", whole, xmllint, 2);
    bench::ReportRatio("export 50 MB, to ten times 5 MB", whole, 10 * tenth, 1.1);
    bench::ReportAmount("memory above the idle size, with twice the input as goal", peak - idle, "MB", 2 * input);
}

} // namespace

int main() {
    test::EdiServices services;
    ReportX12Export(services); // first, while the process is at its idle size
    services.Define(kDefinitions);
    for (const Sample& sample : kSamples) {
        const double quarter = SecondsFor(sample, 250000);
        bench::ReportRatio(Format("%s: a million records, to a quarter", sample.syntax), SecondsFor(sample, 1000000),
                           quarter, 5);
    }
}
