// A file taken from an import folder is held in memory at most once while it is archived, however large it is.

#include "bench/support/measure.h"
#include "edi/support/edifact_samples.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace {

using namespace qx5;

constexpr std::int64_t kMegabytes = 64;

/// An interchange of `kMegabytes`, written a message at a time so that the bench itself never holds it.
void WriteInterchange(const Path& file) {
    TFileStreamEx out(file, FileMode::Create);
    const std::string_view head = "UNB+UNOC:3+SENDER:14+RECEIVER+240315:1030+REF1'";
    out.Write(head);
    int count = 0;
    while (out.Size() < kMegabytes << 20)
        out.Write(test::DelforMessage(Format("M%07d", ++count)));
    out.Write(Format("UNZ+%d+REF1'", count));
}

} // namespace

int main() {
    test::EdiProcessingServices edi;
    const test::TestPartner partner = edi.AddEdiPartner("Acme");
    const Path importDir = edi.Root() / "Import";
    ForceDirectories(importDir);
    edi.AddRule(TAutoRuleType::arEDIImport, {.alias = "Import",
                                             .sourceDir = importDir.native(),
                                             .sourceMask = "*.edi",
                                             .sourceMsgType = "DELFOR",
                                             .procOptions = {TProcessingOption::poOverrideDefaultEDI},
                                             .targetKeyCode = partner.keyCode,
                                             .targetFilename = "out_*"});
    Settings().Set(kEdiAlwaysSplitMsgs, true); // kept whole: one entry of the whole file
    const Path file = importDir / "large.edi";
    WriteInterchange(file);
    const double before = bench::PeakMegabytes();
    while (FileExists(file))
        edi.Edi().ImportTimerOnTimer();
    if (edi.Edi().MsgList_Out().GetCount() != 1)
        throw Exception("The file was not archived.");
    bench::ReportRatio(Format("memory of importing %d MB, to its size", kMegabytes), bench::PeakMegabytes() - before,
                       static_cast<double>(kMegabytes), 1.2, "MB");
}
