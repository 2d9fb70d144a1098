// How long the main thread is busy at a stretch while the EDI page shows an archive month of 100,000 messages, read
// by the page's reader thread. A timer every 5 ms measures the longest gap. Then how long a content filter over the
// month takes, beside a `grep` over the same texts in one file.
//
// Then the web interface's inbox page of 10,000 messages as partners send them (`VariedInterchanges`: several types,
// partners, dates and sizes, files of one message beside files of hundreds), beside `xsltproc` applying the page's
// style sheet to the same list's XML; ten clients asking for it at once, beside one alone, and the floor that the
// cores which the machine's other work left free set for them; the process's memory once the server rests after them,
// beside its memory before the pages (within 1.5 times); and the page of 100,000 beside one of 10,000 in turns: the
// outbox's, of as many messages of the same making, whose page costs what the inbox's of 10,000 did.

#include "bench/support/edi_mix.h"
#include "bench/support/measure.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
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
#include "remote/message_hub.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "users/remote_user_db.h"
#include "web/modules/mod_edi.h"
#include "web/server/web_server.h"
#include "web/support/web_fixture.h"
#include "web/web_settings.h"

#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <regex>
#include <sys/resource.h>
#include <thread>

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

/// The list's messages, whichever file holds them.
int ListMessages(TMessageList& list) {
    int messages = 0;
    for (int item = 0; item < list.GetCount(); ++item)
        messages += std::max(1, list.GetMsg(item).GetChildCount());
    return messages;
}

/// The inbox, or the outbox, receives varied files until it holds `count` messages, from the partners given.
void FillBox(TEDIAutoConvert& edi, const std::vector<test::TestPartner>& partners, int count,
             TEDIViewMode mode = TEDIViewMode::evmInbox) {
    TMessageList& list = mode == TEDIViewMode::evmInbox ? edi.MsgList_In() : edi.MsgList_Out();
    const int held = ListMessages(list);
    const std::vector<bench::EdiFile> files =
        bench::VariedInterchanges(count - held, static_cast<int>(partners.size()), held);
    bench::CheckEvaluates(files);
    list.BeginUpdate();
    for (const bench::EdiFile& file : files) {
        MemoryStream stream{Bytes(file.bytes)};
        edi.AddToDatabase(stream, partners[static_cast<std::size_t>(file.partner)].keyCode, mode);
    }
    list.EndUpdate();
}

/// The web interface on the bench's services, with one user who sees every partner.
class WebInterface {
public:
    explicit WebInterface(test::EdiProcessingServices& services) : root_(services.Root()) {
        RegisterUsers(services.GetServices());
        RegisterMessageHub(services.GetServices());
        if (!OdetteInit().InitModule("REMOTEUSER"))
            throw Exception("No remote users");
        DefineWebSettings();
        TRemoteUser user = RemoteUserDB()->CreateNewUser("ann");
        user.SetPassword("pw word");
        user.Save();
        user.AddToGroup(kHTTPUsers);
        user.Save();
        Settings().Set(kHttpActive, true);
        Settings().Set(kHttpPort, 0);
        THTTPServerConfig config;
        config.httpBaseDir = test::SourceDir() / "data/http";
        config.tempDirRoot = root_ / "webtemp";
        config.listenAddress = test::LoopbackAddress();
        // The bench's one user is logged in once alone and once for each of the clients side by side.
        config.sessionsPerUser = 20;
        server_ = std::make_unique<TODHTTPServer>(config);
        server_->Start();
    }

    /// A client of its own, logged in; from the loopback address `source` when given.
    test::WebClient Client(const std::string& source = {}) const {
        test::WebClient client(server_->Port(), source);
        if (!client.Login("ann", "pw word"))
            throw Exception("The login failed");
        return client;
    }

    /// Waits until the server's connection threads have ended, half a minute after their last call.
    void AwaitRest() const {
        for (int second = 0; second < 90 && server_->WaitingThreads() > 0; ++second)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }

    /// The seconds that the inbox page, or the outbox's, takes; throws unless it lists `count` messages.
    static double Page(test::WebClient& client, int count, const std::string& path = "/edi/in") {
        test::RawAnswer answer;
        const double seconds = bench::Seconds([&] { answer = client.Get(path); });
        if (answer.status == 0)
            throw Exception("The server closed the call for the inbox page without an answer");
        if (answer.status != 200 || Rows(answer.body) != count)
            throw Exception(
                Format("The inbox page has %d of %d messages (%d)", Rows(answer.body), count, answer.status));
        return seconds;
    }

    static int Rows(const std::string& page) {
        int rows = 0;
        for (std::size_t at = page.find("<td class=\"num\">"); at != std::string::npos;
             at = page.find("<td class=\"num\">", at + 1))
            ++rows;
        return rows;
    }

