// Received interchanges must cost a small multiple of writing as many files durably, however full the archive is.

#include "bench/support/measure.h"
#include "edi/support/edifact_samples.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "platform/durable_file.h"

namespace {

using namespace qx5;

constexpr int kFiles = 1'000;

/// The seconds for receiving `kFiles` interchanges, each archived, listed and exported, after `before` others.
double ProcessSeconds(int before) {
    test::EdiProcessingServices edi;
    const test::TestPartner partner = edi.AddEdiPartner("Acme");
    edi.AddRule(TAutoRuleType::arEDIExport, {.alias = "Export",
                                             .sourceKeyCode = partner.keyCode,
                                             .sourceMsgType = "DELFOR",
                                             .targetFilename = (edi.Root() / "Export" / "*").native()});
    Settings().Set(kEdiImportTimerIntervall, 3600);
    int next = 0;
    const auto receive = [&](int count) {
        for (int i = 0; i < count; ++i, ++next) {
            const Path file = test::Spit(partner.inDir / Format("f%05d.edi", next),
                                         test::Interchange(test::DelforMessage(Format("N%05d", next)), 1));
            edi.Bridge().PutIncoming(file, partner.keyCode, next + 1, 0);
        }
        while (edi.Bridge().Queue()->Count() > 0)
            edi.CheckQueue();
    };
    receive(before);
    return bench::Seconds([&] { receive(kFiles); });
}

double DurableWriteSeconds() {
    const test::TempDir dir;
    return bench::Seconds([&] {
        for (int i = 0; i < kFiles; ++i)
            WriteFileDurably(dir / Format("f%05d.edi", i), test::Interchange(test::DelforMessage("N"), 1));
    });
}

} // namespace

int main() {
    const double empty = ProcessSeconds(0);
    bench::ReportRatio("1,000 interchanges against writing 1,000 files durably", empty, DurableWriteSeconds(), 10);
    bench::ReportRatio("1,000 interchanges after 9,000 against after none", ProcessSeconds(9'000), empty, 1.2);
}
