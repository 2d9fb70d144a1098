// The web interface as its users meet it: the real `qx5 -WinSrvc`, asked by Python's own HTTP client from an address
// for each user. Its EDI inbox holds 10,000 messages of varied files (`VariedInterchanges`) that the program took in
// itself, through a folder rule for each of four partners. Ten users asking for the inbox page at once, to one alone
// (within 1.25 times; the clients' own time lies in both), beside the floor that the cores which the machine's other
// work left free set in each turn; the program's memory 3 s after the ten pages, above its memory before them, to ten
// times the page's size (within 2 times); the login page from 50 clients at once, to from 10 (as many answers a second
// or more), beside the program's processor time for each; and the login page after 100,000 visits without a cookie,
// to a fresh twin's in turns (within 1.1 times), and the same of the instance that served the inbox. The in-process
// figures of the same pages are those of `bench_web` and `bench_edi_archive`. SERVICE_BENCH_VISITS sets the number of
// visits.

#include "automation/rule_file.h"
#include "bench/support/edi_mix.h"
#include "bench/support/measure.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "edi/support/edi_fixture.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "users/remote_user_db.h"
#include "web/web_settings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

namespace qx5::bench {
namespace {

constexpr int kMessages = 10'000;
constexpr int kPartners = 4;
constexpr int kEdiUsers = 10;
constexpr int kFewClients = 10;
constexpr int kManyClients = 50;

/// The drop folder of partner `n`, as its rule names it.
std::string DropFolder(int n) {
    return Format("$DATA$\\Drop\\P%d", n);
}

/// Partners whose received files go to the EDI processing, a rule for each that takes the files of its folder as
/// received from it, and the web's users.
void Prepare(test::CoreServices& data) {
    RegisterPartners(data.GetServices());
    TAutoRules rules;
    for (int n = 0; n < kPartners; ++n) {
        const test::TestPartner partner = test::AddOFTPPartner(Format("Partner %d", n), [](TOFTPPartnerEdit& edit) {
            edit.SetEDISettings({.ediActive = true, .fileMask = "*"});
        });
        AutoRuleSettings settings{.sourceDir = DropFolder(n),
                                  .sourceMask = "*.edi",
                                  .procOptions = {TProcessingOption::poOverrideDefaultEDI},
                                  .targetKeyCode = partner.keyCode};
        settings.SetRuleType(TAutoRuleType::arExternalEDI);
        settings.active = true;
        rules.AddRule(TAutoRule(std::move(settings)));
    }
    WriteRuleFile(DirMan().Decode("$PREF$\\autorules.xml"), rules);
    RegisterUsers(data.GetServices());
    if (!OdetteInit().InitModule("REMOTEUSER"))
        throw Exception("No remote users");
    for (int n = 0; n < kManyClients; ++n) {
        TRemoteUser user = RemoteUserDB()->CreateNewUser(Format("u%d", n));
        user.SetPassword(Format("Pw-%d", n));
        user.AddToGroup(kHTTPUsers);
        user.Save();
    }
    RemoteUserDB()->WriteToDisk();
    DefineWebSettings();
    Settings().Set(kHttpActive, true);
    Settings().Set(kHttpPort, TcpListener(0).Port());
    data.Restart();
}

/// The varied files go into the partners' folders, each under a name that the rules take only once it is whole.
void Deliver(const Path& root) {
    int number = 0;
    for (const EdiFile& file : VariedInterchanges(kMessages, kPartners)) {
        const Path folder = root / "Drop" / Format("P%d", file.partner);
        ForceDirectories(folder);
        const Path part = folder / Format("f%05d.part", number);
        test::Spit(part, file.bytes);
        std::filesystem::rename(part, folder / Format("f%05d.edi", number++));
    }
}

/// Files that the rules have not taken yet.
int Waiting(const Path& root) {
    int waiting = 0;
    for (int n = 0; n < kPartners; ++n) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root / "Drop" / Format("P%d", n), error))
            waiting += entry.path().extension() == ".edi" ? 1 : 0;
    }
    return waiting;
}

