#include "oftp/session/session_receipts.h"

#include "jobs/files/file_line.h"
#include "jobs/files/sent_folder.h"
#include "oftp/support/session_fixture.h"
#include "platform/encoding.h"
#include "platform/files.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

/// Security that checks nothing and says what it is told to.
class VerdictSecurity final : public IOftpSecurity {
public:
    std::optional<std::string> MakeChallenge() override { return std::nullopt; }
    std::optional<std::string> AnswerChallenge(std::string_view) override { return std::nullopt; }
    bool VerifyResponse(std::string_view) override { return false; }
    bool AuthenticationAvailable() override { return false; }
    void SetEERPKeyCode(std::string) override {}
    std::optional<std::string> SignReceipt(const oftp::Receipt&) override { return std::nullopt; }
    void VerifyReceipt(const oftp::Receipt&) override {}
    oftp2::TEERPSignatureResult TakeVerdict() override { return verdict; }
    std::string ErrorText() const override { return {}; }
    int ErrorNumber() const override { return 0; }

    oftp2::TEERPSignatureResult verdict = oftp2::TEERPSignatureResult::SignatureValid;
};

/// The receipts of a session with "REMOTE", without the session: a fake line, a machine that never starts and the
/// partner's group.
class Receipts : public test::OftpSession {
protected:
    void SetUp() override {
        OftpSession::SetUp();
        AddPartners('5'); // the group reads the partner table, which the first partner makes
        group.emplace();
        group->SetOwnKey(remote.keyCode);
        receipts.emplace(line, *group);
        line.BeginConnection();
    }

    SessionReceipts::Parts Parts(IOftpSecurity* security = nullptr) { return {*machine, security, nullptr, reportEnd}; }

    /// "ORDERS" sent to "REMOTE", with a signed receipt asked for and the hash that it must carry.
    TSentFileFlags SentWithSignedReceipt() {
        TSentFileFlags sent;
        sent.fileName = "ORDERS";
        sent.virtualName = "ORDERS";
        sent.fileDate = "20240203";
        sent.fileTime = "040506";
        sent.fileTimeCounter = 1;
        sent.flags = kSentSignedEERP;
        sent.fileHash = "0A0B";
        test::Spit(remote.outDir / "sent" / "ORDERS", "x");
        AllSentFolders().GetSentFolder(remote.outDir)->AddFileToSent(sent);
        return sent;
    }

    static oftp::Receipt ReceiptFor(const TSentFileFlags& sent, Bytes hash) {
        oftp::Receipt receipt;
        receipt.fileName = ToAnsi(sent.virtualName);
        receipt.date = ToAnsi(sent.fileDate);
        receipt.time = ToAnsi(sent.fileTime);
        receipt.timeCount = sent.fileTimeCounter;
        receipt.signature = "signed";
        receipt.fileHash = std::move(hash);
        return receipt;
    }

    test::FakeLine line;
    std::unique_ptr<OdetteObj> machine = OdetteObj::InitPassive(line, "O0013HOME", {});
    std::optional<TGroupFileList> group;
    std::optional<SessionReceipts> receipts;
    std::vector<oftp::SessionEnd> ends;
    std::function<void(const oftp::SessionEnd&)> reportEnd = [this](const oftp::SessionEnd& e) { ends.push_back(e); };
};

TEST_F(Receipts, AReceiptTakesItsFileOutOfTheSentListAndItsSignatureAndHashAreJudged) {
    struct Case {
        const char* name;
        Bytes hash;
        bool withSecurity;
        std::vector<InternalErrors> told;
    };
    const std::vector<Case> cases{
        {"the hash sent", Bytes("\x0A\x0B"), true, {InternalErrors::xERPSigIsValid}},
        {"another hash", Bytes("\x0A\x0C"), true, {InternalErrors::xERPSigIsValid, InternalErrors::xERPFileHashError}},
        {"no security to check with", Bytes("\x0A\x0B"), false, {InternalErrors::EncryptionNotInitialized}},
    };
    for (const Case& c : cases) {
        const TSentFileFlags sent = SentWithSignedReceipt();
        VerdictSecurity security;
        receipts->Evaluate(ReceiptFor(sent, c.hash), Parts(c.withSecurity ? &security : nullptr), remote.outDir);
        ProcessEvents();
        std::vector<InternalErrors> told;
        for (const auto& e : reports.internal)
            told.push_back(e.code);
        EXPECT_EQ(told, c.told) << c.name;
        EXPECT_FALSE(group->MoveFile(sent)) << c.name << ": no longer in the sent list";
        reports.internal.clear();
    }
}

// A file that a session left in the outgoing folder, cut off before the partner confirmed its end, has its receipt
// judged as one in "sent": signature and hash, as its offer asked.
TEST_F(Receipts, AReceiptForAFileHeldInTheOutgoingFolderIsJudgedAsItsOfferAsked) {
    TFileLine held(test::Spit(remote.outDir / "ORDERS", "x"));
    ASSERT_TRUE(held.LoadExtInfo(ExtInfo::LoadOrCreate));
    held.SetVirtualFileName("ORDERS");
    held.SetStr(TExtFileVar::efv_FileHash, "0A0B");
    held.SetBool(TExtFileFlag::eff_signedEERPrequest, true);
    const TSentFileFlags offered{
        .virtualName = "ORDERS", .fileDate = held.GetEERPDate(), .fileTime = held.GetEERPTime(), .fileTimeCounter = 1};
    VerdictSecurity security;
    receipts->Evaluate(ReceiptFor(offered, Bytes("\x0A\x0C")), Parts(&security), remote.outDir);
    ProcessEvents();
    std::vector<InternalErrors> told;
    for (const auto& e : reports.internal)
        told.push_back(e.code);
    EXPECT_EQ(told, (std::vector<InternalErrors>{InternalErrors::NoError, InternalErrors::xERPSigIsValid,
                                                 InternalErrors::xERPFileHashError}));
    EXPECT_TRUE(FileExists(remote.outDir / "backup" / "ORDERS"));
}

