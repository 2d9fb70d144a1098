/*
 * Restores backups into a temporary data folder and checks three things: what lies on disk
 * afterwards, how many entries were counted and what was reported. The archives, with their
 * ordinary, misleading or oversized entries, are made by MakeArchive in a separate process.
 * Archives and data folder share one parent directory, so a file that escapes from the data folder
 * shows up beside it. Further tests cover the list of automatic backups and the check for the
 * backup extension.
 */
#include "restarter/backup_restore.h"

#include "common/support/core_fixture.h"
#include "platform/files.h"
#include "support/full_disk.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

/// Builds an archive with Python's zipfile, which shares no code with us. Each entry is "name", "name=content",
/// "name/" for a folder, "name*size" for that many bytes, or "name->target" for a symbolic link.
void MakeArchive(const Path& archive, const std::vector<std::string>& entries, const std::string& comment = {}) {
    // The kinds are tried in order: link, folder, size, content. An entry with "->" is therefore a
    // link whatever else it contains, and a plain name gets "content of " and its name as content.
    // For a link, create_system 3 marks the entry as made on Unix, so that the upper 16 bits of
    // its attributes are read as a file mode, here that of a symbolic link.
    std::string script = "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                         "for e in sys.argv[3:]:\n"
                         "    if '->' in e:\n"
                         "        name, target = e.split('->')\n"
                         "        i = zipfile.ZipInfo(name); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
                         "        z.writestr(i, target)\n"
                         "    elif e.endswith('/'): z.writestr(zipfile.ZipInfo(e), '')\n"
                         "    elif '*' in e:\n"
                         "        name, size = e.split('*')\n"
                         "        z.writestr(name, 'x' * int(size))\n"
                         "    else:\n"
                         "        name, _, content = e.partition('=')\n"
                         "        z.writestr(name, content or ('content of ' + name))\n"
                         "z.comment = sys.argv[2].encode()\n"
                         "z.close()\n";
    // The script takes the archive from argv[1], the comment from argv[2] and the entries from
    // argv[3] on, so the comment is passed even when it is empty.
    std::string command = "/usr/bin/python3 -c " + test::ShellQuote(script) + " " + test::ShellQuote(archive.native()) +
                          " " + test::ShellQuote(comment);
    for (const std::string& entry : entries)
        command += " " + test::ShellQuote(entry);
    test::ShellOutput(command);
}

class BackupRestoreTest : public test::CoreTest {
protected:
    Path Data() const { return outside_ / "data"; }

    // Checks the count that the restore returns and hands back the reported lines for the test to
    // search.
    std::vector<std::string> Restore(const Path& archive, int expected) {
        std::vector<std::string> lines;
        EXPECT_EQ(RestoreDataBackup(archive, Data(), {.line = [&](const std::string& l) { lines.push_back(l); }}),
                  expected);
        return lines;
    }

    test::TempDir outside_;
};

TEST_F(BackupRestoreTest, RestoresFilesAndFoldersButNotTheInstallationsOwnFiles) {
    test::Spit(Data() / "Config/Odette.ini", "old");
    const Path archive = outside_ / "full.qx5bkp";
    MakeArchive(archive, {"Config/", "Config/Odette.ini=new", "Partners/DB/Partner.dbf", "EDI.SIG", "ZazaDiza.log",
                          "EdiVda.LOG", "Sub/edi.sig"});
    // The folder counts as well: "Config/" and the three files Odette.ini, Partner.dbf and
    // Sub/edi.sig make 4, and the three names left out add nothing.
    const auto lines = Restore(archive, 4);
    EXPECT_EQ(test::Slurp(Data() / "Config/Odette.ini"), "new");
    EXPECT_EQ(test::Slurp(Data() / "Partners/DB/Partner.dbf"), "content of Partners/DB/Partner.dbf");
    // The name is held back only at the top of the data folder. The same name in a subfolder is an
    // ordinary file and is restored.
    EXPECT_EQ(test::Slurp(Data() / "Sub/edi.sig"), "content of Sub/edi.sig");
    for (const char* never : {"EDI.SIG", "ZazaDiza.log", "EdiVda.LOG"})
        EXPECT_FALSE(FileExists(Data() / never)) << never;
    EXPECT_THAT(lines, Contains("Restoring directory \"Config/\""));
    EXPECT_THAT(lines, Contains("Restoring file \"Config/Odette.ini\""));
    // Temporary files with this prefix must be gone once the restore is done.
    EXPECT_EQ(test::ShellOutput("find . -name '.qx5-*'", Data()), "");
}

TEST_F(BackupRestoreTest, EntriesThatLeadOutsideTheDataFolderDoNoHarm) {
    const Path archive = outside_ / "hostile.qx5bkp";
    MakeArchive(archive,
                {"../escaped.txt", "/" + (outside_ / "absolute.txt").string(), "Sub/../../up.txt", "C:/Windows/win.ini",
                 "C:\\boot.ini", "link->/etc/passwd", "Sub/link->../../escaped.txt", "fine.txt"});
    const auto lines = Restore(archive, 1);
    // Lists everything below the parent with its type, so any stray file, link or folder would
    // show. Not even "Sub" may appear, since both entries that name it are refused.
    EXPECT_EQ(test::ShellOutput("find . -mindepth 1 -printf '%P %y\\n' | sort", outside_.Get()),
              "data d\ndata/fine.txt f\nhostile.qx5bkp f\n");
    EXPECT_THAT(lines, Contains(HasSubstr("Skipping \"C:\": files from outside the data folder are not restored.")));
    EXPECT_THAT(lines, Contains("Skipping \"../escaped.txt\": the name leads outside the data folder."));
    EXPECT_THAT(lines, Contains("Skipping \"link\": the name leads outside the data folder."));
}

