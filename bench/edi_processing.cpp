// Received interchanges must cost a small multiple of writing as many files durably, however full the archive is; a
// large X12 interchange, received and exported as XML, holds no more than twice its size in memory, and one large
// EDIFACT message no more than three times its size. Through the real program, an X12 interchange dropped into the
// folder of an external-EDI rule is taken up, archived and exported as XML within twice what xmllint --stream takes
// to read that XML, holding no more than twice its size.

#include "automation/rule_file.h"
#include "bench/support/measure.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "edi/support/edifact_samples.h"
#include "edi/support/envelope_samples.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "ediprocessing/user_export.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "support/shell.h"

#include <fstream>
#include <malloc.h>
#include <sstream>
#include <thread>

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

/// The processor time that the process has used so far, in clock ticks.
long ProcessTicks(int pid) {
    std::ifstream stat(Format("/proc/%d/stat", pid));
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which stands in brackets: user time and system time are the 12th and 13th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12)
            ticks += std::stol(field);
    return ticks;
}

/// Waits until the program has finished what it does at its start (its start's backup among it): until it has used
/// almost no processor time for half a second.
void AwaitSettled(int pid) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int quiet = 0; quiet < 5 && std::chrono::steady_clock::now() < limit;) {
        const long before = ProcessTicks(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        quiet = ProcessTicks(pid) - before <= 1 ? quiet + 1 : 0;
    }
}

/// A figure of the process's status file, in MB: "VmHWM" (its peak memory), "VmRSS" (its memory now).
double MegabytesOf(int pid, std::string_view field) {
    std::ifstream status(Format("/proc/%d/status", pid));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(std::string(field) + ":"))
            return std::stod(line.substr(field.size() + 1)) / 1024;
    return 0;
}

TAutoRule Rule(TAutoRuleType type, AutoRuleSettings settings) {
    settings.SetRuleType(type);
    settings.active = true;
    return TAutoRule(std::move(settings));
}

/// X12 purchase orders dropped into the folder of an external-EDI rule of the real program, archived and exported as
/// XML by an export rule.
void ReportX12ThroughTheService() {
    test::CoreServices data;
    RegisterPartners(data.GetServices());
    const test::TestPartner supplier = test::AddOFTPPartner(
        "Supplier", [](TOFTPPartnerEdit& partner) { partner.SetEDISettings({.ediActive = true, .fileMask = "*"}); });
    TAutoRules rules;
    rules.AddRule(Rule(TAutoRuleType::arExternalEDI, {.sourceDir = "$DATA$\\Drop",
                                                      .sourceMask = "*.x12",
                                                      .procOptions = {TProcessingOption::poOverrideDefaultEDI},
                                                      .targetKeyCode = supplier.keyCode}));
    rules.AddRule(Rule(TAutoRuleType::arEDIExport, {.alias = "AsXml",
                                                    .sourceKeyCode = supplier.keyCode,
                                                    .sourceMsgType = "PO",
                                                    .targetFilename = "$DATA$\\Export\\*.xml",
                                                    .saveAsDefXML = true}));
    WriteRuleFile(DirMan().Decode("$PREF$\\autorules.xml"), rules);
    data.Restart();
    test::Instance qx5(data.Root());
    if (!qx5.Start())
        throw std::runtime_error("the program did not start: " + qx5.Output());
    AwaitSettled(qx5.ProcessId());
    const Path drop = qx5.Root() / "Drop";
    ForceDirectories(drop);
    // Written aside and moved in, as a transfer publishes a file; the export is there once it is whole.
    const auto deliver = [&](const std::string& name, std::size_t megabytes) {
        const Path aside = test::Spit(qx5.Root() / ("." + name), test::LargeX12Order(megabytes));
        const Path xml = qx5.Root() / "Export" / (name + ".xml");
        const auto start = std::chrono::steady_clock::now();
        if (!MoveFileNoReplace(aside, drop / name))
            throw std::runtime_error("the file could not be dropped");
        while (!FileExists(xml)) {
            if (std::chrono::steady_clock::now() - start > std::chrono::minutes(5))
                throw std::runtime_error("the interchange was not exported: " + qx5.Output());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::pair{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), xml};
    };
    const double small = deliver("small.x12", 1).first; // what every reception holds, once
    std::ofstream(Format("/proc/%d/clear_refs", qx5.ProcessId())) << "5";
    const double idle = MegabytesOf(qx5.ProcessId(), "VmRSS");
    const auto [whole, xml] = deliver("orders.x12", 50);
    const double above = MegabytesOf(qx5.ProcessId(), "VmHWM") - idle;
    const double xmllint =
        bench::Seconds([&] { test::ShellOutput("xmllint --stream --noout " + test::ShellQuote(xml.native())); });
    if (qx5.Stop() != 0)
        throw std::runtime_error("the program did not stop: " + qx5.OutputAndCrashReport());
    bench::ReportRatio("the service: 50 MB of X12 dropped into a folder until its XML is exported, to xmllint "
                       "--stream on that XML",
                       whole, xmllint, 2);
    bench::ReportRatio("its memory above the service's before, to the input's size", above, 50 * 1e6 / (1024 * 1024), 2,
                       "MB");
    bench::ReportAmount("1 MB of X12 dropped into the folder until its XML is exported", small, "s", 1);
}

} // namespace

int main() {
    ReportLargeX12(); // first, while the process is at its idle size
    ReportLargeEdifact();
    const double empty = ProcessSeconds(0);
    bench::ReportRatio("1,000 interchanges against writing 1,000 files durably", empty, DurableWriteSeconds(), 10);
    bench::ReportRatio("1,000 interchanges after 9,000 against after none", ProcessSeconds(9'000), empty, 1.2);
    ReportX12ThroughTheService();
}