TEST_F(Receipts, AReceiptForNoFileSentIsAHintAndNothingIsOwedWithoutAQueue) {
    TSentFileFlags never;
    never.virtualName = "NEVER";
    VerdictSecurity security;
    receipts->Evaluate(ReceiptFor(never, {}), Parts(&security), remote.outDir);
    ProcessEvents();
    std::vector<InternalErrors> told;
    for (const auto& e : reports.internal)
        told.push_back(e.code);
    // A signed receipt for no file is still checked.
    EXPECT_EQ(told, (std::vector<InternalErrors>{InternalErrors::xERPSigIsValid, InternalErrors::FileNotFoundInSent}));
    EXPECT_EQ(reports.internal.back().parts.Joined(), "NEVER");
    EXPECT_EQ(receipts->SendNext(Parts(), "O0013HOME").what, SessionReceipts::Sent::What::NoneOwed);
    EXPECT_TRUE(line.sent.empty());
    EXPECT_TRUE(ends.empty());
}

// The partner lost our answer to its receipt and sends it again in its next call, maybe after our restart: the file
// was booked, which a hint says, and nothing waits for a file that will not come.
TEST_F(Receipts, AReceiptThatComesAgainForABookedFileIsKnownAndNotKept) {
    const TSentFileFlags sent = SentWithSignedReceipt();
    VerdictSecurity security;
    receipts->Evaluate(ReceiptFor(sent, Bytes("\x0A\x0B")), Parts(&security), remote.outDir);
    ASSERT_TRUE(FileExists(remote.outDir / "backup" / "ORDERS"));
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "in the same run");
        if (restarted) {
            receipts.reset();
            group.reset(); // the last user: the sent folder is written and closed
            group.emplace();
            group->SetOwnKey(remote.keyCode);
            receipts.emplace(line, *group);
        }
        ProcessEvents();
        reports.internal.clear();
        receipts->Evaluate(ReceiptFor(sent, Bytes("\x0A\x0B")), Parts(&security), remote.outDir);
        ProcessEvents();
        ASSERT_EQ(reports.internal.size(), 1u);
        EXPECT_EQ(reports.internal[0].code, InternalErrors::NoError);
        EXPECT_EQ(reports.internal[0].errorClass, ErrorClass::Hint);
        EXPECT_THAT(reports.internal[0].parts.Joined(),
                    testing::MatchesRegex("The receipt for \"ORDERS\" came again; it booked \"ORDERS\" on "
                                          "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} already\\."));
        EXPECT_FALSE(FileExists(remote.outDir / "sent" / kKeptReceiptsName)) << "nothing is kept";
    }
}

// Our answer lets the partner forget its receipt: what the receipt booked is on disk before, as a station killed
// right after the answer finds it, whether the file waited in "sent" or in the outgoing folder.
TEST_F(Receipts, WhatAReceiptBookedIsOnDiskBeforeTheAnswer) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a file held in the outgoing folder" : "a file in \"sent\"");
        TSentFileFlags sent{.virtualName = held ? "HELD" : "ORDERS", .fileDate = "20240203", .fileTime = "040506"};
        if (held) {
            TFileLine line(test::Spit(remote.outDir / "HELD", "x"));
            ASSERT_TRUE(line.LoadExtInfo(ExtInfo::LoadOrCreate));
            line.SetVirtualFileName("HELD");
            sent.fileDate = line.GetEERPDate();
            sent.fileTime = line.GetEERPTime();
        } else {
            sent.fileName = "ORDERS";
            test::Spit(remote.outDir / "sent" / "ORDERS", "x");
            AllSentFolders().GetSentFolder(remote.outDir)->AddFileToSent(sent);
        }
        // The group keeps the folder open: only what is on disk now would outlive a kill.
        receipts->Evaluate(ReceiptFor(sent, {}), Parts(), remote.outDir);
        TSentFolder afterKill(remote.outDir);
        const std::optional<TBookedReceipt> booked = afterKill.FindBooked(sent);
        ASSERT_TRUE(booked);
        EXPECT_EQ(booked->fileName, held ? "HELD" : "ORDERS");
        EXPECT_FALSE(afterKill.MoveFileToBackup(sent)) << "no longer waiting for its receipt";
        EXPECT_TRUE(FileExists(remote.outDir / "backup" / sent.virtualName));
    }
}

// Killed after the file went on to "backup" and before the register said so, the station gave no answer, and the
// partner sends its receipt again: it is known as one that booked the file, and nothing is kept.
TEST_F(Receipts, AReceiptAgainForAFileMovedJustBeforeAKillIsKnown) {
    const TSentFileFlags sent = SentWithSignedReceipt();
    receipts.reset();
    group.reset();
    test::Spit(remote.outDir / "backup" / "ORDERS", "x");
    std::filesystem::remove(remote.outDir / "sent" / "ORDERS");
    group.emplace();
    group->SetOwnKey(remote.keyCode);
    receipts.emplace(line, *group);
    ProcessEvents();
    reports.internal.clear();
    receipts->Evaluate(ReceiptFor(sent, Bytes("\x0A\x0B")), Parts(), remote.outDir);
    ProcessEvents();
    ASSERT_EQ(reports.internal.size(), 1u);
    EXPECT_THAT(reports.internal[0].parts.Joined(), testing::HasSubstr("came again; it booked \"ORDERS\""));
    EXPECT_FALSE(FileExists(remote.outDir / "sent" / kKeptReceiptsName)) << "nothing is kept";
}

} // namespace
} // namespace qx5
