// The program is killed (SIGKILL) at random moments while a partner sends it files, and started again each time:
// every file that it acknowledged must be in the incoming folder, whole, and once: a file whose EFPA the kill took is
// sent again, and acknowledged again without a second copy. The number of kills is CRASH_KILLS, 200 unless set.

#include "bench/support/measure.h"
#include "common/settings/own_station_info.h"
#include "common/support/core_fixture.h"
#include "e2e/support/oftp_peer.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "support/shell.h"

#include <cstdlib>
#include <iostream>

int main() {
    using namespace qx5;
    const char* setting = std::getenv("CRASH_KILLS");
    const int kills = setting ? std::atoi(setting) : 200;
    test::CoreServices data;
    RegisterPartners(data.GetServices());
    TOwnStationInfo::ChangeOwnOdetteID("0013", "QX5CRASH", "");
    const test::TestPartner partner = test::AddOFTPPartner("Peer");
    data.Restart();

    test::Instance qx5(data.Root());
    if (!qx5.Start()) {
        std::cerr << qx5.Output();
        return EXIT_FAILURE;
    }
    const test::TempDir scratch;
    std::vector<Path> files;
    for (int i = 0; i < 40; ++i)
        files.push_back(test::Spit(scratch / Format("FILE%02d", i),
                                   test::ShellOutput(Format("head -c %d /dev/urandom | base64", 5000 + 3000 * i))));
    const test::Peer peer(scratch / "peer", "O0013QX5CRASH");
    std::mt19937 random(std::random_device{}());
    try {
        const double seconds = bench::Seconds([&] {
            const auto acknowledged = test::SendThroughKills(qx5, peer, files, partner.inDir, kills, random);
            if (acknowledged.size() != files.size())
                throw Exception("not every file was acknowledged");
        });
        int damaged = 0;
        for (const Path& file : files)
            damaged += test::Slurp(partner.inDir / file.filename()) == test::Slurp(file) ? 0 : 1;
        bench::ReportAmount(Format("files damaged after %d kills", kills), damaged, "", 0);
        const auto twice = static_cast<double>(DirContent(partner.inDir).size() - files.size());
        bench::ReportAmount(Format("files received twice after %d kills", kills), twice, "", 0);
        bench::ReportAmount("seconds for the run", seconds, "s", kills * 3.0);
        return qx5.Stop() == 0 && damaged == 0 && twice == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return EXIT_FAILURE;
    }
}