int Run() {
    {
        // Every message of the mix must be one that the program evaluates without an error, as partners send them.
        const test::EdiServices edi;
        CheckEvaluates(VariedInterchanges(kMessages, kPartners));
    }
    // The data roots of two twins for the visits, one that has them and one that makes none, prepared first: one
    // set of services at a time.
    const test::TempDir freshRoot;
    const test::TempDir visitedRoot;
    const auto prepared = [](const Path& root) {
        test::CoreServices twin(root);
        Prepare(twin);
        return Settings().Get(kHttpPort);
    };
    const int freshPort = prepared(freshRoot.Get());
    const int visitedPort = prepared(visitedRoot.Get());
    test::CoreServices data;
    Prepare(data);
    const int port = Settings().Get(kHttpPort);
    test::Instance qx5(data.Root());
    if (!qx5.Start()) {
        std::cerr << qx5.Output();
        return 1;
    }
    const Path load = test::SourceDir() / "bench/support/web_load.py";
    setenv("WEB_BENCH_SERVER", std::to_string(qx5.ProcessId()).c_str(), 1);
    const auto loadOutput = [&](const std::string& arguments) {
        return test::ShellOutput(
            Format("/usr/bin/python3 %s %s %d %s", test::ShellQuote(load.string()), qx5.Address(), port, arguments));
    };

    Deliver(data.Root());
    for (int second = 0; second < 900 && Waiting(data.Root()) > 0; ++second)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    std::istringstream inbox(loadOutput(Format("inbox %d %d", kEdiUsers, kMessages)));
    Turns pages;
    std::vector<double> floors;
    for (int turn = 0; turn < 5; ++turn) {
        double alone = 0;
        double together = 0;
        double floor = 0;
        inbox >> alone >> together >> floor;
        pages.baseline.push_back(alone);
        pages.measured.push_back(together);
        floors.push_back(floor / alone);
    }
    double bytes = 0;
    double rest = 0;
    double peak = 0;
    double after = 0;
    inbox >> bytes >> rest >> peak >> after;
    if (!inbox)
        throw Exception("The inbox load gave no figures");
    // The pages listed every message, so all are evaluated by now: none of them may have failed in the program.
    const std::string protocol = test::Slurp(data.Root() / "Log/QX-Protocol.txt");
    for (std::size_t at = protocol.find("<swevent type=\"3\""); at != std::string::npos;
         at = protocol.find("<swevent type=\"3\"", at + 1))
        if (const std::string error = protocol.substr(at, protocol.find('\n', at) - at);
            error.find("|EDI|") != std::string::npos)
            throw Exception("The program's evaluation of the varied mix failed: " + error);
    ReportTurns("ten users' inbox pages of 10,000 messages at once, to one user's", pages, 1.25);
    std::cout << Format("%-64s %7.2f x   (no goal: median of the turns %s)\n",
                        "floor: their processor time over the cores left free, to one", Median(floors), [&] {
                            std::string each;
                            for (const double floor : floors)
                                each += Format("%s%.2f", each.empty() ? "" : ", ", floor);
                            return each;
                        }());
    std::cout << Format("%-64s %7.2f MB (no goal: the program's peak in the turns %.0f MB, before them %.0f MB)\n",
                        "the inbox page's size", bytes / 1e6, peak / 1024, rest / 1024);
    ReportRatio("memory 3 s after the ten pages, above before, to ten pages' size", (after - rest) * 1024,
                kEdiUsers * bytes, 2, "B");

    const auto rates = [&] {
        std::istringstream lines(loadOutput(Format("rates 2 %d %d", kFewClients, kManyClients)));
        Turns turns;
        std::vector<double> fewCpu;
        std::vector<double> manyCpu;
        for (int turn = 0; turn < 2; ++turn) {
            int clients = 0;
            double few = 0;
            double many = 0;
            double cpu = 0;
            lines >> clients >> few >> cpu;
            fewCpu.push_back(cpu);
            lines >> clients >> many >> cpu;
            manyCpu.push_back(cpu);
            turns.baseline.push_back(1 / few);
            turns.measured.push_back(1 / many);
        }
        return std::tuple{turns, Median(fewCpu), Median(manyCpu)};
    };
    const auto [clients, fewCpu, manyCpu] = rates();
    ReportTurns("time of a login page with 50 clients at once, to with 10", clients, 1.0);
    std::cout << Format("%-64s %7.2f x   (no goal: %.3g ms to %.3g ms)\n",
                        "the program's processor time for each, the same", manyCpu / fewCpu, manyCpu * 1000,
                        fewCpu * 1000);

    // After the visits, beside a twin of the same making that had none, in turns, so that the machine's load, which
    // other work changes from minute to minute, meets both alike. The instance that served the inbox above has as
    // many visits and is measured in the same turns: what its history adds to them.
    test::Instance fresh(freshRoot.Get());
    test::Instance visited(visitedRoot.Get());
    for (test::Instance* twin : {&fresh, &visited}) {
        if (!twin->Start()) {
            std::cerr << twin->Output();
            return 1;
        }
    }
    const char* visitCount = std::getenv("SERVICE_BENCH_VISITS");
    const int visits = visitCount ? std::atoi(visitCount) : 100000;
    loadOutput(Format("visits %d", visits));
    test::ShellOutput(Format("/usr/bin/python3 %s %s %d visits %d", test::ShellQuote(load.string()), visited.Address(),
                             visitedPort, visits));
    Turns afterVisits;
    Turns afterInbox;
    std::vector<double> visitedCpu;
    std::vector<double> freshCpu;
    std::vector<double> inboxCpu;
    // Five turns, each in the other order than the one before, so that a load that rises or falls over the turns
    // meets all alike too.
    for (int turn = 0; turn < 5; ++turn) {
        std::vector<std::tuple<test::Instance*, int, std::vector<double>*, std::vector<double>*>> order{
            {&visited, visitedPort, &afterVisits.measured, &visitedCpu},
            {&fresh, freshPort, &afterVisits.baseline, &freshCpu},
            {&qx5, port, &afterInbox.measured, &inboxCpu}};
        if (turn % 2 != 0)
            std::ranges::reverse(order);
        for (const auto& [instance, instancePort, seconds, cpu] : order) {
            setenv("WEB_BENCH_SERVER", std::to_string(instance->ProcessId()).c_str(), 1);
            double rate = 0;
            double each = 0;
            std::istringstream(
                test::ShellOutput(Format("/usr/bin/python3 %s %s %d rate 2 %d", test::ShellQuote(load.string()),
                                         instance->Address(), instancePort, kFewClients))) >>
                rate >> each;
            seconds->push_back(1 / rate);
            cpu->push_back(each);
        }
        afterInbox.baseline.push_back(afterVisits.baseline.back());
    }
    ReportTurns(Format("time of a login page after %d visits, to a fresh instance's", visits), afterVisits, 1.1);
    std::cout << Format("%-64s %7.2f x   (no goal: %.3g ms to %.3g ms)\n",
                        "the program's processor time for each, the same", Median(visitedCpu) / Median(freshCpu),
                        Median(visitedCpu) * 1000, Median(freshCpu) * 1000);
    std::cout << Format("%-64s %7.2f x   (no goal: %.3g ms to %.3g ms of processor time)\n",
                        "the same for the instance that served the inbox, after as many",
                        Median(afterInbox.measured) / Median(afterInbox.baseline), Median(inboxCpu) * 1000,
                        Median(freshCpu) * 1000);
    if (visited.Stop() != 0)
        return 1;
    if (fresh.Stop() != 0)
        return 1;
    return qx5.Stop() == 0 ? 0 : 1;
}

} // namespace
} // namespace qx5::bench

int main() {
    return qx5::bench::Run();
}
