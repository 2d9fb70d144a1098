#include "oftp/session/group_file_list.h"

#include "oftp/support/session_fixture.h"
#include "platform/files.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using test::OftpSession;

class PartnerGroup : public OftpSession {
protected:
    PartnerGroup() {
        a = test::AddOFTPPartner("A", [](TOFTPPartnerEdit& p) { p.SetGroup("Plant"); });
        b = test::AddOFTPPartner("B", [](TOFTPPartnerEdit& p) { p.SetGroup("PLANT"); });
        c = test::AddOFTPPartner("C", [](TOFTPPartnerEdit& p) {
            p.SetGroup("plant");
            p.SetEnabled(false);
        });
        other = test::AddOFTPPartner("OTHER");
    }

    test::TestPartner a, b, c, other;
};

TEST_F(PartnerGroup, SelectsTheEnabledMemberByItsSFIDsAndElseTheSessionPartner) {
    TGroupFileList group;
    group.SetOwnKey(a.keyCode);
    EXPECT_TRUE(group.FindSFIDinGroup("O0013B ", " O0013HOME"));
    EXPECT_EQ(group.SelectedKeyCode(), b.keyCode);
    EXPECT_EQ(group.InDir(), b.inDir);
    EXPECT_FALSE(group.FindSFIDinGroup("O0013C", "O0013HOME"));
    EXPECT_EQ(group.SelectedKeyCode(), a.keyCode);
    EXPECT_FALSE(group.FindSFIDinGroup("O0013NOBODY", "O0013HOME"));
    EXPECT_EQ(group.InDir(), a.inDir);
}

TEST_F(PartnerGroup, FindsAReceiptsFileInTheSentFolderOfAnotherMemberOnly) {
    TSentFileFlags sent;
    sent.fileName = "ORDERS";
    sent.virtualName = "ORDERS";
    sent.fileDate = "20240203";
    sent.fileTime = "040506";
    sent.fileTimeCounter = 1;
    test::Spit(b.outDir / "sent" / "ORDERS", "x");
    AllSentFolders().GetSentFolder(b.outDir)->AddFileToSent(sent);
    test::Spit(other.outDir / "sent" / "ORDERS", "y");
    AllSentFolders().GetSentFolder(other.outDir)->AddFileToSent(sent);

    TGroupFileList alone;
    alone.SetOwnKey(test::AddOFTPPartner("LONE").keyCode);
    EXPECT_FALSE(alone.MoveFile(sent));

    TGroupFileList group;
    group.SetOwnKey(a.keyCode);
    const auto found = group.MoveFile(sent);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->fileName, "ORDERS");
    EXPECT_EQ(group.OutDir(), b.outDir);
    EXPECT_TRUE(FileExists(other.outDir / "sent" / "ORDERS"));
}

// A receipt for no file, kept in a session with one member, books the file when a session with another offers it.
TEST_F(PartnerGroup, AReceiptKeptWithOneMemberIsTakenForTheFileOfAnotherOnce) {
    const TSentFileFlags receipt{
        .virtualName = "ORDERS", .fileDate = "20240203", .fileTime = "040506", .fileTimeCounter = 1};
    TGroupFileList atA;
    atA.SetOwnKey(a.keyCode);
    EXPECT_TRUE(atA.KeepReceipt(receipt));
    // Each kept receipt says when it came.
    const std::string kept = test::ShellOutput("cat $(find . -name .KeptReceipts.ini)", Root());
    EXPECT_THAT(kept, testing::MatchesRegex(".*=[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\s*")) << kept;

    TGroupFileList alone;
    alone.SetOwnKey(other.keyCode);
    EXPECT_FALSE(alone.TakeKeptReceipt(receipt));
    TGroupFileList atB;
    atB.SetOwnKey(b.keyCode);
    EXPECT_TRUE(atB.TakeKeptReceipt(receipt));
    EXPECT_FALSE(atB.TakeKeptReceipt(receipt)) << "taken once";
}

} // namespace
} // namespace qx5
