// The web interface of the real program: the login page's rate after 100,000 visits without a cookie (within 10 %
// of a fresh instance's of the same making, the two measured in turns, each turn the best of three windows after the
// same warm-up, beside the server's processor time for a page); one logged-in client alone listing its partners, then
// 200 clients, each logged in from an address of its own, doing so at once (all served, the median at most 5 times that
// of one alone), and the same for their logins, whose password checks cost what they must (no goal); each beside the
// floor that the machine's cores set; the program's memory once its connection threads have ended after the bursts, to
// its memory before them (within 1.5 times); then one upload of 1 GiB with the program's peak memory below 100 MB.
// WEB_BENCH_VISITS sets the number of visits. WEB_BENCH_MB sets the size of the upload (1024 unless set). With
// WEB_BENCH_SERVE set the program is left running on its address until a line is read from standard input.
// WEB_BENCH_BURSTS=N runs only the 200 clients' pages and logins, N times on one instance, a line each.

#include "bench/support/measure.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "users/remote_user_db.h"
#include "web/web_settings.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace qx5::bench {
namespace {

constexpr int kClients = 200;

/// A figure of the process's status file: "VmHWM" (its peak memory), "VmRSS" (its memory now), "Threads".
double StatusOf(int pid, std::string_view field) {
    std::ifstream status(Format("/proc/%d/status", pid));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(std::string(field) + ":"))
            return std::stod(line.substr(field.size() + 1));
    }
    return 0;
}

double PeakMegabytesOf(int pid) {
    return StatusOf(pid, "VmHWM") / 1024;
}

void MakeFile(const Path& file, int megabytes) {
    TFileStreamEx out(file, FileMode::Create);
    const Bytes block = test::Noise(1024 * 1024);
    for (int i = 0; i < megabytes; ++i)
        out.Write(block);
}

/// How often the bursts alone are to run (WEB_BENCH_BURSTS); 0 for the whole bench.
int BurstsAlone() {
    const char* bursts = std::getenv("WEB_BENCH_BURSTS");
    return bursts ? std::max(std::atoi(bursts), 0) : 0;
}

/// Two partners, the web's users and the web server on a port of its own; the partner the upload is for.
test::TestPartner Prepare(test::CoreServices& core) {
    RegisterPartners(core.GetServices());
    ProvidePartnerTable();
    test::TestPartner acme = test::AddOFTPPartner("Acme");
    test::AddOFTPPartner("Bolt & Nut GmbH");
    RegisterUsers(core.GetServices());
    if (!OdetteInit().InitModule("REMOTEUSER"))
        throw Exception("No remote users");
    for (int n = 0; n < kClients; ++n) {
        TRemoteUser user = RemoteUserDB()->CreateNewUser(Format("u%d", n));
        user.SetPassword(Format("Pw-%d", n));
        user.AddToGroup(kHTTPUsers);
        user.Save();
    }
    RemoteUserDB()->WriteToDisk();
    DefineWebSettings();
    Settings().Set(kHttpActive, true);
    Settings().Set(kHttpPort, TcpListener(0).Port());
    // Each run of the bursts logs every user in twice more, the first user seven times, and none logs out.
    if (const int bursts = BurstsAlone())
        Settings().Set(kHttpSessionsPerUser, 8 * bursts + Settings().Get(kHttpSessionsPerUser));
    core.Restart();
    return acme;
}

struct AtOnce {
    double alone = 0;
    double together = 0;
    int served = 0;
    int errors = 0;
    double floor = 0;  ///< the median that the processor time of server and clients allows on this machine's cores
    double server = 0; ///< processor seconds of the server for one client
    double client = 0; ///< and of the client itself
};

/// One logged-in client's page alone and the 200 clients' pages at once, then the same for their logins.
std::pair<AtOnce, AtOnce> RunBursts(const test::Instance& qx5, int port) {
    const Path load = test::SourceDir() / "bench/support/web_load.py";
    setenv("WEB_BENCH_SERVER", std::to_string(qx5.ProcessId()).c_str(), 1);
    std::istringstream latency(test::ShellOutput(Format(
        "/usr/bin/python3 %s %s %d latency %d", test::ShellQuote(load.string()), qx5.Address(), port, kClients)));
    std::pair<AtOnce, AtOnce> bursts;
    for (AtOnce* burst : {&bursts.first, &bursts.second})
        latency >> burst->alone >> burst->together >> burst->served >> burst->errors >> burst->floor >> burst->server >>
            burst->client;
    return bursts;
}

