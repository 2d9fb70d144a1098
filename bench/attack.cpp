// Two OFTP partners send files to the running program, one over TCP and one over TLS, an SFTP partner puts files, a
// web user browses and downloads and a remote user logs in; first undisturbed and then while attackers keep
// connections open to every port that listens (OFTP 3305, OFTP over TLS 6619, AS2 4443, SFTP 2222, web 8080, remote
// operation 10000 and its events 10001), opening a new one for each that the program closes: ATTACK_CONNECTIONS
// (10,000 unless set) to each port from a single address, and 1,000 to each from a hundred addresses. Half of them say
// nothing; the other half send the start of their first message and stop there: half an SSID, half a TLS ClientHello,
// half an SSH identification, half a request head. Each user must be served within twice its undisturbed time, no
// listener may go down, the program's memory stays below 200 MB, and its descriptors are back to their start within a
// minute after the attack.
//
// Before that, guessers at many addresses: while 30 addresses, five connections each, send wrong logins on the web form
// and 30 more wrong SSIDs on OFTP without pause, a web user, an OFTP partner and an SFTP user, each at an address of
// their own and each with one typo a moment ago, must get in with the right password within their own delay (under
// 5 s); and 200 browsers from one address, an office, must all get the login page, within three times what 200 from
// 200 addresses take. ATTACK_ONLY=guessers stops after these, ATTACK_ONLY=attack leaves them out.

#include "as2/as2_settings.h"
#include "bench/support/measure.h"
#include "channels/channel_settings.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "e2e/support/oftp_peer.h"
#include "foundation/text.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "platform/net/caller_admission.h"
#include "platform/ssh/ssh_key.h"
#include "remote/message_hub.h"
#include "security/certdb/cert_reference.h"
#include "security/certdb/cert_usage.h"
#include "security/support/security_fixture.h"
#include "sftp/sftp_partner.h"
#include "sftp/sftp_settings.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"
#include "users/remote_user_db.h"
#include "web/server/web_server.h"
#include "web/web_settings.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace qx5::bench {
namespace {

// The program listens on an address of its own, so the usual ports are free for it.
constexpr int kAS2Port = 4443;
constexpr int kSftpPort = 2222;
constexpr int kWebPort = 8080;
constexpr int kRemotePort = 10000;
/// A file that the OFTP partner sent before, which the web user downloads.
constexpr std::string_view kWebFile = "RECEIVED";

/// Keeps `count` connections to each port open, from the addresses named (comma-separated) in turn, and opens a new
/// one for each that the other side closes; every second one sends the start of its port's first message once
/// connected. Touches the file named once the first round is open. It takes as many descriptors as the system lets it,
/// and leaves the choice of its ports to the connect, so that one address reaches every port many thousand times.
constexpr std::string_view kAttacker = R"(
import resource, selectors, socket, sys, time
address, sources, count, ready = sys.argv[1], sys.argv[2].split(","), int(sys.argv[3]), sys.argv[4]
ports = [int(p) for p in sys.argv[5:]]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
IP_BIND_ADDRESS_NO_PORT = 24
# A TLS record that announces a ClientHello of 512 bytes, of which only the first few come.
hello = bytes([0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xfc, 0x03, 0x03]) + bytes(32)
starts = {3305: b'\x10\x00\x00\x3dX0013', 6619: hello, 4443: hello, 2222: b'SSH-2.0-', 8080: b'GET / HTTP/1.1\r\n'}
chooser = selectors.DefaultSelector()
turn = 0
def connect(port):
    global turn
    try:
        s = socket.socket()
    except OSError:
        return
    s.setblocking(False)
    s.setsockopt(socket.IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, 1)
    try:
        s.bind((sources[turn % len(sources)], 0))
        s.connect((address, port))
    except BlockingIOError:
        pass
    except OSError:
        s.close()
        return
    turn += 1
    start = starts.get(port, b'') if turn % 2 else b''
    chooser.register(s, selectors.EVENT_WRITE if start else selectors.EVENT_READ, (port, start))
for port in ports:
    for _ in range(count):
        connect(port)
open(ready, "w").close()
while True:
    for key, events in chooser.select(timeout=0.5):
        s = key.fileobj
        port, start = key.data
        if events & selectors.EVENT_WRITE:
            try:
                s.send(start)
                chooser.modify(s, selectors.EVENT_READ, (port, b''))
                continue
            except OSError:
                pass
        else:
            try:
                if s.recv(65536):
                    continue
            except BlockingIOError:
                continue
            except OSError:
                pass
        chooser.unregister(s)
        s.close()
        connect(port)
    time.sleep(0.01)
)";
/// A figure of the program's status in /proc, such as "VmHWM:" (in kB) or "Threads:".
double StatusFigureOf(int pid, std::string_view field) {
    std::ifstream status(Format("/proc/%d/status", pid));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field))
            return std::stod(line.substr(field.size()));
    }
    return 0;
}

