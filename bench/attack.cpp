// Two partners exchange files with the running program, an OFTP partner over TCP and an SFTP partner, while a web
// user browses and downloads and a remote user logs in; first undisturbed and then while two attackers keep
// connections open to every port that listens (OFTP 3305, OFTP over TLS 6619, AS2 4443, SFTP 2222, web 8080,
// remote operation 10000 and its events 10001), opening a new one for each that the program closes: one from a
// single address, ATTACK_CONNECTIONS per port (1000 unless set), and one with 1,000 per port from a hundred
// addresses. Half of them say nothing; the other half send the start of their first message and stop there: half
// an SSID, half a TLS ClientHello, half an SSH identification, half a request head. Everybody must be served within
// twice the undisturbed time, no listener may go down, the program's memory stays below 200 MB, and its descriptors
// are back to their start within a minute after the attack.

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
#include "platform/ssh/ssh_key.h"
#include "remote/message_hub.h"
#include "security/certdb/cert_reference.h"
#include "security/certdb/cert_usage.h"
#include "security/support/security_fixture.h"
#include "sftp/sftp_partner.h"
#include "sftp/sftp_settings.h"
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
#include <set>
#include <unistd.h>

namespace qx5::bench {
namespace {

// The program listens on an address of its own, so the usual ports are free for it.
constexpr int kAS2Port = 4443;
constexpr int kSftpPort = 2222;
constexpr int kWebPort = 8080;
constexpr int kRemotePort = 10000;

/// Keeps `count` connections to each port open, from the addresses named (comma-separated) in turn, and opens a new
/// one for each that the other side closes; every second one sends the start of its port's first message once
/// connected. Writes "ready" once the first round is open.
constexpr std::string_view kAttacker = R"(
import selectors, socket, sys, time
address, sources, count, folder = sys.argv[1], sys.argv[2].split(","), int(sys.argv[3]), sys.argv[4]
ports = [int(p) for p in sys.argv[5:]]
# A TLS record that announces a ClientHello of 512 bytes, of which only the first few come.
hello = bytes([0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xfc, 0x03, 0x03]) + bytes(32)
starts = {3305: b'\x10\x00\x00\x3dX0013', 6619: hello, 4443: hello, 2222: b'SSH-2.0-', 8080: b'GET / HTTP/1.1\r\n'}
chooser = selectors.DefaultSelector()
turn = 0
def connect(port):
    global turn
    s = socket.socket()
    s.setblocking(False)
    s.bind((sources[turn % len(sources)], 0))
    try:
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
open(folder + "/ready-" + sources[0], "w").close()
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

struct Exchange {
    const test::Instance& qx5;
    const test::Peer& peer;
    std::vector<Path> files;
    Path sftpClient;
    int sftpPort = 0;

    /// Both partners at once: the OFTP partner sends its files, the SFTP partner puts as many; beside them a web
    /// user browses and downloads, and a remote user logs in. Gives the names of those who were not served.
    std::vector<std::string> Run() const {
        CommandLine call = peer.CallCommand(qx5.Address());
        for (const Path& file : files)
            call.insert(call.end(), {"--send", file.native() + "," + file.filename().native() + ",U"});
        std::list<std::pair<std::string, Process>> running;
        running.emplace_back("OFTP partner", call);
        running.emplace_back(
            "SFTP partner",
            CommandLine{"sh", "-c",
                        Format("SSH_ASKPASS=%s SSH_ASKPASS_REQUIRE=force DISPLAY=none sftp -q -o "
                               "StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o PubkeyAuthentication=no "
                               "-P %d edi01@%s < %s > /dev/null",
                               test::ShellQuote((sftpClient / "askpass").string()), sftpPort, qx5.Address(),
                               test::ShellQuote((sftpClient / "commands").string()))});
        const std::string answers = (test::SourceDir() / "tests/e2e/support/first_answer.py").string();
        running.emplace_back(
            "web user",
            CommandLine{"sh", "-c",
                        Format("for i in $(seq 20); do /usr/bin/python3 %s web %s %d %s > /dev/null || exit 1; "
                               "curl -sf -o /dev/null http://%s:%d/style/site.css || exit 1; done",
                               test::ShellQuote(answers), qx5.Address(), kWebPort, qx5.Address(), qx5.Address(),
                               kWebPort)});
        running.emplace_back("remote user",
                             CommandLine{"/usr/bin/python3", answers, "remote", qx5.Address(),
                                         std::to_string(kRemotePort), qx5.Address(), "berta", "Berta-Pw-1"});
        std::vector<std::string> failed;
        for (auto& [who, process] : running) {
            if (process.Wait(std::chrono::minutes(5)) != 0)
                failed.push_back(who);
        }
        return failed;
    }
};

} // namespace
} // namespace qx5::bench