/// The bursts alone, again and again on one instance: a line for each run.
int RepeatBursts(test::Instance& qx5, int port, int runs) {
    bool allServed = true;
    for (int run = 1; run <= runs; ++run) {
        const auto [pages, logins] = RunBursts(qx5, port);
        allServed = allServed && pages.served == kClients && logins.served == kClients;
        std::cout << Format("run %d: pages %.2f x (%.3g ms to %.3g ms, %d served), logins %.2f x (%.3g ms to %.3g ms, "
                            "%d served), memory %.1f MB\n",
                            run, pages.together / pages.alone, pages.together * 1000, pages.alone * 1000, pages.served,
                            logins.together / logins.alone, logins.together * 1000, logins.alone * 1000, logins.served,
                            StatusOf(qx5.ProcessId(), "VmRSS") / 1024)
                  << std::flush;
    }
    return qx5.Stop() == 0 && allServed ? 0 : 1;
}

int Run() {
    // The twin that makes no visits, prepared first: one set of services at a time.
    const test::TempDir freshRoot;
    int freshPort = 0;
    {
        test::CoreServices freshData(freshRoot.Get());
        Prepare(freshData);
        freshPort = Settings().Get(kHttpPort);
    }
    test::CoreServices core;
    const test::TestPartner acme = Prepare(core);
    const int port = Settings().Get(kHttpPort);

    test::Instance qx5(core.Root());
    if (!qx5.Start()) {
        std::cerr << qx5.Output();
        return 1;
    }
    if (std::getenv("WEB_BENCH_SERVE")) {
        test::Spit(acme.inDir / "DELFOR 2026-12-29.edi", "UNA:+.? 'UNB+UNOC:3+O0013ACME+O0013QX5+261229:0815+1'");
        test::Spit(acme.inDir / "Zeichnung \xc3\x9c"
                                "bersicht.pdf",
                   "%PDF-1.4 drawing");
        std::cout << Format("http://%s:%d/ pid %s user u1 password Pw-1\n", qx5.Address(), port, acme.keyCode)
                  << std::flush;
        std::string line;
        std::getline(std::cin, line);
        return qx5.Stop() == 0 ? 0 : 1;
    }
    const Path load = test::SourceDir() / "bench/support/web_load.py";
    const auto loadOutput = [&](const std::string& arguments) {
        return test::ShellOutput(
            Format("/usr/bin/python3 %s %s %d %s", test::ShellQuote(load.string()), qx5.Address(), port, arguments));
    };
    if (const int bursts = BurstsAlone(); bursts > 0) {
        // After the visits when WEB_BENCH_VISITS asks for them, as in the whole bench.
        if (const char* visitCount = std::getenv("WEB_BENCH_VISITS"))
            loadOutput(Format("visits %d", std::atoi(visitCount)));
        return RepeatBursts(qx5, port, bursts);
    }
    // The rate after the visits, in turns with the twin's, so that the machine's load, which other work changes from
    // minute to minute, meets both alike: each turn the best of three windows after the same warm-up; and the
    // server's processor time a page.
    test::Instance fresh(freshRoot.Get());
    if (!fresh.Start()) {
        std::cerr << fresh.Output();
        return 1;
    }
    setenv("WEB_BENCH_SERVER", std::to_string(qx5.ProcessId()).c_str(), 1);
    const char* visitCount = std::getenv("WEB_BENCH_VISITS");
    const int visits = visitCount ? std::atoi(visitCount) : 100000;
    loadOutput(Format("visits %d", visits));
    std::vector<double> rates[2];
    std::vector<double> cpus[2];
    const auto rateOf = [&](const test::Instance& instance, int instancePort, int which) {
        setenv("WEB_BENCH_SERVER", std::to_string(instance.ProcessId()).c_str(), 1);
        double rate = 0;
        double cpu = 0;
        std::istringstream(test::ShellOutput(Format("/usr/bin/python3 %s %s %d rate 2", test::ShellQuote(load.string()),
                                                    instance.Address(), instancePort))) >>
            rate >> cpu;
        rates[which].push_back(rate);
        cpus[which].push_back(cpu);
        return 1 / rate;
    };
    const Turns afterVisits = TakeTurns(
        5, [&] { return rateOf(qx5, port, 0); }, [&] { return rateOf(fresh, freshPort, 1); });
    setenv("WEB_BENCH_SERVER", std::to_string(qx5.ProcessId()).c_str(), 1);
    if (fresh.Stop() != 0)
        return 1;
    std::cout << Format("login pages a second: %.0f fresh, %.0f after %d visits without a cookie\n", Median(rates[1]),
                        Median(rates[0]), visits);
    ReportTurns("time of a login page after the visits, to a fresh instance's", afterVisits, 1.1);
    std::cout << Format("%-64s %7.2f x   (no goal: %.3g ms to %.3g ms)",
                        "the server's processor time for each, the same", Median(cpus[0]) / Median(cpus[1]),
                        Median(cpus[0]) * 1000, Median(cpus[1]) * 1000)
              << std::endl;

    const double restingBefore = StatusOf(qx5.ProcessId(), "VmRSS");
    const double threadsBefore = StatusOf(qx5.ProcessId(), "Threads");
    const auto [pages, logins] = RunBursts(qx5, port);
    const auto floor = [](const AtOnce& burst, const char* what) {
        std::cout << Format("%-64s %7.2f x   (no goal: %.4g s to %.4g s; processor time each %.3g ms of the server, "
                            "%.3g ms of the client)",
                            what, burst.floor / burst.alone, burst.floor, burst.alone, burst.server * 1000,
                            burst.client * 1000)
                  << std::endl;
    };
    std::cout << Format("%d clients at once, each logged in from its own address, a page each: %d served, %d failed\n",
                        kClients, pages.served, pages.errors);
    ReportRatio("median page of 200 logged-in clients at once, to one alone", pages.together, pages.alone, 5.0);
    floor(pages, "floor: their processor time over the machine's cores, halved");
    std::cout << Format("%d clients logging in at once, each from its own address: %d served, %d failed\n", kClients,
                        logins.served, logins.errors);
    std::cout << Format("%-64s %7.2f x   (no goal: %.4g s to %.4g s)",
                        "median login of 200 clients at once, to one alone", logins.together / logins.alone,
                        logins.together, logins.alone)
              << std::endl;
    floor(logins, "floor: their processor time over the machine's cores, halved");
    // The connection threads end half a minute after their last call, and the bursts' memory goes back with them.
    const auto rested = [&] { return StatusOf(qx5.ProcessId(), "Threads") <= threadsBefore; };
    for (int second = 0; second < 90 && !rested(); ++second)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    ReportRatio("program's memory at rest after the bursts, to before them", StatusOf(qx5.ProcessId(), "VmRSS"),
                restingBefore, 1.5, "kB");

    const char* size = std::getenv("WEB_BENCH_MB");
    const int megabytes = size ? std::atoi(size) : 1024;
    const test::TempDir scratch;
    MakeFile(scratch / "big.bin", megabytes);
    setenv("WEB_BENCH_PID", acme.keyCode.c_str(), 1);
    const double seconds =
        std::stod(test::ShellOutput(Format("/usr/bin/python3 %s %s %d upload %s", test::ShellQuote(load.string()),
                                           qx5.Address(), port, test::ShellQuote((scratch / "big.bin").string()))));
    std::cout << Format("%d MiB upload: %.2f s\n", megabytes, seconds);
    ReportAmount("program's peak memory", PeakMegabytesOf(qx5.ProcessId()), "MB", 100);
    return qx5.Stop() == 0 && pages.served == kClients && logins.served == kClients ? 0 : 1;
}

} // namespace
} // namespace qx5::bench

int main() {
    return qx5::bench::Run();
}