double PeakMegabytesOf(int pid) {
    return StatusFigureOf(pid, "VmHWM:") / 1024;
}

long OpenDescriptorsOf(int pid) {
    return std::distance(std::filesystem::directory_iterator(Format("/proc/%d/fd", pid)), {});
}

/// The threads of the program by name, such as "QX5 - TCPIP line".
std::map<std::string, int> ThreadsOf(int pid) {
    std::map<std::string, int> names;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(Format("/proc/%d/task", pid), error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++names[name];
    }
    return names;
}

/// The processor seconds in `stat`, a /proc file of a process or of one of its threads.
double CpuSecondsIn(const Path& stat) {
    std::ifstream file(stat);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the name, which is in parentheses and may hold blanks: utime and stime are the 12th and 13th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 0; i < 13 && fields >> field; ++i) {
        if (i >= 11)
            ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// The processor seconds that the running threads of the program have taken, by name, the most first.
std::string BusiestThreadsOf(int pid) {
    std::map<std::string, double> seconds;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(Format("/proc/%d/task", pid), error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        seconds[name] += CpuSecondsIn(task.path() / "stat");
    }
    std::vector<std::pair<double, std::string>> sorted;
    for (const auto& [name, taken] : seconds)
        sorted.emplace_back(taken, name);
    std::ranges::sort(sorted, std::greater{});
    std::string text;
    for (std::size_t i = 0; i < std::min<std::size_t>(sorted.size(), 6); ++i)
        text += Format("%s%s %.1f s", i > 0 ? ", " : "", sorted[i].second, sorted[i].first);
    return text;
}

/// The most threads that the program ran while it was watched, and which they were then.
class ThreadWatch {
public:
    explicit ThreadWatch(int pid)
        : thread_([this, pid](const std::stop_token& stop) {
              while (!stop.stop_requested()) {
                  const double threads = StatusFigureOf(pid, "Threads:");
                  if (threads > peak_) {
                      std::map<std::string, int> names = ThreadsOf(pid);
                      const std::lock_guard lock(mutex_);
                      peak_ = threads;
                      names_ = std::move(names);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}

    double Peak() {
        const std::lock_guard lock(mutex_);
        return peak_;
    }
    /// The names that more than a few threads had at the peak, with their counts.
    std::string Busiest() {
        const std::lock_guard lock(mutex_);
        std::string text;
        for (const auto& [name, count] : names_) {
            if (count > 4)
                text += Format("%s%s: %d", text.empty() ? "" : ", ", name, count);
        }
        return text;
    }

private:
    std::mutex mutex_;
    double peak_ = 0;
    std::map<std::string, int> names_;
    std::jthread thread_;
};

struct Exchange {
    const test::Instance& qx5;
    const test::Peer& peer;
    const test::Peer& tlsPeer;
    CommandLine tlsOptions;
    std::vector<Path> files;
    Path sftpClient;
    int sftpPort = 0;
    std::string webPartner; ///< the key of the partner whose incoming file the web user downloads
    mutable int runs_ = 0;
    const std::filesystem::file_time_type firstRun_ = std::filesystem::file_time_type::clock::now();

    /// One who uses the program, and the peer whose report tells whether every file arrived.
    struct User {
        std::string name;
        CommandLine command;
        const test::Peer* sender = nullptr;
    };

    /// Both OFTP partners send their files, the SFTP partner puts as many; beside them a web user logs in and ten
    /// times lists the partners and the first partner's files and downloads one, and a remote user logs in.
    std::vector<User> Users() const {
        CommandLine call = peer.CallCommand(qx5.Address());
        CommandLine tlsCall = tlsPeer.CallCommand(qx5.Address(), "6619");
        tlsCall.insert(tlsCall.end(), tlsOptions.begin(), tlsOptions.end());
        for (const Path& file : files) {
            call.insert(call.end(), {"--send", file.native() + "," + file.filename().native() + ",U"});
            tlsCall.insert(tlsCall.end(), {"--send", file.native() + "," + file.filename().native() + ",U"});
        }
        const std::string answers = (test::SourceDir() / "tests/e2e/support/first_answer.py").string();
        return {
            {"OFTP partner", call, &peer},
            {"OFTP partner over TLS", tlsCall, &tlsPeer},
            {"SFTP partner",
             CommandLine{"sh", "-c",
                         Format("SSH_ASKPASS=%s SSH_ASKPASS_REQUIRE=force DISPLAY=none sftp -q -o "
                                "StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o PubkeyAuthentication=no "
                                "-P %d edi01@%s < %s > /dev/null",
                                test::ShellQuote((sftpClient / "askpass").string()), sftpPort, qx5.Address(),
                                test::ShellQuote((sftpClient / "commands").string()))}},
            {"web user",
             CommandLine{"/usr/bin/python3", (test::SourceDir() / "tests/e2e/support/web_visitor.py").string(),
                         qx5.Address(), std::to_string(kWebPort), "browse", "berta", "Berta-Pw-1", webPartner,
                         std::string(kWebFile), "10"}},
            {"OFTP caller who waits for the ready message, from 20 addresses in turn",
             CommandLine{"/usr/bin/python3", "-c",
                         "import socket, sys\n"
                         "for i in range(20):\n"
                         "    source = (sys.argv[2].rsplit('.', 1)[0] + '.' + str(i + 1), 0)\n"
                         "    with socket.create_connection((sys.argv[1], 3305), 60, source) as s:\n"
                         "        got = b''\n"
                         "        while b'READY' not in got:\n"
                         "            part = s.recv(100)\n"
                         "            assert part, got\n"
                         "            got += part\n",
                         qx5.Address(), Format("127.251.%d.0", getpid() & 255)}},
            {"remote user", CommandLine{"/usr/bin/python3", answers, "remote", qx5.Address(),
                                        std::to_string(kRemotePort), qx5.Address(), "berta", "Berta-Pw-1"}},
        };
    }

    /// Every user at once: the seconds that each took, none for one who was not served.
    std::map<std::string, std::optional<double>> Run() const {
        // The partners date their files by their time of change: a new time makes each run's files new ones, which
        // the program does not refuse as duplicates of the last.
        ++runs_;
        for (const Path& file : files)
            std::filesystem::last_write_time(file, firstRun_ + std::chrono::seconds(runs_));
        std::map<std::string, std::optional<double>> took;
        std::mutex mutex;
        {
            std::vector<std::jthread> running;
            for (const User& user : Users()) {
                running.emplace_back([&, user] {
                    const auto begin = std::chrono::steady_clock::now();
                    if (user.sender)
                        std::filesystem::remove(user.sender->Report());
                    Process process(user.command);
                    const std::optional<int> code = process.Wait(std::chrono::minutes(5));
                    if (!code) {
                        process.Kill();
                        process.Wait();
                    }
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                    // A partner is served once the program has acknowledged every file it sent.
                    const bool served =
                        code == 0 &&
                        (!user.sender || user.sender->Query("sum(s['outcome'] == 'EFPA' for s in r['sent'])") ==
                                             std::to_string(files.size()));
                    const std::lock_guard lock(mutex);
                    if (!served && user.sender)
                        std::cerr << user.name << " (" << (code ? *code : -1) << "): "
                                  << user.sender->Query("[(s.get('outcome'), s.get('reason')) for s in r['sent']]")
                                  << "\n";
                    took[user.name] = served ? std::optional(seconds) : std::nullopt;
                });
            }
        }
        return took;
    }
};

/// Guessers at 30 addresses on the web form and 30 on OFTP (tests/e2e/support/guessers.py), and three who mistyped
/// once, each at an address of their own, who log in with the right password meanwhile; then an office of 200
/// browsers behind one address against 200 browsers at 200 addresses.
struct Guessers {
    const test::Instance& qx5;
    const test::Peer& peer;
    Path sftpClient;
    int sftpPort = 0;
    Path folder;

    std::string Address(int third, int fourth) const { return Format("127.%d.%d.%d", third, getpid() & 255, fourth); }
    std::string Addresses(int third, int count) const {
        std::string joined;
        for (int i = 1; i <= count; ++i)
            joined += (i > 1 ? "," : "") + Address(third, i);
        return joined;
    }
    static std::string Script(const char* name) { return (test::SourceDir() / "tests/e2e/support" / name).string(); }
    void Guess(std::list<Process>& guessers, const std::string& kind, int port, int third) const {
        const Path at = folder / kind;
        ForceDirectories(at);
        guessers.emplace_back(CommandLine{"/usr/bin/python3", Script("guessers.py"), kind, qx5.Address(),
                                          std::to_string(port), Addresses(third, 30), "5", at.native()});
        if (!test::WaitUntil([&] { return FileExists(at / "ready"); }, std::chrono::minutes(2)))
            throw Exception("the " + kind + " guessers did not start");
    }
    /// The seconds that `login` took, none when it did not get in.
    static std::optional<double> Timed(const std::function<bool()>& login) {
        const auto begin = std::chrono::steady_clock::now();
        const bool in = login();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        return in ? std::optional(seconds) : std::nullopt;
    }
    bool Web(const std::string& source, const std::string& password) const {
        return test::ShellOutput(Format("curl -s --interface %s -o /dev/null -w %%{http_code} --data "
                                        "'user=berta&pass=%s' http://%s:%d/user/login",
                                        source, password, qx5.Address(), kWebPort)) == "302";
    }
    bool Sftp(const std::string& source, const std::string& password) const {
        test::Spit(sftpClient / "password", password + "\n");
        test::Spit(sftpClient / "ls", "ls\n");
        return test::Shell(Format("SSH_ASKPASS=%s SSH_ASKPASS_REQUIRE=force DISPLAY=none sftp -q -o "
                                  "StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o "
                                  "PubkeyAuthentication=no -o NumberOfPasswordPrompts=1 -o BindAddress=%s -P %d "
                                  "edi01@%s < %s > /dev/null",
                                  test::ShellQuote((sftpClient / "askpass").string()), source, sftpPort, qx5.Address(),
                                  test::ShellQuote((sftpClient / "ls").string())))
                   .exitCode == 0;
    }
    bool Oftp(const std::string& source, const std::string& password) const {
        CommandLine options{"--source", source};
        if (!password.empty())
            options.insert(options.end(), {"--password", password});
        return peer.Call(qx5.Address(), options) == 0 &&
               peer.Query("r['esid_received'] if 'esid_received' in r else r['esid_sent']") == "0";
    }
    /// The seconds of 200 browsers from `sources`, none when not every one got its page.
    std::optional<double> Browsers(const std::string& sources) const {
        std::istringstream answer(
            test::ShellOutput(Format("/usr/bin/python3 %s %s %d %s 200 eager", test::ShellQuote(Script("browsers.py")),
                                     qx5.Address(), kWebPort, sources)));
        int pages = 0;
        double seconds = 0;
        answer >> pages >> seconds;
        if (pages != 200) {
            std::cerr << "browsers from " << sources.substr(0, 20) << ": " << pages << " pages of 200\n";
            return std::nullopt;
        }
        return seconds;
    }

    void Run() const {
        std::optional<double> web;
        std::optional<double> partner;
        std::optional<double> sftp;
        std::string during;
        {
            std::list<Process> guessers;
            Guess(guessers, "web", kWebPort, 250);
            Guess(guessers, "oftp", 3305, 249);
            // Each of the three at an address of its own, right after a typo: its own delay is a second.
            Web(Address(248, 1), "typo");
            web = Timed([&] { return Web(Address(248, 1), "Berta-Pw-1"); });
            Oftp(Address(248, 2), "TYPO");
            partner = Timed([&] { return Oftp(Address(248, 2), ""); });
            Sftp(Address(248, 3), "typo");
            sftp = Timed([&] { return Sftp(Address(248, 3), "Peer-Pw-9"); });
            during = test::Slurp(folder / "web" / "answers") + "; " + test::Slurp(folder / "oftp" / "answers");
            for (Process& guesser : guessers) {
                guesser.Kill();
                guesser.Wait();
            }
        }
        std::cout << "answers to the guessers: " << during << "\n";
        for (const auto& [who, seconds] : {std::pair("web user", web), {"OFTP partner", partner}, {"SFTP user", sftp}})
            bench::ReportAmount(Format("%s with one typo, while 30 + 30 addresses guess: seconds to get in (-1: not "
                                       "in)",
                                       who),
                                seconds.value_or(-1), "s", 5);

        std::vector<double> office;
        std::vector<double> spread;
        for (int round = 0; round < 5; ++round) {
            if (const std::optional<double> seconds = Browsers(Address(247, 1)))
                office.push_back(*seconds);
            if (const std::optional<double> seconds = Browsers(Addresses(246, 200)))
                spread.push_back(*seconds);
        }
        bench::ReportAmount("office rounds in which a browser of 200 behind one address got no page",
                            static_cast<double>(5 - office.size()), "", 0);
        if (!office.empty() && !spread.empty())
            bench::ReportRatio("200 browsers behind one address asking for the login page, against 200 at 200 "
                               "addresses (median of 5 in turns)",
                               bench::Median(office), bench::Median(spread), 3);
    }
};

/// The seconds of a piece of work that shares nothing with the program, one processor's worth: what the machine
/// itself gives up to the attackers, whose own processes take processors too.
double ReferenceSeconds(int rounds) {
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) {
        const auto begin = std::chrono::steady_clock::now();
        test::Shell("head -c 300000000 /dev/zero | sha256sum");
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    return Median(seconds);
}

/// The seconds of each user over `rounds` runs of `exchange`; the names of those who were not served in one of them
/// go to `unserved`.
std::map<std::string, std::vector<double>> Rounds(const Exchange& exchange, int rounds,
                                                  std::set<std::string>& unserved) {
    std::map<std::string, std::vector<double>> seconds;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& [who, took] : exchange.Run()) {
            if (took)
                seconds[who].push_back(*took);
            else
                unserved.insert(who);
        }
    }
    return seconds;
}

} // namespace
} // namespace qx5::bench

