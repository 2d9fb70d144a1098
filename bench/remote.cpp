// The client/server interface of the real program: 100 clients logged in at once, each uploading 1 MiB, creating a
// job and waiting for its event, with the program's peak memory; then one upload of 1 GiB beside `socat` copying the
// same bytes over loopback. CS_BENCH_MB sets the size of the large upload (1024 unless set).

#include "bench/support/measure.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "e2e/support/instance.h"
#include "foundation/text.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "remote/message_hub.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/shell.h"
#include "users/remote_user_db.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace qx5::bench {
namespace {

constexpr int kClients = 100;

/// The most memory that the process has held, from its status.
double PeakMegabytesOf(int pid) {
    std::ifstream status(Format("/proc/%d/status", pid));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

void MakeFile(const Path& file, int megabytes) {
    TFileStreamEx out(file, FileMode::Create);
    const Bytes block = test::Noise(1024 * 1024);
    for (int i = 0; i < megabytes; ++i)
        out.Write(block);
}

int Run() {
    test::CoreServices core;
    RegisterPartners(core.GetServices());
    ProvidePartnerTable();
    test::AddOFTPPartner("Acme");
    RegisterUsers(core.GetServices());
    if (!OdetteInit().InitModule("REMOTEUSER"))
        return 1;
    for (int n = 0; n < kClients; ++n) {
        TRemoteUser user = RemoteUserDB()->CreateNewUser(Format("u%d", n));
        user.SetPassword(Format("Pw-%d", n));
        user.AddToGroup(kClientServerUsers);
        user.Save();
    }
    RemoteUserDB()->WriteToDisk();
    const int port = TcpListener(0).Port();
    Settings().Set(kClientServerActive, true);
    Settings().Set(kClientServerPort, port);
    core.Restart();

    test::Instance qx5(core.Root());
    if (!qx5.Start()) {
        std::cerr << qx5.Output();
        return 1;
    }
    const test::TempDir scratch;
    const Path load = test::SourceDir() / "bench/support/cs_load.py";
    const auto client = [&](int users, const Path& file) {
        return std::stod(test::ShellOutput(Format("/usr/bin/python3 %s %s %d %d %s", test::ShellQuote(load.string()),
                                                  qx5.Address(), port, users, test::ShellQuote(file.string()))));
    };
    MakeFile(scratch / "small.bin", 1);
    const double many = client(kClients, scratch / "small.bin");
    std::cout << Format("%d clients, 1 MiB each, job and event: all served in %.2f s\n", kClients, many);

    const char* size = std::getenv("CS_BENCH_MB");
    const int megabytes = size ? std::atoi(size) : 1024;
    MakeFile(scratch / "big.bin", megabytes);
    const double ours = client(1, scratch / "big.bin");
    const int socatPort = TcpListener(0).Port();
    // Timed in the shell, from the sender's start to the receiver's end, with the receiver listening before.
    const double theirs = std::stod(
        test::ShellOutput(Format("socat -u TCP-LISTEN:%d,bind=%s,reuseaddr CREATE:%s & sleep 0.5; s=$(date +%%s.%%N); "
                                 "socat -u FILE:%s TCP:%s:%d; wait; e=$(date +%%s.%%N); awk \"BEGIN{print $e - $s}\"",
                                 socatPort, qx5.Address(), test::ShellQuote((scratch / "copy.bin").string()),
                                 test::ShellQuote((scratch / "big.bin").string()), qx5.Address(), socatPort)));
    ReportRatio(Format("%d MiB upload, to socat over loopback", megabytes), ours, theirs, 2.0);
    ReportAmount("program's peak memory", PeakMegabytesOf(qx5.ProcessId()), "MB", 100);
    return qx5.Stop() == 0 ? 0 : 1;
}

} // namespace
} // namespace qx5::bench

int main() {
    return qx5::bench::Run();
}
