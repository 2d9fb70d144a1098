// Loading a transfer protocol into the analyser's jobs must keep pace with a plain streaming XML parser, and its
// cost must grow with the protocol's size, and no faster. What the loaded jobs hold must stay within a small multiple
// of the protocol's size, for a dense protocol of many short jobs as for a sparse one of the program's own lines. The
// window, which shows the jobs while they are read, must keep pace with the loader alone, in time and in memory. Each
// load whose memory counts runs in a process of its own, so that the memory it holds is its own.

#include "bench/support/measure.h"
#include "common/support/core_fixture.h"
#include "gui/support/gui_fixture.h"
#include "gui/varnwick/analyser_window.h"
#include "platform/files.h"
#include "platform/format.h"
#include "support/shell.h"
#include "transferlog/analysis/log_reader.h"

#include <QCoreApplication>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>

namespace {

using namespace qx5;

/// A day of sessions as the main program logs them: sendings with receipts in a later session, rejected
/// receptions, listener events and operation-log messages, until the file holds `bytes`.
void WriteProtocol(const Path& file, std::int64_t bytes) {
    std::ofstream out(file, std::ios::binary);
    std::string time;
    const auto ev = [&](char letter, const std::string& id, long long partner, const std::string& text) {
        out << Format("<jobev ev=\"%c\" time=\"%s\" id=\"%s\" partner=\"K%d\">%s</jobev>\r\n", letter, time, id,
                      partner, text);
    };
    const auto sw = [&](int type, const std::string& sender, const std::string& id, const std::string& text) {
        out << Format("<swevent type=\"%d\" sender=\"%s\" time=\"%s\" id=\"%s\">%s</swevent>\r\n", type, sender, time,
                      id, text);
    };
    const auto chain = [](long long file, long long job) { return Format("%d:%d", file, job); };
    for (long long job = 1'000; static_cast<std::int64_t>(out.tellp()) < bytes; job += 10) {
        time = Format("2026-%02d-%02d %02d:%02d:%02d", job / 560'000 % 12 + 1, job / 20'000 % 28 + 1, job / 600 % 24,
                      job / 10 % 60, job % 60);
        const long long partner = job % 50;
        const std::string id = std::to_string(job);
        const std::string orders = Format("ORDERS|orders_%d.edi|%s|12040", job, time);
        ev('A', id, partner, "Out|oftp.example:3305|OFTP/TCP");
        ev('B', id, partner, Format("Partner %d", partner));
        ev('S', chain(job + 1, job), partner, "BeginSend|" + orders);
        ev('P', chain(job + 1, job), partner, "EndSend|" + orders);
        ev('Z', id, partner, "");
        const std::string in = std::to_string(job + 2);
        const std::string invoice = Format("INV|inv_%d.edi|%s", job, time);
        ev('A', in, partner, "In|10.1.2.3|OFTP2");
        ev('R', chain(job + 3, job + 2), partner, "BeginReceive|" + invoice + "|530");
        ev('E', chain(job + 3, job + 2), partner, "FileRejected|2|Duplicate &amp; late");
        ev('O', chain(job + 3, job + 2), partner, "Error|" + invoice + "|Duplicate");
        ev('N', chain(job + 1, job + 2), partner, "ReceiveEERP|" + orders);
        ev('Y', in, partner, "");
        out << Format("<jobev ev=\"L\" time=\"%s\">Listen|0|Listener started|OFTP2|6619</jobev>\r\n", time);
        sw(11, "BASE|EDI|", std::to_string(job + 5), Format("/home/op/Odette/In/DESADV_%d.xml", job));
        sw(0, "BASE|EDI|CONVERT|", chain(job + 6, job + 5), "Converting DESADV to VDA 4913");
        sw(2, "BASE|EDI|CONVERT|", chain(job + 6, job + 5), "Segment LIN 4 has no quantity");
    }
}

/// The program's own lines of a quiet day: few jobs, each with many hints, warnings and errors of varied length,
/// until the file holds `bytes`.
void WriteSparseProtocol(const Path& file, std::int64_t bytes) {
    std::ofstream out(file, std::ios::binary);
    static const char* const kWords[] = {"partner", "file",    "could not", "be read",  "from",   "folder",
                                         "Odette",  "receipt", "waiting",   "the line", "closed", "certificate",
                                         "expires", "in",      "days",      "mapping",  "script", "converted"};
    for (long long line = 0; static_cast<std::int64_t>(out.tellp()) < bytes; ++line) {
        const long long job = 5'000 + line / 4'000 * 7;
        std::string text;
        for (long long word = 0; word < 6 + line % 23; ++word)
            text += std::string(kWords[(line * 7 + word * 3) % std::size(kWords)]) + ' ';
        text += std::to_string(line);
        out << Format("<swevent type=\"%d\" sender=\"BASE|EDI|CONVERT|\" time=\"2026-%02d-%02d %02d:%02d:%02d\" "
                      "id=\"%d:%d\">%s</swevent>\r\n",
                      static_cast<int>(line % 3), line / 400'000 % 12 + 1, line / 20'000 % 28 + 1, line / 800 % 24,
                      line / 60 % 60, line % 60, job + 1 + line % 5, job, text);
    }
}

double LoadSeconds(const Path& file) {
    analysis::TLoadedProtocol protocol;
    std::size_t notices = 0;
    const double seconds = bench::Seconds([&] {
        std::promise<void> done;
        analysis::TLogReader reader({.file = file,
                                     .protocol = &protocol,
                                     .notify = [&](analysis::TLoadNotice) { ++notices; },
                                     .finished = [&](std::int64_t, bool) { done.set_value(); }});
        done.get_future().wait();
    });
    if (protocol.jobs.Read().Count() == 0)
        throw std::runtime_error("nothing was loaded");
    return seconds;
}

double XmllintSeconds(const Path& file) {
    // The protocol has no root element: a reader puts one around it.
    return bench::Seconds([&] {
        test::ShellOutput(Format("(echo '<protocol>'; cat %s; echo '</protocol>') | xmllint --stream --noout -",
                                 test::ShellQuote(file.string())));
    });
}

struct WindowLoad {
    double seconds = 0;
    double peakMegabytes = 0;
};

constexpr std::string_view kWindowOption = "--window";
constexpr std::string_view kLoadOption = "--load";

/// In the process that the bench starts for it: the loader reads the file, and the process prints the megabytes
/// that it held above what it held before.
int LoadInProcess(const Path& file) {
    test::CoreServices core;
    const double idle = bench::PeakMegabytes();
    LoadSeconds(file);
    std::cout << bench::PeakMegabytes() - idle << std::endl;
    return 0;
}

/// The megabytes that loading the file takes, in a process of its own, against the file's own.
std::pair<double, double> LoadMemory(const Path& file) {
    const Path self = std::filesystem::read_symlink("/proc/self/exe");
    std::istringstream result(test::ShellOutput(
        Format("%s %s %s", test::ShellQuote(self.string()), kLoadOption, test::ShellQuote(file.string()))));
    double held = 0;
    if (!(result >> held))
        throw std::runtime_error("the load gave no figure");
    return {held, static_cast<double>(std::filesystem::file_size(file)) / (1 << 20)};
}

/// In the process that the bench starts for it: the window loads the file, and the process prints its seconds and
/// its peak memory.
int LoadInWindow(const Path& file) {
    test::CoreServices core;
    test::TestApplication();
    AnalyserWindow window;
    window.show();
    const double seconds = bench::Seconds([&] {
        window.LoadProtocol(AnalyserWindow::LoadMode::File, file);
        // The reader's end comes through the queue behind every job it reported, so all are shown when it is handled.
        while (window.Loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    if (window.Jobs().AddCount() == 0)
        throw std::runtime_error("the window showed no job");
    std::cout << seconds << ' ' << bench::PeakMegabytes() << std::endl;
    return 0;
}

WindowLoad WindowSeconds(const Path& file) {
    const Path self = std::filesystem::read_symlink("/proc/self/exe");
    std::istringstream result(test::ShellOutput(
        Format("%s %s %s", test::ShellQuote(self.string()), kWindowOption, test::ShellQuote(file.string()))));
    WindowLoad load;
    if (!(result >> load.seconds >> load.peakMegabytes))
        throw std::runtime_error("the window's load gave no figures");
    return load;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && argv[1] == kWindowOption)
        return LoadInWindow(argv[2]);
    if (argc == 3 && argv[1] == kLoadOption)
        return LoadInProcess(argv[2]);

    test::CoreServices core;
    const Path tenth = core.Root() / "QX-Protocol-100MB.txt";
    const Path small = core.Root() / "QX-Protocol-256MB.txt";
    const Path large = core.Root() / "QX-Protocol-1GB.txt";
    const Path sparse = core.Root() / "QX-Protocol-sparse-256MB.txt";
    WriteProtocol(tenth, (1LL << 30) / 10);
    WriteProtocol(small, 256LL << 20);
    WriteProtocol(large, 1LL << 30);
    WriteSparseProtocol(sparse, 256LL << 20);
    const auto [denseHeld, denseSize] = LoadMemory(large);
    const auto [sparseHeld, sparseSize] = LoadMemory(sparse);
    DeleteFile(sparse);
    // The window first, each load in a process of its own, before this one holds any jobs.
    const WindowLoad tenthInWindow = WindowSeconds(tenth);
    const WindowLoad largeInWindow = WindowSeconds(large);
    DeleteFile(tenth);
    const double smallLoad = LoadSeconds(small);
    DeleteFile(small);
    const double largeLoad = LoadSeconds(large);
    const double loaderPeak = bench::PeakMegabytes();
    const double baseline = XmllintSeconds(large);
    bench::ReportRatio("loading a 1 GB protocol against xmllint --stream on it", largeLoad, baseline, 2);
    bench::ReportRatio("loading 1 GB against 256 MB (4 times the data: linear is 4)", largeLoad, smallLoad, 4.4);
    bench::ReportAmount("memory after loading 1 GB", loaderPeak, "MB", 8'000);
    bench::ReportRatio("memory that the jobs of 1 GB hold, to the protocol's size", denseHeld, denseSize, 1.5, "MB");
    bench::ReportRatio("the same for 256 MB of the program's own lines (few jobs)", sparseHeld, sparseSize, 1.5, "MB");
    bench::ReportRatio("the window loading 1 GB against the loader alone", largeInWindow.seconds, largeLoad, 2);
    bench::ReportRatio("the window loading 1 GB against 100 MB (linear is 10)", largeInWindow.seconds,
                       tenthInWindow.seconds, 11);
    bench::ReportRatio("the window's peak memory loading 1 GB against the loader's", largeInWindow.peakMegabytes,
                       loaderPeak, 1.5, "MB");
}