int main() {
    using namespace qx5;
    const char* setting = std::getenv("ATTACK_CONNECTIONS");
    const int connections = setting ? std::atoi(setting) : 10000;
    test::CoreServices data;
    RegisterPartners(data.GetServices());
    test::StartSecurity(data.GetServices());
    // Certificates for OFTP over TLS and for the AS2 server, so that both listen and can be attacked.
    test::TestPki pki;
    const test::Identity authority = pki.Authority("Bench CA");
    CertDB().AddCertificate(authority.cert, TCertDBStore::csUserCA);
    CertDB().SetOwnCert(pki.Issue(authority, {.name = "qx5.example"}).cert, 0, {TCertUsage::cuOFTP2_TLS});
    const test::Identity as2 = pki.SelfSigned({.name = "localhost", .rsa = true});
    CertDB().AddCertificate(as2.cert, TCertDBStore::csOwn);
    CertDB().SetOwnCertItem(
        cert_item::kAs2, 0,
        {.refs = {TCertReference::CreateFromCert(as2.cert, TCertDBStore::csOwn, {TCertUsage::cuOFTP2_TLS})}});
    Settings().Set(kAS2OwnId, std::string("QX5ATTACK"));
    Settings().Set(kAS2ServerEnabled, true);
    Settings().Set(kAS2ServerPort, bench::kAS2Port);
    TOwnStationInfo::ChangeOwnOdetteID("0013", "QX5ATTACK", "");
    const test::TestPartner partner = test::AddOFTPPartner("Peer");
    const test::TestPartner tlsPartner =
        test::AddOFTPPartner("Tls", [](TOFTPPartnerEdit& record) { record.SetL3Type(TL3Type::l3tTLS); });
    const test::Identity tlsPeerIdentity = pki.Issue(authority, {.name = "peer.example"});
    const Path authorityFile = test::Spit(pki.Dir() / "ca.pem", authority.cert.ToPem());
    test::Spit(partner.inDir / bench::kWebFile, test::ShellOutput("head -c 2000000 /dev/urandom | base64"));
    if (!TSFTPPartner::NewDatabase())
        return EXIT_FAILURE;
    const Path sftpIn = data.Root() / "In" / "Sftp";
    ForceDirectories(sftpIn);
    {
        TSFTPPartner table(DBMode::Write);
        table.GetNewSet();
        table.SetName("Sftp");
        table.SetDirIncoming(sftpIn.string());
        table.SetDirOutgoing((data.Root() / "Out" / "Sftp").string());
        table.SetSFTPPartnerMode(TSFTPPartnerMode::pmServer);
        table.SetLocalUsername("edi01");
        table.SetServerPassword("Peer-Pw-9");
        table.SaveCurrentSet();
    }
    const int sftpPort = bench::kSftpPort;
    Settings().Set(kSFTPServerEnabled, true);
    Settings().Set(kSFTPServerPort, sftpPort);
    Settings().Set(kSFTPHostKeys[3].enabled, true);
    Settings().Set(kSFTPHostKeys[3].privateKey,
                   ToCommaText(SplitLines(SshKey::Generate(SshKeyAlgorithm::EDDSA).ExportPrivate()), {.strict = true}));
    RegisterUsers(data.GetServices());
    if (!OdetteInit().InitModule("REMOTEUSER"))
        return EXIT_FAILURE;
    {
        TRemoteUser berta = RemoteUserDB()->CreateNewUser("berta");
        berta.SetPassword("Berta-Pw-1");
        berta.AddToGroup(std::string(kHTTPUsers));
        berta.AddToGroup(std::string(kClientServerUsers));
        berta.Save();
        RemoteUserDB()->WriteToDisk();
    }
    DefineWebSettings();
    Settings().Set(kHttpActive, true);
    Settings().Set(kHttpPort, bench::kWebPort);
    Settings().Set(kClientServerActive, true);
    Settings().Set(kClientServerPort, bench::kRemotePort);
    data.Restart();

    test::Instance qx5(data.Root());
    if (!qx5.Start()) {
        std::cerr << qx5.Output();
        return EXIT_FAILURE;
    }
    const test::TempDir scratch;
    const Path client = scratch / "sftp";
    ForceDirectories(client);
    test::Spit(client / "password", "Peer-Pw-9\n");
    test::Spit(client / "askpass", "#!/bin/sh\ncat " + test::ShellQuote((client / "password").string()) + "\n");
    std::filesystem::permissions(client / "askpass", std::filesystem::perms::owner_all);
    std::vector<Path> files;
    std::string puts;
    for (int i = 0; i < 10; ++i) {
        files.push_back(test::Spit(scratch / Format("FILE%02d", i),
                                   test::ShellOutput(Format("head -c %d /dev/urandom | base64", 2'000'000))));
        puts += Format("put %s\n", files.back().native());
    }
    test::Spit(client / "commands", puts);
    const test::Peer peer(scratch / "peer", "O0013QX5ATTACK");
    const test::Peer tlsPeer(scratch / "tlspeer", "O0013QX5ATTACK", "O0013TLS");
    if (const char* only = std::getenv("ATTACK_ONLY"); !only || std::string_view(only) != "attack") {
        try {
            bench::Guessers{qx5, peer, client, sftpPort, scratch / "guessers"}.Run();
        } catch (const std::exception& error) {
            std::cerr << error.what() << "\n" << qx5.Output();
            return EXIT_FAILURE;
        }
        if (const char* only = std::getenv("ATTACK_ONLY"); only && std::string_view(only) == "guessers")
            return qx5.Stop() == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    const bench::Exchange exchange{
        qx5,   peer,   tlsPeer,  {"--tls", tlsPeerIdentity.certFile, tlsPeerIdentity.keyFile, authorityFile},
        files, client, sftpPort, partner.keyCode};
    try {
        const auto listening = [&](int port) {
            return test::Shell(Format("ss -ltn | grep -q %s", test::ShellQuote(Format("%s:%d ", qx5.Address(), port))))
                       .exitCode == 0;
        };
        const std::vector<int> ports{
            3305, 6619, bench::kAS2Port, sftpPort, bench::kWebPort, bench::kRemotePort, bench::kRemotePort + 1};
        const auto down = [&] {
            std::string which;
            for (const int port : ports) {
                if (!listening(port))
                    which += Format(" %d", port);
            }
            return which;
        };
        if (!test::WaitUntil([&] { return down().empty(); })) {
            std::cerr << "nothing listens on port" << down() << "\n" << qx5.Output();
            return EXIT_FAILURE;
        }
        const Path script = test::Spit(scratch / "attacker.py", std::string(bench::kAttacker));
        const auto address = [](int third, int fourth) {
            return Format("127.%d.%d.%d", third, getpid() & 255, fourth);
        };
        std::string hundred;
        for (int i = 1; i <= 100; ++i)
            hundred += (i > 1 ? "," : "") + address(252, i);
        // One attacker for each port from the single address, whose connections to all ports would pass the
        // descriptors that one process may open; one for the hundred addresses.
        struct Attack {
            std::string sources;
            int count;
            std::vector<int> ports;
        };
        std::vector<Attack> attacks;
        for (const int port : ports)
            attacks.push_back({address(253, getpid() >> 8 & 255), connections, {port}});
        attacks.push_back({hundred, 1000, ports});
        const auto attack = [&](int round) {
            std::list<Process> attackers;
            for (std::size_t i = 0; i < attacks.size(); ++i) {
                const Path ready = scratch / Format("ready-%d-%d", round, static_cast<int>(i));
                CommandLine command{"/usr/bin/python3",
                                    script.native(),
                                    qx5.Address(),
                                    attacks[i].sources,
                                    std::to_string(attacks[i].count),
                                    ready.native()};
                for (const int port : attacks[i].ports)
                    command.push_back(std::to_string(port));
                attackers.emplace_back(command);
                if (!test::WaitUntil([&] { return FileExists(ready); }, std::chrono::minutes(2)))
                    throw Exception("an attacker did not start");
            }
            return attackers;
        };

        // The rounds take turns, undisturbed and under attack, so that both meet the same load of the machine.
        constexpr int kRounds = 5;
        const Path processStat = Format("/proc/%d/stat", qx5.ProcessId());
        std::map<std::string, std::vector<double>> alone;
        std::map<std::string, std::vector<double>> attacked;
        std::vector<double> referenceAlone;
        std::vector<double> referenceAttacked;
        std::set<std::string> unserved;
        std::string downUnderAttack;
        long descriptors = 0;
        double threadsAlone = 0;
        double cpuAlone = 0;
        double cpuAttacked = 0;
        double cpuAttackers = 0;
        std::string busiestCpu;
        std::string load;
        double settling = 0;
        long unsettled = 0;
        bench::ThreadWatch watch(qx5.ProcessId());
        for (int round = 0; round < kRounds; ++round) {
            double cpu = bench::CpuSecondsIn(processStat);
            std::set<std::string> unservedAlone;
            for (const auto& [who, took] : bench::Rounds(exchange, 1, unservedAlone))
                alone[who].insert(alone[who].end(), took.begin(), took.end());
            if (!unservedAlone.empty())
                throw Exception("a user was not served undisturbed: " + *unservedAlone.begin());
            referenceAlone.push_back(bench::ReferenceSeconds(1));
            cpuAlone += bench::CpuSecondsIn(processStat) - cpu;
            if (round == 0) {
                descriptors = bench::OpenDescriptorsOf(qx5.ProcessId());
                threadsAlone = bench::StatusFigureOf(qx5.ProcessId(), "Threads:");
            }

            std::list<Process> attackers = attack(round);
            cpu = bench::CpuSecondsIn(processStat);
            for (const auto& [who, took] : bench::Rounds(exchange, 1, unserved))
                attacked[who].insert(attacked[who].end(), took.begin(), took.end());
            referenceAttacked.push_back(bench::ReferenceSeconds(1));
            downUnderAttack += down();
            cpuAttacked += bench::CpuSecondsIn(processStat) - cpu;
            busiestCpu = bench::BusiestThreadsOf(qx5.ProcessId());
            for (const Process& attacker : attackers)
                cpuAttackers += bench::CpuSecondsIn(Format("/proc/%d/stat", attacker.Id()));
            load = test::Slurp("/proc/loadavg");
            for (Process& attacker : attackers) {
                attacker.Kill();
                attacker.Wait();
            }
            // Callers that hold a place are sent away within their time for the login; a minute is ample.
            const auto ended = std::chrono::steady_clock::now();
            if (!test::WaitUntil([&] { return bench::OpenDescriptorsOf(qx5.ProcessId()) <= descriptors; },
                                 std::chrono::minutes(1)))
                unsettled = std::max(unsettled, bench::OpenDescriptorsOf(qx5.ProcessId()) - descriptors);
            settling =
                std::max(settling, std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count());
        }
        for (const auto& [who, seconds] : alone) {
            const auto under = attacked.find(who);
            if (under == attacked.end() || under->second.empty())
                continue;
            bench::ReportRatio(Format("%s under %d and 100 x 10 idle and half-open connections per port, against "
                                      "none (median of %d in turns)",
                                      who, connections, kRounds),
                               bench::Median(under->second), bench::Median(seconds), 2);
        }
        std::string names;
        for (const std::string& who : unserved)
            names += (names.empty() ? "" : ", ") + who;
        bench::ReportAmount(Format("users not served under attack (%s)", names.empty() ? "none" : names),
                            static_cast<double>(unserved.size()), "", 0);
        bench::ReportAmount("listeners down under attack",
                            static_cast<double>(std::ranges::count(downUnderAttack, ' ')), "", 0);
        bench::ReportAmount(
            Format("threads of the program, at most (%.0f undisturbed; %s; the floor that a thread for each place "
                   "before the login sets: %.0f + %d listeners x %d places)",
                   threadsAlone, watch.Busiest(), threadsAlone, static_cast<int>(ports.size()),
                   static_cast<int>(AdmissionLimits{}.places)),
            watch.Peak(), "", 400);
        bench::ReportAmount("peak memory of the program", bench::PeakMegabytesOf(qx5.ProcessId()), "MB", 200);
        std::cout << Format("processor time of the program: %.1f s undisturbed, %.1f s under attack; its busiest "
                            "threads in the last attack: %s; of the attackers: %.1f s; load at the end of the last "
                            "attack: %s",
                            cpuAlone, cpuAttacked, busiestCpu, cpuAttackers, load);
        bench::ReportRatio("the machine's floor: a task of one processor that shares nothing with the program, under "
                           "attack against none",
                           bench::Median(referenceAttacked), bench::Median(referenceAlone), 2);
        bench::ReportAmount(Format("descriptors above their start (%ld) a minute after an attack, back after %.0f s at "
                                   "most",
                                   descriptors, settling),
                            static_cast<double>(unsettled), "", 0);
        return qx5.Stop() == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n" << qx5.Output();
        return EXIT_FAILURE;
    }
}