TEST_F(BackupRestoreTest, AReadOnlyTargetIsKeptReportedAndNotCounted) {
    const Path kept = test::Spit(Data() / "kept.txt", "mine");
    // Leaves the owner's read permission as the only one, which makes the file read only.
    std::filesystem::permissions(kept, std::filesystem::perms::owner_read);
    const Path archive = outside_ / "backup.qx5bkp";
    MakeArchive(archive, {"kept.txt=theirs", "other.txt"});
    // Only other.txt counts. The skipped file does not stop the entries that follow it.
    const auto lines = Restore(archive, 1);
    EXPECT_EQ(test::Slurp(kept), "mine");
    EXPECT_THAT(lines, Contains(Format("Target file \"%s\" is read only. Skipping file.", kept)));
}

TEST_F(BackupRestoreTest, AFullDiskInMidRestoreLeavesTheDataAsItWas) {
    test::Spit(Data() / "a.txt", "old a");
    test::Spit(Data() / "z.txt", "old z");
    const Path archive = outside_ / "big.qx5bkp";
    // The entry that is too large stands between the two others. An unchanged a.txt then shows
    // that files already unpacked are not put in place until the whole archive has been unpacked.
    MakeArchive(archive, {"a.txt=new a", "big.bin*300000", "z.txt=new z"});
    {
        // No file may grow beyond 100000 bytes while this object lives, and big.bin needs 300000.
        // The block ends the limit before the checks start other programs.
        const test::FileSizeLimit limit(100000);
        EXPECT_THROW(RestoreDataBackup(archive, Data()), std::exception);
    }
    EXPECT_EQ(test::Slurp(Data() / "a.txt"), "old a");
    EXPECT_EQ(test::Slurp(Data() / "z.txt"), "old z");
    // With -A the listing includes names that start with a dot, so leftover temporary files would
    // be seen.
    EXPECT_EQ(test::ShellOutput("ls -A", Data()), "a.txt\nz.txt\n");
}

TEST_F(BackupRestoreTest, ADamagedArchiveRestoresNothing) {
    test::Spit(Data() / "a.txt", "old a");
    const Path archive = outside_ / "cut.qx5bkp";
    MakeArchive(archive, {"a.txt*100000", "b.txt"});
    // A zip archive keeps its directory at the end, so cutting off the second half takes the
    // directory away.
    std::filesystem::resize_file(archive, std::filesystem::file_size(archive) / 2);
    EXPECT_THROW(RestoreDataBackup(archive, Data()), std::exception);
    EXPECT_EQ(test::Slurp(Data() / "a.txt"), "old a");
}

TEST_F(BackupRestoreTest, ListsTheReadableAutomaticBackupsInEachOrder) {
    const Path folder = outside_ / "Backup";
    ForceDirectories(folder);
    // The archive's comment is what the list shows as the reason for the backup.
    MakeArchive(folder / "QX5StartBackup1.qx5abkp", {"a"}, "successful start");
    MakeArchive(folder / "QX5UpdateBackup1.qx5abkp", {"a"}, "!QX5 update to version 5.01.0002");
    MakeArchive(folder / "QX5StartBackup2.qx5abkp", {"a"}, "Successful start");
    // This file has the right extension but cannot be read as an archive, and the next has the
    // wrong extension. Neither may appear in the list.
    test::Spit(folder / "QX5StartBackup3.qx5abkp", "not an archive");
    test::Spit(folder / "notes.txt", "");
    // The dates are set by hand to 1 January for the update, then 2 and 3 January for the two
    // starts. The order by date thus differs from the order in which the files were made.
    test::ShellOutput("touch -d '2026-01-02' QX5StartBackup1.qx5abkp && touch -d '2026-01-01' QX5UpdateBackup1.qx5abkp "
                      "&& touch -d '2026-01-03' QX5StartBackup2.qx5abkp",
                      folder);
    const auto reasons = [&](BackupOrder order) {
        std::vector<std::string> found;
        for (const TUpdateItem& item : ListAutomaticBackups(folder, order))
            found.push_back(item.reason);
        return found;
    };
    EXPECT_THAT(reasons(BackupOrder::DateAscending),
                ElementsAre("!QX5 update to version 5.01.0002", "successful start", "Successful start"));
    EXPECT_THAT(reasons(BackupOrder::DateDescending),
                ElementsAre("Successful start", "successful start", "!QX5 update to version 5.01.0002"));
    // The expected order is that of the character codes: "!" comes before the letters, and "S"
    // before "s".
    EXPECT_THAT(reasons(BackupOrder::ReasonAscending),
                ElementsAre("!QX5 update to version 5.01.0002", "Successful start", "successful start"));
}

TEST_F(BackupRestoreTest, OffersOnlyExistingFilesWithTheBackupExtension) {
    // The extension matches in any case, and an empty file will do, so the content plays no part
    // in this check.
    EXPECT_TRUE(IsDataBackupFile(test::Spit(outside_ / "A.QX5BKP", "")));
    EXPECT_FALSE(IsDataBackupFile(test::Spit(outside_ / "a.zip", "")));
    EXPECT_FALSE(IsDataBackupFile(outside_ / "missing.qx5bkp"));
}

} // namespace
} // namespace qx5