    /// `xsltproc` applying the page's own templates, each tag put as a word, to the list's XML as the page gets it
    /// (with its dates in the reader's form, which the page's sheet takes from it).
    double XsltprocSeconds(TEDIAutoConvert& edi) const {
        XmlDocument document;
        WriteEDIList(document.CreateRoot("qx5").AppendElement("edi"), edi.MsgList_In(), TEDIMsgFilter{}, "en");
        const Path xml = root_ / "inbox.xml";
        test::Spit(xml, document.Node().ToXml());
        std::string templates = test::Slurp(test::SourceDir() / "data/http/templates/edi/edibox.xsl");
        // The module's language strings, which the page puts outside every template, are no part of the list.
        templates = std::regex_replace(templates, std::regex("<%/edi/language%>"), "");
        // The page's frame with its shared templates (dates, sort marks), the list's where the request's go; the
        // menu's and the language strings are no part of it either.
        std::string frame = test::Slurp(test::SourceDir() / "data/http/templates/index.xsl");
        frame = std::regex_replace(frame, std::regex("<%/root/language%><%menu%>"), "");
        frame.replace(frame.find("<%request%>"), 11, std::regex_replace(templates, std::regex("<%[^%]*%>"), "word"));
        const Path sheet = root_ / "edibox-standalone.xsl";
        test::Spit(sheet, frame);
        return bench::Seconds(
            [&] {
                test::ShellOutput(Format("xsltproc %s %s > /dev/null", test::ShellQuote(sheet.string()),
                                         test::ShellQuote(xml.string())));
            },
            3);
    }

private:
    Path root_;
    std::unique_ptr<TODHTTPServer> server_;
};

/// This process's memory now, in kB.
double ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(6));
    }
    return 0;
}

