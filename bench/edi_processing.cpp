// Received interchanges must cost a small multiple of writing as many files durably, however full the archive is; a
// large X12 interchange, received and exported as XML, holds no more than twice its size in memory, and one large
// EDIFACT message no more than three times its size.

#include "bench/support/measure.h"
#include "edi/support/edifact_samples.h"
#include "edi/support/envelope_samples.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "ediprocessing/user_export.h"
#include "platform/durable_file.h"
#include "platform/files.h"

#include <malloc.h>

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

/// A received X12 interchange of `megabytes` MB, archived, listed and exported in the generic XML form. Gives its
/// size in the unit of `bench::PeakMegabytes`.
double ReceiveX12(test::EdiProcessingServices& edi, const test::TestPartner& partner, std::size_t megabytes) {
    const std::string name = Format("orders%d.x12", megabytes);
    const Path file = test::Spit(partner.inDir / name, test::LargeX12Order(megabytes));
    malloc_trim(0); // the pages of the data that was written go back
    edi.Bridge().PutIncoming(file, partner.keyCode, static_cast<TGPID>(megabytes), 0);
    while (edi.Bridge().Queue()->Count() > 0)
        edi.CheckQueue();
    if (!FileExists(edi.Root() / "Export" / (name + ".xml")))
        throw std::runtime_error("the interchange was not exported");
    return static_cast<double>(megabytes) * 1e6 / (1024 * 1024);
}

void ReportLargeX12() {
    test::EdiProcessingServices edi;
    const test::TestPartner partner = edi.AddEdiPartner("Acme");
    edi.AddRule(TAutoRuleType::arEDIExport, {.alias = "AsXml",
                                             .sourceKeyCode = partner.keyCode,
                                             .sourceMsgType = "PO",
                                             .targetFilename = (edi.Root() / "Export" / "*.xml").native(),
                                             .saveAsDefXML = true});
    Settings().Set(kEdiImportTimerIntervall, 3600);
    ReceiveX12(edi, partner, 5); // what every reception holds, once
    const double idle = bench::PeakMegabytes();
    const double input = ReceiveX12(edi, partner, 50);
    bench::ReportAmount("a received 50 MB X12 interchange exported as XML: memory above the idle size, with twice the "
                        "input as goal",
                        bench::PeakMegabytes() - idle, "MB", 2 * input);

    // The operator's export of the same message from the EDI page, to a file of his choice.
    MemoryStream message{Bytes(test::LargeX12Order(50))};
    malloc_trim(0);
    bench::ResetPeak();
    const double before = bench::PeakMegabytes();
    if (ExportUserMessage(message, {.msgType = "PO", .defaultXML = true, .fileName = edi.Root() / "orders.xml"}) !=
        UserExportResult::exported)
        throw std::runtime_error("the operator's export failed");
    bench::ReportAmount("the operator's export of it as XML: memory above what it began with, with twice the input as "
                        "goal",
                        bench::PeakMegabytes() - before, "MB", 2 * input);
}

/// A received despatch advice of one message, of about 20 MB as partners send them, archived, listed and exported in
/// the generic XML form.
void ReportLargeEdifact() {
    test::EdiProcessingServices edi;
    const test::TestPartner partner = edi.AddEdiPartner("Acme");
    edi.AddRule(TAutoRuleType::arEDIExport, {.alias = "AsXml",
                                             .sourceKeyCode = partner.keyCode,
                                             .sourceMsgType = "DESADV",
                                             .targetFilename = (edi.Root() / "Export" / "*.xml").native(),
                                             .saveAsDefXML = true});
    Settings().Set(kEdiImportTimerIntervall, 3600);
    const auto receive = [&](std::size_t megabytes) {
        const std::string name = Format("desadv%d.edi", megabytes);
        const Path file = test::Spit(partner.inDir / name, test::LargeDesadv(megabytes));
        const double size = static_cast<double>(StatFile(file)->size) / (1024 * 1024);
        malloc_trim(0);
        bench::ResetPeak();
        const double before = bench::PeakMegabytes();
        edi.Bridge().PutIncoming(file, partner.keyCode, static_cast<TGPID>(100 + megabytes), 0);
        while (edi.Bridge().Queue()->Count() > 0)
            edi.CheckQueue();
        if (!FileExists(edi.Root() / "Export" / (name + ".xml")))
            throw std::runtime_error("the message was not exported");
        return std::pair{bench::PeakMegabytes() - before, size};
    };
    receive(2); // what every reception holds, once
    const auto [above, size] = receive(20);
    bench::ReportRatio("a received 20 MB EDIFACT message of a million segments exported as XML: memory above what "
                       "the program held before, to the message's size",
                       above, size, 3, "MB");
}

} // namespace

int main() {
    ReportLargeX12(); // first, while the process is at its idle size
    ReportLargeEdifact();
    const double empty = ProcessSeconds(0);
    bench::ReportRatio("1,000 interchanges against writing 1,000 files durably", empty, DurableWriteSeconds(), 10);
    bench::ReportRatio("1,000 interchanges after 9,000 against after none", ProcessSeconds(9'000), empty, 1.2);
}