int main() {
    using namespace qx5;
    const char* setting = std::getenv("ATTACK_CONNECTIONS");
    const int connections = setting ? std::atoi(setting) : 1000;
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
    const bench::Exchange exchange{qx5, peer, files, client, sftpPort};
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
        const double alone = bench::Seconds(
            [&] {
                if (!exchange.Run().empty())
                    throw Exception("a partner's exchange failed undisturbed");
            },
            3);
        const long descriptors = bench::OpenDescriptorsOf(qx5.ProcessId());
        const Path script = test::Spit(scratch / "attacker.py", std::string(bench::kAttacker));
        const auto address = [](int third, int fourth) {
            return Format("127.%d.%d.%d", third, getpid() & 255, fourth);
        };
        std::string hundred;
        for (int i = 1; i <= 100; ++i)
            hundred += (i > 1 ? "," : "") + address(252, i);
        std::string portList;
        for (const int port : ports)
            portList += Format(" %d", port);
        std::list<Process> attackers;
        for (const auto& [sources, count] :
             {std::pair{address(253, getpid() >> 8 & 255), connections}, std::pair{hundred, 1000}}) {
            attackers.emplace_back(
                CommandLine{"/bin/sh", "-c",
                            Format("ulimit -n 20000; exec /usr/bin/python3 %s %s %s %d %s%s", script.native(),
                                   qx5.Address(), sources, count, scratch.Get().native(), portList)});
            const Path ready = scratch / ("ready-" + sources.substr(0, sources.find(',')));
            if (!test::WaitUntil([&] { return FileExists(ready); }, std::chrono::minutes(2)))
                throw Exception("an attacker did not start");
        }
        std::set<std::string> unserved;
        const double attacked = bench::Seconds(
            [&] {
                for (const std::string& who : exchange.Run())
                    unserved.insert(who);
            },
            3);
        const double threads = bench::StatusFigureOf(qx5.ProcessId(), "Threads:");
        const std::string downUnderAttack = down();
        for (Process& attacker : attackers) {
            attacker.Kill();
            attacker.Wait();
        }
        // Callers that hold a place are sent away within their time for the login; a minute is ample.
        const bool settled = test::WaitUntil([&] { return bench::OpenDescriptorsOf(qx5.ProcessId()) <= descriptors; },
                                             std::chrono::minutes(1));
        bench::ReportRatio(
            Format("two partners, a web and a remote user under %d and 100 x 10 idle and half-open connections per "
                   "port, against none",
                   connections),
            attacked, alone, 2);
        std::string names;
        for (const std::string& who : unserved)
            names += (names.empty() ? "" : ", ") + who;
        bench::ReportAmount(Format("users not served under attack (%s)", names.empty() ? "none" : names),
                            static_cast<double>(unserved.size()), "", 0);
        bench::ReportAmount("listeners down under attack",
                            static_cast<double>(std::ranges::count(downUnderAttack, ' ')), "", 0);
        bench::ReportAmount("threads of the program under attack", threads, "", 400);
        bench::ReportAmount("peak memory of the program", bench::PeakMegabytesOf(qx5.ProcessId()), "MB", 200);
        bench::ReportAmount(
            "descriptors above their start a minute after the attack",
            settled ? 0.0 : static_cast<double>(bench::OpenDescriptorsOf(qx5.ProcessId()) - descriptors), "", 0);
        return qx5.Stop() == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n" << qx5.Output();
        return EXIT_FAILURE;
    }
}
