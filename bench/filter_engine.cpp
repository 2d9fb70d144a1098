// A large file through the gzip filter, against gzip itself; and how a folder scan grows with the folder.

#include "bench/support/measure.h"
#include "common/startup/register_common.h"
#include "filterengine/graph/filter_graph.h"
#include "filterengine/graph/graph_text.h"
#include "filterengine/poller/folder_scanner.h"
#include "filterengine/register.h"
#include "support/files.h"
#include "support/shell.h"

namespace {

using namespace qx5;

void MeasureGzip(const Path& folder) {
    // Each number has 13 digits and a line feed, 14 bytes, and the range holds far more than the
    // 2,147,483,648 bytes that head lets through; seq ends once head closes the pipe.
    test::ShellOutput("seq 1000000000000 9000000000000 | head -c 2G > data", folder);
    GraphText text;
    text.Add("In", "TFilter_DirectInput")
        .Then("GZip", "TFilter_GZip")
        .Then("Writer", "TFilter_FileWriter", {{"FileName", folder / "ours.gz"}});
    TFilterGraph graph;
    graph.LoadFromText(text.Text());

    const double ours = bench::Seconds([&] { graph.ExecuteGraph(CreatePinItem(folder / "data")); });
    const double theirs = bench::Seconds([&] { test::ShellOutput("gzip -6 < data > theirs.gz", folder); });
    // Compares the unpacked data, as two packers may give different bytes for the same input. It
    // stands outside both timings.
    test::ShellOutput("gzip -dc ours.gz | cmp - data", folder);
    bench::ReportRatio("2 GiB through the gzip filter, against gzip", ours, theirs, 1.2);
    // Holding the 2 GiB whole would miss this goal by far. The folder scans run later and do not
    // count here.
    bench::ReportAmount("memory for it", bench::PeakMegabytes(), "MB", 64);
}

/// The scan that finds the files, and one that knows them.
double ScanSeconds(const Path& folder, int files) {
    for (int i = 0; i < files; ++i)
        test::Spit(folder / std::to_string(i), "");
    // A new scanner for each timed run, so that its first scan knows none of the files. They are
    // written before the clock starts.
    const auto scanTwice = [&] {
        FolderScanner scanner;
        scanner.AddPattern({.folder = folder, .mask = "*.*", .excludes = {"~*.job"}, .allowBatch = true});
        for (int scan = 0; scan < 2; ++scan)
            scanner.Scan([](const PinItemPtr&) {});
    };
    return bench::Seconds(scanTwice, 5);
}

} // namespace

int main() {
    const test::TempDir dir;
    Services services;
    RegisterCommon(services, {.basePath = dir.Get()});
    RegisterFilterEngine(services);
    MeasureGzip(dir.Get());
    const double small = ScanSeconds(dir / "small", 5'000);
    // Four times the files: linear growth gives about 4, quadratic growth 16.
    bench::ReportRatio("scan of 20,000 files against 5,000", ScanSeconds(dir / "large", 20'000), small, 5);
}
