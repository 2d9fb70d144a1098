/*
 * Plays a caller by hand: each test puts complete protocol commands into a fake line, lets a
 * passive session work through them, and then examines its answers, the incoming folder and the
 * reports. The session start comes first, then an offer, data and an end of file. All input is
 * queued in advance, so the script does not wait for answers, and a fixed number of Server() turns
 * keeps a session that never ends from hanging the test.
 */
#include "jobs/eerp/eerp_manager.h"
#include "oftp/protocol/oftp_commands.h"
#include "oftp/support/session_fixture.h"
#include "platform/files.h"

#include <gmock/gmock.h>

// A called session fed by a caller that the test scripts, for what a good partner would never send.

namespace qx5 {
namespace {

using test::OftpSession;

// The data holds 3 bytes but the end of file claims 4. The refusal must leave neither a file nor a
// stored receipt, as a receipt would tell the sender that the file arrived.
TEST_F(OftpSession, AByteCountThatDiffersFromTheDataGivesEfna11AndNoFile) {
    AddPartners('5');
    test::FakeLine line(TL3Type::l3tTCPIP, true);
    line.BeginConnection();
    test::FakeManager manager;
    auto session = TOdetteUser::CreatePassive(line, {}, manager);
    // The fields have fixed widths, so the padding belongs to the command: a space more or less
    // would shift the password, the buffer size of 2048 and the credit of 10.
    line.Receive("X5O0013HOME                SECRET  02048BNNN010N            \r");
    oftp::FileOffer offer;
    offer.fileName = "ORDERS";
    offer.date = "20240203";
    offer.time = "040506";
    offer.dest = "O0013REMOTE";
    offer.orig = "O0013HOME";
    offer.fileSize1K = 1;
    std::array<std::uint8_t, 400> room{};
    // WriteSFID returns the length that it wrote, and just that much of the buffer is sent.
    line.Receive(std::string(reinterpret_cast<char*>(room.data()), oftp::WriteSFID(room, '5', offer)));
    // The header 0x83 is the end-of-record bit 0x80 plus a length of 3. The literal is split
    // because A, B and C are hex digits and would otherwise be read as part of the escape.
    line.Receive("D\x83"
                 "ABC");
    line.Receive("T" + std::string(17, '0') + "00000000000000004");
    for (int i = 0; i < 20; ++i)
        session->Server();
    ASSERT_FALSE(line.sent.empty());
    // The first character is the command, the next two are the reason: '5' refuses the end of
    // file, with 11.
    EXPECT_EQ(line.sent.back().substr(0, 3), "511");
    EXPECT_FALSE(FileExists(home.inDir / "ORDERS"));
    EXPECT_FALSE(EERPManager().HasStoredEERP(home.keyCode));
    // The report is expected only after the pending events have been handled.
    ProcessEvents();
    EXPECT_TRUE(std::any_of(reports.external.begin(), reports.external.end(),
                            [](const auto& e) { return e.reason == AbortReason::fileWrongSize; }));
}

// The first subrecord is sound; the second announces 5 bytes (0x85) where 3 are left in the block.
// A session that trusted the length would read past the buffer.
TEST_F(OftpSession, ASubrecordThatRunsPastItsBlockEndsTheSessionWithInvalidDataAndLeavesNoFile) {
    AddPartners('5');
    test::FakeLine line(TL3Type::l3tTCPIP, true);
    line.BeginConnection();
    test::FakeManager manager;
    auto session = TOdetteUser::CreatePassive(line, {}, manager);
    line.Receive("X5O0013HOME                SECRET  02048BNNN010N            \r");
    oftp::FileOffer offer;
    offer.fileName = "ORDERS";
    offer.date = "20240203";
    offer.time = "040506";
    offer.dest = "O0013REMOTE";
    offer.orig = "O0013HOME";
    std::array<std::uint8_t, 400> room{};
    line.Receive(std::string(reinterpret_cast<char*>(room.data()), oftp::WriteSFID(room, '5', offer)));
    line.Receive("D\x83"
                 "ABC"
                 "\x85"
                 "DEF");
    for (int i = 0; i < 20; ++i)
        session->Server();
    ASSERT_FALSE(line.sent.empty());
    // Here the whole session ends, with 'F' and reason 06, and not just the one file.
    EXPECT_EQ(line.sent.back().substr(0, 3), "F06");
    EXPECT_FALSE(line.ConnSuccess());
    EXPECT_FALSE(EERPManager().HasStoredEERP(home.keyCode));
    // The flags file is the only entry allowed, so a leftover temporary file from the broken
    // reception fails the test too.
    for (const auto& entry : std::filesystem::directory_iterator(home.inDir.native()))
        EXPECT_EQ(entry.path().filename(), "ExtFileFlags.ini");
}

/// Offers files under names that must not become names in the incoming folder as they stand.
TEST_F(OftpSession, HostileNamesStayInTheIncomingFolderUnderSafeNames) {
    AddPartners('5');
    test::FakeLine line(TL3Type::l3tTCPIP, true);
    line.BeginConnection();
    test::FakeManager manager;
    auto session = TOdetteUser::CreatePassive(line, {}, manager);
    line.Receive("X5O0013HOME                SECRET  02048BNNN010N            \r");
    // The names cover the folder itself and its parent, files and a folder that the program uses
    // there, a path that climbs out, and a control character. The literal with \x01 is split, as
    // the b after it would count as a hex digit.
    const std::vector<std::string> names = {"..",
                                            "~Restart.info",
                                            "ExtFileFlags.ini",
                                            "Backup",
                                            "../../etc/x",
                                            "a\x01"
                                            "b",
                                            "."};
    // All seven files go through one session, three commands each, so a clash between two of the
    // replacement names would show as well.
    for (const std::string& name : names) {
        oftp::FileOffer offer;
        offer.fileName = ToAnsi(name);
        offer.date = "20240203";
        offer.time = "040506";
        offer.dest = "O0013REMOTE";
        offer.orig = "O0013HOME";
        std::array<std::uint8_t, 400> room{};
        line.Receive(std::string(reinterpret_cast<char*>(room.data()), oftp::WriteSFID(room, '5', offer)));
        line.Receive("D\x83"
                     "ABC");
        line.Receive("T" + std::string(17, '0') + "00000000000000003");
    }
    for (int i = 0; i < 200; ++i)
        session->Server();
    int accepted = 0;
    // "4N" is the positive answer to an end of file; one is expected for each name, so none of
    // them may be refused.
    for (const std::string& sent : line.sent)
        accepted += sent == "4N" ? 1 : 0;
    EXPECT_EQ(accepted, static_cast<int>(names.size()));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.inDir.native())) {
        // What an application sees: the session is still open, and the hidden file that it made for its next
        // reception may stand beside the files received.
        if (!entry.is_regular_file() || entry.path().filename() == "ExtFileFlags.ini" || IsHiddenTempName(entry.path()))
            continue;
        ++files;
        // Every file holds the same three bytes. Together with the count below, this shows that no
        // file was overwritten by or appended to another.
        EXPECT_EQ(test::Slurp(entry.path()), "ABC") << entry.path();
    }
    EXPECT_EQ(files, static_cast<int>(names.size()));
    EXPECT_FALSE(FileExists(home.inDir / "~Restart.info"));
    // This is where "../../etc/x" would lead if it were joined to the incoming folder as it
    // stands.
    EXPECT_FALSE(FileExists(home.inDir.parent_path().parent_path() / "etc" / "x"));
}

} // namespace
} // namespace qx5