/// The processor time that this process has used so far, all its threads together.
double ProcessSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// The inbox page of 10,000 messages beside xsltproc, ten clients at once beside one, 100,000 beside 10,000.
void WebInbox(test::EdiProcessingServices& services, const std::vector<test::TestPartner>& partners) {
    constexpr int kFew = 10'000;
    constexpr int kClients = 10;
    WebInterface web(services);
    FillBox(services.Edi(), partners, kFew);
    test::WebClient alone = web.Client();
    const double start = ResidentKilobytes();
    WebInterface::Page(alone, kFew); // the style sheet is compiled once
    const bench::Turns page = bench::TakeTurns(
        5, [&] { return WebInterface::Page(alone, kFew); }, [&] { return web.XsltprocSeconds(services.Edi()); });
    bench::ReportTurns("the web inbox page of 10,000 messages, to xsltproc with its style sheet on its XML", page, 1.3);

    // Ten users, each from an address of their own, as users are.
    std::vector<test::WebClient> clients;
    for (int client = 0; client < kClients; ++client)
        clients.push_back(web.Client(Format("127.35.0.%d", client + 1)));
    // The processor time of this process, server and clients, in each turn: whether the pages cost more side by side
    // or waited for a core. And the cores that the machine's other work left free during the ten: the ten pages'
    // processor time spread over those (ten at most, a page a core) is the least time that the ten could take here.
    std::vector<double> tenCpu;
    std::vector<double> oneCpu;
    std::vector<double> freeCores;
    const auto withCpu = [](std::vector<double>& cpu, const std::function<double()>& work) {
        const double before = ProcessSeconds();
        const double seconds = work();
        cpu.push_back(ProcessSeconds() - before);
        return seconds;
    };
    const bench::Turns together = bench::TakeTurns(
        5,
        [&] {
            const double idle = bench::IdleCoreSeconds();
            const double seconds = withCpu(tenCpu, [&] {
                return bench::Seconds([&] {
                    std::vector<std::jthread> threads;
                    for (test::WebClient& client : clients)
                        threads.emplace_back([&client] { WebInterface::Page(client, kFew); });
                });
            });
            freeCores.push_back((bench::IdleCoreSeconds() - idle + tenCpu.back()) / seconds);
            return seconds;
        },
        [&] { return withCpu(oneCpu, [&] { return WebInterface::Page(alone, kFew); }); });
    bench::ReportTurns("ten clients at once, each one page, to one client's page (8 times the rate: 1.25)", together,
                       1.25);
    std::vector<double> floors;
    for (std::size_t turn = 0; turn < freeCores.size(); ++turn)
        floors.push_back(tenCpu[turn] / std::clamp(freeCores[turn], 1.0, double(kClients)) / together.baseline[turn]);
    std::cout << Format("%-64s %7.2f x   (no goal: the cores free during the ten %.1f of %u, medians)",
                        "floor: their processor time over the cores left free, to one page", bench::Median(floors),
                        bench::Median(freeCores), std::thread::hardware_concurrency())
              << std::endl;
    const double ten = bench::Median(tenCpu);
    const double one = bench::Median(oneCpu);
    std::cout << Format("%-64s %7.2f x   (no goal: %.4g s to %.4g s; %.1f cores busy on the ten, of %u)",
                        "the ten pages' processor time, to ten times one page's", ten / (kClients * one), ten,
                        kClients * one, ten / bench::Median(together.measured), std::thread::hardware_concurrency())
              << std::endl;

    // What stays of the ten pages' memory once the server rests: a page of 10,000 messages takes some 70 MB.
    const double busy = ResidentKilobytes();
    web.AwaitRest();
    const double rested = ResidentKilobytes();
    std::cout << Format("%-64s %7.2f x   (no goal: %.0f MB to %.0f MB; before the pages %.0f MB)",
                        "this process's memory at rest after the ten pages, to just after", rested / busy,
                        rested / 1024, busy / 1024, start / 1024)
              << std::endl;
    bench::ReportRatio("its memory at rest after the pages, to before them", rested, start, 1.5, "kB");

    // The page of 100,000 is measured in turns with one of 10,000, so that the machine's load, which other work
    // changes from minute to minute, meets both alike: the outbox takes as many messages of the same making as the
    // inbox holds now, and its page costs as much, as the turns before the inbox grows show.
    const auto outbox = [&] { return WebInterface::Page(alone, kFew, "/edi/out"); };
    FillBox(services.Edi(), partners, kFew, TEDIViewMode::evmOutbox);
    outbox(); // its first page
    const bench::Turns boxes = bench::TakeTurns(5, outbox, [&] { return WebInterface::Page(alone, kFew); });
    std::vector<double> boxRatios;
    for (std::size_t turn = 0; turn < boxes.measured.size(); ++turn)
        boxRatios.push_back(boxes.measured[turn] / boxes.baseline[turn]);
    std::cout << Format("%-64s %7.2f x   (no goal: the median of the turns' ratios)",
                        "the web outbox page of as many messages, to the inbox's", bench::Median(boxRatios))
              << std::endl;
    FillBox(services.Edi(), partners, kRows);
    // As the pages of 10,000 were measured after a first one: the first page of 100,000 grows the process by some
    // hundreds of megabytes, which the pages after it find at hand.
    WebInterface::Page(alone, kRows);
    std::vector<double> manyCpu;
    std::vector<double> fewCpu;
    const bench::Turns many = bench::TakeTurns(
        5, [&] { return withCpu(manyCpu, [&] { return WebInterface::Page(alone, kRows); }); },
        [&] { return withCpu(fewCpu, outbox); });
    bench::ReportTurns("the web inbox page of 100,000 messages, to the outbox's of 10,000 (linear is 10)", many, 11);
    std::cout << Format("%-64s %7.2f x   (no goal: %.4g s to %.4g s, server and client, medians)",
                        "its processor time, the same", bench::Median(manyCpu) / bench::Median(fewCpu),
                        bench::Median(manyCpu), bench::Median(fewCpu))
              << std::endl;
}

} // namespace

int main() {
    test::TestApplication();
    test::EdiProcessingServices services;
    const test::TestPartner partner = services.AddEdiPartner("Acme");
    std::vector<test::TestPartner> partners{partner};
    for (const char* name : {"Bolt & Nut GmbH", "Castor Logistics", "Delta Stanzwerk"})
        partners.push_back(services.AddEdiPartner(name));
    const std::string message = test::Interchange(test::DelforMessage("N000000"), 1);
    MemoryStream stream{Bytes(message)};
    services.Edi().AddToDatabase(stream, partner.keyCode, TEDIViewMode::evmInbox);
    FillArchive(services.Edi());

    TfrEDIModule page;
    page.InitFrame();
    QTreeWidget tree;
    auto* archives = new QTreeWidgetItem(&tree, QStringList{"Archives"});
    page.Archive().UpdateBackupDBList(*archives);
    const QTreeWidgetItem& month = *archives->child(0)->child(0)->child(0);
    page.resize(900, 600);
    page.show();
    page.SelectArchiveNode(month);
    const double longest =
        LongestBusy([&] { return !page.Archive().Loading() && page.Archive().Model().TopCount() == kRows; });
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
    if (page.Archive().Model().TopCount() != kRows || page.Archive().View().model()->rowCount() != 0)
        throw Exception("The content filter let rows through");
    bench::ReportRatio("a content filter over 100,000 archive messages, to grep over their texts", filtering, grep, 2);
    bench::ReportAmount("longest main-thread stretch while the content filter runs and hides the rows", filterBusy,
                        "ms", 100);

    WebInbox(services, partners);
}
