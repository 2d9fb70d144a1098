// How long the main thread is busy at a stretch while the EDI page shows an archive month of 100,000 messages, read
// by the page's reader thread. A timer every 5 ms measures the longest gap. Then how long a content filter over the
// month takes, beside a `grep` over the same texts in one file.

#include "bench/support/measure.h"
#include "edi/support/edifact_samples.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "gui/edi/edi_module_page.h"
#include "gui/edi/msg_filter_bar.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/qt_text.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/main_loop.h"
#include "support/shell.h"

#include <QLineEdit>
#include <QTimer>

#include <QTreeWidget>

using namespace qx5;

namespace {

constexpr int kRows = 100'000;

/// Copies the first record of the current archive until the month holds `kRows` messages, each of its own number.
void FillArchive(TEDIAutoConvert& edi) {
    TDataBase table(edi.Archive().TableFile(0), DBMode::Write);
    table.LoadSet(1);
    std::vector<std::function<void(TDataBase&)>> copy;
    for (std::size_t field = 0; field < table.GetFieldCount(); ++field) {
        const TDBField& from = table.GetField(field);
        if (const FieldType type = from.Definition().type; type == FieldType::Numeric || type == FieldType::Float)
            copy.push_back([field, value = from.GetAsInt()](TDataBase& to) { to.GetField(field).SetAsInt(value); });
        else if (from.Definition().type == FieldType::Character)
            copy.push_back(
                [field, value = from.GetAsString()](TDataBase& to) { to.GetField(field).SetAsString(value); });
        else
            copy.push_back(
                [field, value = from.GetAsDateTime()](TDataBase& to) { to.GetField(field).SetAsDateTime(value); });
    }
    for (int row = 1; row < kRows; ++row) {
        table.NewSet();
        for (const auto& set : copy)
            set(table);
        table.Field("ID2").SetAsString(AsAnsi(Format("N%06d", row)));
        table.SaveSet();
    }
}

/// The longest stretch, in ms, in which the loop did not get to a 5 ms timer while `done` did not hold.
double LongestBusy(const std::function<bool()>& done) {
    SteadyTime last = SteadyNow();
    double longest = 0;
    int ticks = 0;
    const auto timer = MainThread().StartTimer(std::chrono::milliseconds(5), [&] {
        const SteadyTime now = SteadyNow();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        ++ticks;
        last = now;
    });
    const bool finished = MainThread().RunUntil(done, std::chrono::seconds(300)) &&
                          MainThread().RunUntil([&, seen = ticks] { return ticks > seen; }, std::chrono::seconds(5));
    MainThread().StopTimer(timer);
    if (!finished)
        throw Exception("The month did not load");
    return longest;
}

/// The longest stretch, in ms, in which the toolkit's event loop did not get to a 5 ms timer while `work` ran on the
/// main thread, in whatever loops it opened.
double LongestBusyDuring(const std::function<void()>& work) {
    SteadyTime last = SteadyNow();
    double longest = 0;
    const auto gap = [&] {
        const SteadyTime now = SteadyNow();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    };
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, gap);
    timer.start(5);
    work();
    gap();
    return longest;
}

} // namespace

int main() {
    test::TestApplication();
    test::EdiProcessingServices services;
    const test::TestPartner partner = services.AddEdiPartner("Acme");
    const std::string message = test::Interchange(test::DelforMessage("N000000"), 1);
    MemoryStream stream{Bytes(message)};
    services.Edi().AddToDatabase(stream, partner.keyCode, TEDIViewMode::evmInbox);
    FillArchive(services.Edi());

    TfrEDIModule page;
    page.InitFrame();
    QTreeWidget tree;
    auto* archives = new QTreeWidgetItem(&tree, QStringList{"Archives"});
    page.UpdateBackupDBList(*archives);
    const QTreeWidgetItem& month = *archives->child(0)->child(0)->child(0);
    page.resize(900, 600);
    page.show();
    page.SelectArchiveNode(month);
    const double longest =
        LongestBusy([&] { return !page.ArchiveLoading() && page.ArchiveModel().TopCount() == kRows; });
    bench::ReportAmount("longest main-thread stretch while a month of 100,000 archive messages loads", longest, "ms",
                        100);

    // A text that no message holds, so that both read every message to its end.
    constexpr std::string_view kAbsent = "NOWHERE-4711";
    const Path texts = services.Root() / "grep-texts.edi";
    std::string all;
    all.reserve(message.size() * kRows);
    for (int row = 0; row < kRows; ++row)
        all += message;
    WriteFileDurably(texts, Bytes(all));
    all = {};
    const double grep = bench::Seconds(
        [&] { test::Shell(Format("grep -ciF %s %s", test::ShellQuote(kAbsent), test::ShellQuote(texts.native()))); },
        3);
    DeleteFile(texts);

    MsgFilterBar& bar = page.FilterBar();
    double filterBusy = 0;
    const double filtering = bench::Seconds([&] {
        bar.FilterFieldValue().setText(Q(std::string(kAbsent)));
        filterBusy = LongestBusyDuring([&] { bar.sbtnDoFilterClick(); });
    });
    if (page.ArchiveModel().TopCount() != kRows || page.ArchiveMessages().model()->rowCount() != 0)
        throw Exception("The content filter let rows through");
    bench::ReportRatio("a content filter over 100,000 archive messages, to grep over their texts", filtering, grep, 2);
    bench::ReportAmount("longest main-thread stretch while the content filter runs and hides the rows", filterBusy,
                        "ms", 100);
}
