/*
 * Parks a broken reception and resumes it. Preparing moves the data aside and writes a record next
 * to it, GetRestart reads that record back and checks it, and BeginRestartJob uses it up and names
 * the file to go on with in dosName. MoveToRestartPos comes last, on the opened file.
 */
#include "oftp/files/restart_files.h"

#include "platform/file_stream.h"
#include "platform/files.h"
#include "support/files.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using test::Slurp;
using test::Spit;

class RestartFiles : public testing::Test {
protected:
    BrokenReception Broken(std::size_t size) {
        return {id, Spit(dir / "ORDERS", test::Noise(size)), 77, static_cast<std::int64_t>(size)};
    }

    test::TempDir dir;
    const RestartIdentity id{"ORDERS", "20240203", "0405060001"};
    const Path info = dir / "~Restart.info";
};

TEST_F(RestartFiles, ResumeAtAWholeUnitAndDropTheRest) {
    ASSERT_TRUE(PrepareFileForRestart(Broken(5000)));
    EXPECT_FALSE(FileExists(dir / "ORDERS"));
    // The record stores the position in low-byte-first order and then the count of units: 5000
    // bytes hold 4 whole units of 1024, so 0x1000 (4096) and 4.
    EXPECT_EQ(Slurp(info).substr(781, 21), std::string("\x0A"
                                                       "0405060001"
                                                       "\0\x10\0\0\0\0\0\0"
                                                       "\x04\0",
                                                       21));
    RestartRec record = GetRestart(dir.Get()).value();
    EXPECT_EQ(record.RePos(), 4096);
    EXPECT_EQ(record.gpid, 77);
    EXPECT_TRUE(IsRestartFile(record, id));
    EXPECT_FALSE(IsRestartFile(record, {"ORDERS", "20240203", "0405060002"}));

    ASSERT_TRUE(BeginRestartJob(record));
    EXPECT_FALSE(FileExists(info));
    TFileStreamEx file(record.dosName, FileMode::ReadWrite);
    // The position may go back to an earlier unit but not beyond the 4 recorded.
    EXPECT_THROW(MoveToRestartPos(record, file, 5), EStreamError);
    MoveToRestartPos(record, file, 3);
    file.Write("end");
    EXPECT_EQ(Slurp(dir / "ORDERS"), test::Noise(5000).substr(0, 3072) + "end");
}

TEST_F(RestartFiles, NeverResumeIntoAnotherFile) {
    ASSERT_TRUE(PrepareRecFileForRestart(Broken(1000), 300));
    RestartRec record = GetRestart(dir.Get()).value();
    EXPECT_EQ(record.count, 3);
    // 1000 bytes hold 3 records of 300, so the last 100 bytes are dropped.
    EXPECT_EQ(record.RePos(), 900);
    Spit(dir / "ORDERS", "another");
    ASSERT_TRUE(BeginRestartJob(record));
    EXPECT_EQ(record.dosName, dir / ("ORDERS" + std::string(20, ' ') + "~RESTART"));
    EXPECT_EQ(Slurp(dir / "ORDERS"), "another");
    // The first call used up the record, so it cannot start a second job.
    EXPECT_FALSE(BeginRestartJob(record));
}

TEST_F(RestartFiles, AForgedRecordStaysInItsFolderOrCountsAsNone) {
    ASSERT_TRUE(PrepareFileForRestart(Broken(5000)));
    const std::string good = Slurp(info);
    const auto with = [&](std::size_t offset, std::string_view bytes) {
        // Each case patches a fresh copy of the good record, so it has one fault only.
        Spit(info, std::string(good).replace(offset, bytes.size(), bytes));
        return GetRestart(dir.Get());
    };
    EXPECT_EQ(with(258, "\x0A../..\\evil").value().dosName, dir / "evil");
    EXPECT_FALSE(with(1, "\x01"));   // records without a length
    // 0x1000 becomes 0x0800, which is 2048 bytes against a count of 4 units.
    EXPECT_FALSE(with(793, "\x08")); // positions that disagree
    EXPECT_FALSE(with(807, "\x7F")); // more than is there
    Spit(info, good.substr(0, 800));
    EXPECT_FALSE(GetRestart(dir.Get()));
    Spit(info, good);
    DeleteFile(dir / "~Restart.data");
    EXPECT_FALSE(GetRestart(dir.Get()));
}

} // namespace
} // namespace qx5
