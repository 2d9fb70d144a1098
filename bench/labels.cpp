// Transport labels must cost the same for each label, and hold no more memory for a long run than for a short one.

#include "bench/support/measure.h"
#include "edi/messages/labels/vda4902.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/vda_samples.h"
#include "gui/print/qt_text_printer.h"
#include "gui/support/gui_fixture.h"
#include "platform/format.h"

namespace {

using namespace qx5;

/// Prints a delivery note of `count` single packages as transport labels into a PDF file.
double LabelSeconds(test::EdiServices& edi, QtTextPrinter& printer, int count) {
    const std::string records = test::VdaFile(
        test::ShipmentRecords({test::PackageRecord("S", "KLT4314", count, 6, "PK1", Format("PK%d", count))}));
    edi.DrawOn(printer);
    return bench::Seconds(
        [&] {
            MemoryStream stream(records);
            TMessage4902 type;
            type.Init("4913");
            type.Print(stream, "", 0);
        },
        3);
}

} // namespace

int main() {
    // The printer draws with Qt, which needs its application object on this, the main thread, before anything prints.
    test::TestApplication();
    test::EdiServices edi;
    test::CreateVdaTables();
    test::CreateWeightTables();
    QtTextPrinter printer(edi.Root());
    LabelSeconds(edi, printer, 10); // fonts and the print system are loaded once
    const double few = LabelSeconds(edi, printer, 100);
    const double fewPeak = bench::PeakMegabytes();
    const double many = LabelSeconds(edi, printer, 1'000);
    bench::ReportRatio("1,000 transport labels to PDF against 100", many, few, 11);
    bench::ReportAmount("peak memory printing 1,000 labels, with 110 % of that for 100 as goal", bench::PeakMegabytes(),
                        "MB", fewPeak * 1.1);
}
