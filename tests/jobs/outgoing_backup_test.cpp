#include "jobs/files/outgoing_backup.h"

#include "jobs/support/jobs_fixture.h"
#include "platform/file_names.h"
#include "support/files.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::UnorderedElementsAreArray;

// A restored station must send what waited and book the receipts still owed, and know those that came already; our
// temporary files, the files sent long ago and a folder outside the data root are not the backup's.
TEST_F(JobsTest, ABackupTakesWhatTheOutgoingFoldersStillHaveToSendAndTheirRegisters) {
    const TestPartner inside = AddOFTPPartner("Inside");
    TempDir elsewhere;
    AddOFTPPartner("Outside", [&](TOFTPPartnerEdit& record) { record.SetDirOutgoing(elsewhere.Get().native()); });
    const std::vector<std::string> taken{"ORDERS",
                                         std::string(kFlagFileName),
                                         "sent/WAITING",
                                         "sent/" + std::string(kSentRegisterName),
                                         "sent/" + std::string(kKeptReceiptsName),
                                         "sent/" + std::string(kBookedReceiptsName)};
    for (const std::string& name : taken)
        Spit(inside.outDir / name, name);
    for (const char* name : {".ORDERS.part", "sent/.~FileFlags.ini", "backup/DELIVERED"})
        Spit(inside.outDir / name, name);
    Spit(elsewhere / "FOREIGN", "not ours");

    std::vector<std::string> added;
    BackUpOutgoingFolders([&](const Path& file) { added.push_back(file.lexically_relative(inside.outDir).string()); });
    EXPECT_THAT(added, UnorderedElementsAreArray(taken));
}

} // namespace
} // namespace qx5::test
