// Restoring a data backup of 10,000 files against `unzip` of the same archive.

#include "bench/support/measure.h"
#include "common/support/core_fixture.h"
#include "platform/archive/zip_writer.h"
#include "platform/files.h"
#include "platform/format.h"
#include "restarter/backup_restore.h"
#include "support/files.h"
#include "support/shell.h"

using namespace qx5;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
// With 100 folders of 100 files this makes about 40 MB, in files small enough that opening and
// creating them weighs in the time beside the copying.
constexpr std::size_t kFileSize = 4096;

} // namespace

int main() {
    test::CoreServices services;
    const Path root = services.Root();

    // The archive as the backup writes it.
    const Path archive = root / "backup.qx5bkp";
    {
        const Path source = root / "source";
        ZipWriter zip(archive, "bench");
        for (int folder = 0; folder < kFolders; ++folder)
            for (int file = 0; file < kFilesPerFolder; ++file) {
                const std::string name = Format("Folder%03d/file%03d.dat", folder, file);
                // The second argument to the noise differs for each file: folder 3, file 7 gives
                // 3007. As the file number stays below 1000, no two files share a value.
                zip.Add(test::Spit(source / name, test::Noise(kFileSize, static_cast<unsigned>(folder * 1000 + file))),
                        name);
            }
        // The sources stay on disk until the commit is through, and go before any timing starts.
        zip.Commit();
        std::filesystem::remove_all(source);
    }

    // Far above any real run, so the first run replaces it. Keeping the lowest of three drops runs
    // that other work on the machine slowed down.
    double unzip = 1e9;
    double restore = 1e9;
    for (int run = 0; run < 3; ++run) {
        // Cleared outside the timed part, so that each run writes into a new folder and no
        // deletion is counted.
        std::filesystem::remove_all(root / "unzipped");
        unzip =
            std::min(unzip, bench::Seconds([&] { test::ShellOutput("unzip -q -o backup.qx5bkp -d unzipped", root); }));
        std::filesystem::remove_all(root / "restored");
        ForceDirectories(root / "restored");
        restore = std::min(restore, bench::Seconds([&] {
                               // A restore that skipped files would look fast, so a count other
                               // than 100 * 100 = 10,000 ends the benchmark.
                               if (RestoreDataBackup(archive, root / "restored") != kFolders * kFilesPerFolder)
                                   throw Exception("The backup did not restore whole");
                           }));
    }
    bench::ReportRatio("restore 10,000 files vs unzip", restore, unzip, 2.0);
    std::filesystem::remove_all(root / "unzipped");
    std::filesystem::remove_all(root / "restored");
    return 0;
}
