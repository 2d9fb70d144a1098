#include "oftp/session/file_sender.h"

#include "oftp/session/held_files.h"
#include "oftp/session/session_receipts.h"

#include "filterengine/flags/ext_file_info.h"
#include "jobs/files/sent_folder.h"
#include "oftp/support/fake_security.h"
#include "oftp/support/session_fixture.h"
#include "partners/oftp_partner_edit.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

/// The files sent to "REMOTE" in a session, without the session: a fake line, a machine that never starts, the
/// partner's record and its group.
class Sending : public test::OftpSession {
protected:
    void SetUp() override {
        OftpSession::SetUp();
        AddPartners('5');
        partner.emplace(); // the record reads the partner table, which the first partner makes
        ASSERT_TRUE(partner->SetPartner(remote.keyCode));
        group.emplace();
        group->SetOwnKey(remote.keyCode);
        line.BeginConnection();
    }

    FileSender::Terms Terms() const {
        return {.outDir = remote.outDir, .partnerName = "REMOTE", .sfidDest = "O0013REMOTE", .ownSSID = "O0013HOME"};
    }
    FileSender::Parts Parts() { return {*machine, nullptr}; }
    /// The receipt for the file offered last.
    static TSentFileFlags ReceiptFor(const oftp::FileOffer& offer) {
        return {.virtualName = ToUtf8(offer.fileName),
                .fileDate = ToUtf8(offer.date),
                .fileTime = ToUtf8(offer.time),
                .fileTimeCounter = offer.timeCount};
    }
    /// Offers the file in `files` and gives its receipt, as a session that ends before the partner's answer leaves it.
    TSentFileFlags OfferedAndCutOff(TFileList& files, bool uniqueDates = false) {
        FileSender sender(line, *group, *partner);
        FileSender::Terms terms = Terms();
        terms.uniqueDates = uniqueDates;
        sender.Start(files, terms);
        EXPECT_TRUE(sender.SelectNext(Parts()));
        sender.Offer('U', Parts());
        return ReceiptFor(sender.Offered());
    }

    /// The partner's outgoing folder as a kill leaves it on disk, seen by the program started again: a copy, which the
    /// partner's record names from now on and which the flags in memory know nothing of.
    Path AfterAKill() {
        const Path restarted = remote.outDir.parent_path() / "RESTARTED";
        test::ShellOutput("cp -a " + test::ShellQuote(remote.outDir.native()) + " " +
                          test::ShellQuote(restarted.native()));
        TOFTPPartnerEdit edit;
        EXPECT_TRUE(edit.SetPartner(remote.keyCode));
        edit.SetDirOutgoing(restarted.native());
        edit.SaveCurrentSet();
        return restarted;
    }

    test::FakeLine line;
    std::unique_ptr<OdetteObj> machine = OdetteObj::InitPassive(line, "O0013HOME", {});
    std::optional<TOFTPPartnerRead> partner;
    std::optional<TGroupFileList> group;
};

TEST_F(Sending, AnEmptyFileIsPassedOverAndTheNextIsOfferedAndMovedToSentOnceTaken) {
    TFileList files;
    TFileLine& empty = files.AddFile(test::Spit(remote.outDir / "EMPTY", ""), ExtInfo::LoadOrCreate);
    files.AddFile(test::Spit(remote.outDir / "ORDERS", std::string(1500, 'o')), ExtInfo::LoadOrCreate);
    ASSERT_NE(ExtFileInfo().GetGID(remote.outDir / "ORDERS"), 0);
    FileSender sender(line, *group, *partner);
    sender.Start(files, Terms());

    ASSERT_TRUE(sender.SelectNext(Parts()));
    EXPECT_EQ(empty.TransferState(), TFileTransferState::ftsRefused) << "held for the operator";
    ProcessEvents();
    EXPECT_TRUE(reports.Has(InternalErrors::EmptyFileError));
    EXPECT_EQ(sender.CurrentName(), "ORDERS");
    sender.Offer('U', Parts());
    EXPECT_EQ(sender.Offered().fileName, "ORDERS");
    EXPECT_EQ(sender.Offered().fileSize1K, 2);
    EXPECT_EQ(sender.Offered().dest, "O0013REMOTE");
    EXPECT_EQ(sender.Offered().orig, "O0013HOME");

    sender.Closed({.accepted = true}, machine->Agreed());
    EXPECT_FALSE(sender.HasFile());
    // Taken, the file is registered once the next offer is out, or when the turn's moves settle, as here where no
    // file is left: a program killed after that finds the entry. The move to "sent" follows the entry's sync.
    EXPECT_FALSE(sender.SelectNext(Parts()));
    sender.SettleMoves();
    EXPECT_THAT(test::Slurp(remote.outDir / "sent" / std::string(kSentRegisterName)), testing::HasSubstr("ORDERS"));
    EXPECT_EQ(files.GetFileLine(1).TransferState(), TFileTransferState::ftsSendSuccess);
    EXPECT_TRUE(FileExists(remote.outDir / "sent" / "ORDERS"));
    EXPECT_FALSE(FileExists(remote.outDir / "ORDERS"));
    EXPECT_EQ(files.GetFileLine(1).FullFileName(), remote.outDir / "sent" / "ORDERS") << "the line follows its file";
    EXPECT_EQ(ExtFileInfo().GetGID(remote.outDir / "ORDERS"), 0) << "no entry left for the file gone";

    // Said once: the next session passes over the empty file without a word, until it has content.
    reports = {};
    TFileList again;
    again.AddFile(remote.outDir / "EMPTY", ExtInfo::LoadOrCreate);
    FileSender next(line, *group, *partner);
    EXPECT_EQ(next.DropUnfitFiles(again), 1U);
    next.Start(again, Terms());
    EXPECT_FALSE(next.SelectNext(Parts()));
    ProcessEvents();
    EXPECT_FALSE(reports.Has(InternalErrors::EmptyFileError));
    test::Spit(remote.outDir / "EMPTY", "now with content");
    TFileList filled;
    filled.AddFile(remote.outDir / "EMPTY", ExtInfo::LoadOrCreate);
    FileSender third(line, *group, *partner);
    EXPECT_EQ(third.DropUnfitFiles(filled), 0U);
    third.Start(filled, Terms());
    EXPECT_TRUE(third.SelectNext(Parts()));
    EXPECT_EQ(third.CurrentName(), "EMPTY");
}

// A session freed before it settles its moves (the program stops, the line is given up) leaves no entry behind for a
// file that has moved: one that expects a receipt would hold for good and pass to the next file of that name.
TEST_F(Sending, ASessionFreedBeforeItSettlesItsMovesLeavesNoEntryForTheFilesGone) {
    TFileList files;
    files.AddFile(test::Spit(remote.outDir / "ORDERS", std::string(1500, 'o')), ExtInfo::LoadOrCreate);
    {
        FileSender sender(line, *group, *partner);
        sender.Start(files, Terms());
        ASSERT_TRUE(sender.SelectNext(Parts()));
        sender.Offer('U', Parts());
        sender.Closed({.accepted = true}, machine->Agreed());
    }
    EXPECT_TRUE(FileExists(remote.outDir / "sent" / "ORDERS"));
    EXPECT_EQ(files.GetFileLine(0).FullFileName(), remote.outDir / "sent" / "ORDERS") << "the line follows its file";
    test::Spit(remote.outDir / "ORDERS", std::string(1400, 'n'));
    EXPECT_EQ(ExtFileInfo().GetGID(remote.outDir / "ORDERS"), 0) << "the next file of that name starts afresh";
}

// What a kill between a flush of the flags and the removal of a sent file's entry leaves: the entry, waiting for its
// receipt, in the outgoing folder. The next file of that name must be offered as the new file it is: under the old
// one's date and time the partner would refuse it as a duplicate, or acknowledge it without storing it.
TEST_F(Sending, TheNextFileOfANameWhoseEntryWaitsForAReceiptIsOfferedAsANewFile) {
    test::Spit(remote.outDir / std::string(kFlagFileName),
               "[7]\r\nFileName=ORDERS\r\nTimeStamp=1346576547\r\nFileSize=$5DC\r\nUncompressedFileSize=$5DC\r\n"
               "VirtualFileName=ORDERS\r\nEERPDate=20200203\r\nEERPTime=040506\r\nExtTimeStamp=$3\r\nFlags=$8\r\n");
    SetFileTime(test::Spit(remote.outDir / "ORDERS", std::string(1400, 'n')),
                DateTime::From({2026, 12, 1, 10, 0, 0}).ToSystem());
    TFileList files;
    files.LoadDir(remote.outDir);
    files.LoadExtInfos(ExtInfo::Load);
    FileSender sender(line, *group, *partner);
    sender.Start(files, Terms());
    ASSERT_TRUE(sender.SelectNext(Parts()));
    sender.Offer('U', Parts());

    EXPECT_EQ(ToUtf8(sender.Offered().date + sender.Offered().time), "20261201100000");
    EXPECT_EQ(sender.Offered().timeCount, 1);
    EXPECT_NE(files.GetFileLine(0).GID(), 7);
}

TEST_F(Sending, AFileThatCannotMoveToSentIsReportedAndStaysWhereItWas) {
    TFileList files;
    files.AddFile(test::Spit(remote.outDir / "ORDERS", "orders"));
    test::Spit(remote.outDir / "sent", "not a folder");
    FileSender sender(line, *group, *partner);
    sender.Start(files, Terms());
    ASSERT_TRUE(sender.SelectNext(Parts()));
    sender.Offer('U', Parts());
    sender.Closed({.accepted = true}, machine->Agreed());
    sender.SettleMoves();
    ProcessEvents();
    EXPECT_TRUE(reports.Has(InternalErrors::FileMoveError));
    EXPECT_TRUE(FileExists(remote.outDir / "ORDERS"));
    EXPECT_EQ(files.GetFileLine(0).FullFileName(), remote.outDir / "ORDERS");
    EXPECT_FALSE(Claims().IsClaimed(remote.outDir / "ORDERS")) << "free for a later session";
}

TEST_F(Sending, AFileThatAnotherSessionSendsIsPassedOverUntilItIsDone) {
    TFileList first, second;
    first.AddFile(test::Spit(remote.outDir / "ORDERS", "orders"));
    second.AddFile(remote.outDir / "ORDERS");
    FileSender sending(line, *group, *partner);
    sending.Start(first, Terms());
    ASSERT_TRUE(sending.SelectNext(Parts()));

    FileSender other(line, *group, *partner);
    other.Start(second, Terms());
    EXPECT_FALSE(other.SelectNext(Parts()));

    // Refused by the partner, the file stays where it is for a later session.
    sending.Opened({.accepted = false, .refusal = {.retry = true}}, Parts());
    EXPECT_TRUE(FileExists(remote.outDir / "ORDERS"));
    EXPECT_EQ(first.GetFileLine(0).TransferState(), TFileTransferState::ftsRejected);
}

// The register's entry is synced before the move to "sent"; the moves are synced once the turn ends. A power
// cut before that may leave the file where it was: the register then forgets its entry, a receipt takes nothing, and
// the file is sent again.
TEST_F(Sending, AFileWhoseMoveToSentDidNotLastIsForgottenBySentAndSentAgain) {
    TFileList files;
    files.AddFile(test::Spit(remote.outDir / "ORDERS", "orders"));
    TSentFileFlags receipt;
    {
        FileSender sender(line, *group, *partner);
        sender.Start(files, Terms());
        ASSERT_TRUE(sender.SelectNext(Parts()));
        sender.Offer('U', Parts());
        receipt.virtualName = ToUtf8(sender.Offered().fileName);
        receipt.fileDate = ToUtf8(sender.Offered().date);
        receipt.fileTime = ToUtf8(sender.Offered().time);
        receipt.fileTimeCounter = sender.Offered().timeCount;
        sender.Closed({.accepted = true}, machine->Agreed());
        sender.SettleTaken();
        EXPECT_THAT(test::Slurp(remote.outDir / "sent" / std::string(kSentRegisterName)), testing::HasSubstr("ORDERS"))
            << "on disk before the move";
        sender.SettleMoves();
    }
    ProcessEvents();
    EXPECT_FALSE(reports.Has(InternalErrors::FileAccessError));

    // What a crash before the sync may leave: the file in the outgoing folder, and its entry.
    MoveFileReplacing(remote.outDir / "sent" / "ORDERS", remote.outDir / "ORDERS");
    TSentFolder afterRestart(remote.outDir);
    EXPECT_FALSE(afterRestart.MoveFileToBackup(receipt));
    EXPECT_TRUE(FileExists(remote.outDir / "ORDERS"));

    TFileList again;
    again.AddFile(remote.outDir / "ORDERS");
    FileSender sender(line, *group, *partner);
    sender.Start(again, Terms());
    ASSERT_TRUE(sender.SelectNext(Parts()));
    EXPECT_EQ(sender.CurrentName(), "ORDERS");
}

// A session that ends after the partner has the file whole but before its answer to the end came leaves the file in
// the outgoing folder, with its job. The partner's receipt books it there, as in "sent"; one that comes before the file
// is offered again is kept, and books the file instead of that offer. Neither offers a file that arrived again.
TEST_F(Sending, AReceiptBooksAFileHeldInTheOutgoingFolderAsDelivered) {
    TFileList files;
    files.AddFile(test::Spit(remote.outDir / "ORDERS", "orders"), ExtInfo::LoadOrCreate);
    files.AddFile(test::Spit(remote.outDir / "INVOIC", "invoic"), ExtInfo::LoadOrCreate);
    const TSentFileFlags orders = OfferedAndCutOff(files);
    files.RemoveIf([](TFileLine& file) { return file.PhysicalFileName() == "ORDERS"; });
    const TSentFileFlags invoic = OfferedAndCutOff(files);

    const auto held = group->FindHeld(orders);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->file, remote.outDir / "ORDERS");
    TFileLine heldFile(held->file);
    EXPECT_TRUE(held_files::BookDelivered(line.ConnId(), held->outDir, heldFile));
    EXPECT_FALSE(group->FindHeld(orders)) << "booked once";

    // A receipt that finds nothing is kept once; the file that it names is booked when it would be offered again.
    std::filesystem::rename(remote.outDir / "INVOIC", remote.outDir / "elsewhere");
    EXPECT_FALSE(group->FindHeld(invoic));
    EXPECT_TRUE(group->KeepReceipt(invoic));
    EXPECT_FALSE(group->KeepReceipt(invoic)) << "reported once";
    std::filesystem::rename(remote.outDir / "elsewhere", remote.outDir / "INVOIC");
    TFileList again;
    TFileLine& file = again.AddFile(remote.outDir / "INVOIC", ExtInfo::Load);
    FileSender sender(line, *group, *partner);
    sender.Start(again, Terms());
    EXPECT_FALSE(sender.SelectNext(Parts())) << "not offered";
    EXPECT_EQ(file.TransferState(), TFileTransferState::ftsSendSuccess);
    EXPECT_THAT(DirContent(remote.outDir / "backup"), testing::ElementsAre("INVOIC", "ORDERS"));
    EXPECT_THAT(DirContent(remote.outDir), testing::ElementsAre());
}

// A receipt that a crossing call brings for a held file holds the file while it books it: this session's own call,
// which looks for files to send meanwhile, passes it over instead of offering it and then failing to move what the
// receipt took to "backup", and leaves no entry in the register of sent files.
TEST_F(Sending, AHeldFileThatAReceiptBooksIsNotOfferedMeanwhile) {
    TFileList files;
    files.AddFile(test::Spit(remote.outDir / "ORDERS", "orders"), ExtInfo::LoadOrCreate);
    const TSentFileFlags receipt = OfferedAndCutOff(files);
    const auto held = group->FindHeld(receipt);
    ASSERT_TRUE(held);
    ASSERT_FALSE(held->inFlight);

    FileSender sender(line, *group, *partner);
    sender.Start(files, Terms());
    const bool offered = sender.SelectNext(Parts());
    TFileLine booked(held->file);
    EXPECT_TRUE(held_files::BookDelivered(line.ConnId(), held->outDir, booked));
    if (offered) {
        sender.Offer('U', Parts());
        sender.Closed({.accepted = true}, machine->Agreed());
        sender.SettleMoves();
    }
    ProcessEvents();
    EXPECT_FALSE(offered);
    EXPECT_FALSE(reports.Has(InternalErrors::FileMoveError));
    EXPECT_THAT(DirContent(remote.outDir / "backup"), testing::ElementsAre("ORDERS"));
    EXPECT_FALSE(AllSentFolders().GetSentFolder(remote.outDir)->MoveFileToBackup(receipt)) << "no entry left";
}

// A program killed after an offer keeps only what is on disk, which may lack what the offer asked of its receipt. The
// receipt that comes after the start for the file, held in the outgoing folder, is still judged by the signature that
// the partner's settings ask for: this one, unsigned, is reported so.
TEST_F(Sending, AReceiptForAFileHeldOverAKillIsJudgedByTheSignatureThePartnerAsksFor) {
    TOFTPPartnerEdit edit;
    ASSERT_TRUE(edit.SetPartner(remote.keyCode));
    edit.SetFlagsField(PartnerFlag::OutFileOptions, '2'); // signed receipts
    edit.SaveCurrentSet();
    ASSERT_TRUE(partner->SetPartner(remote.keyCode));
    TFileList files;
    files.AddFile(test::Spit(remote.outDir / "ORDERS", "orders"), ExtInfo::LoadOrCreate);
    ExtFileInfo().Flush(remote.outDir); // as the job list's save before the job runs
    const TSentFileFlags held = OfferedAndCutOff(files);

    const Path restarted = AfterAKill();
    TGroupFileList afterStart;
    afterStart.SetOwnKey(remote.keyCode);
    {
        SessionReceipts receipts(line, afterStart);
        oftp::Receipt receipt;
        receipt.fileName = ToAnsi(held.virtualName);
        receipt.date = ToAnsi(held.fileDate);
        receipt.time = ToAnsi(held.fileTime);
        receipt.timeCount = held.fileTimeCounter;
        test::FakeSecurity security;
        receipts.Evaluate(receipt, {*machine, &security, nullptr, [](const oftp::SessionEnd&) {}}, restarted);
    }
    ProcessEvents();
    EXPECT_THAT(DirContent(restarted / "backup"), testing::ElementsAre("ORDERS"));
    EXPECT_TRUE(reports.Has(InternalErrors::xERPSigNotVerified));
}

// A file dated by its sending gets its date as it is offered. Held in the outgoing folder by a kill before the
// partner's answer to its end, it is found by that date by the receipt that comes after the start, instead of waiting
// to be sent again under a new date, which the partner would take for a new file.
TEST_F(Sending, AFileDatedByItsSendingIsFoundByItsReceiptAfterAKill) {
    TFileList files;
    SetFileTime(test::Spit(remote.outDir / "ORDERS", "orders"), DateTime::From({2026, 12, 1, 10, 0, 0}).ToSystem());
    files.AddFile(remote.outDir / "ORDERS", ExtInfo::LoadOrCreate);
    ExtFileInfo().Flush(remote.outDir); // as the job list's save before the job runs
    const TSentFileFlags held = OfferedAndCutOff(files, true);
    ASSERT_NE(held.fileDate, "20261201");
    AfterAKill();
    TGroupFileList afterStart;
    afterStart.SetOwnKey(remote.keyCode);
    EXPECT_TRUE(afterStart.FindHeld(held));
}

// A file of the name of one that waits in "sent" for its receipt, ORDERS of the next day say, waits there beside it:
// it neither overwrites the first nor takes its entry, so that the receipt of each books its own file.
TEST_F(Sending, AFileOfANameThatWaitsInSentWaitsBesideItAndEachReceiptBooksItsOwn) {
    std::vector<TSentFileFlags> receipts;
    for (const char* content : {"first orders", "next orders"}) {
        SetFileTime(test::Spit(remote.outDir / "ORDERS", content),
                    DateTime::From({2026, 12, receipts.empty() ? 1 : 2, 10, 0, 0}).ToSystem());
        TFileList files;
        files.AddFile(remote.outDir / "ORDERS", ExtInfo::LoadOrCreate);
        FileSender sender(line, *group, *partner);
        sender.Start(files, Terms());
        ASSERT_TRUE(sender.SelectNext(Parts()));
        sender.Offer('U', Parts());
        receipts.push_back(ReceiptFor(sender.Offered()));
        sender.Closed({.accepted = true}, machine->Agreed());
        sender.SettleMoves();
    }
    EXPECT_EQ(DirContent(remote.outDir / "sent").size(), 2U);
    for (const TSentFileFlags& receipt : receipts)
        EXPECT_TRUE(group->MoveFile(receipt)) << receipt.fileDate;
    group->SettleMoves();
    std::vector<std::string> booked;
    for (const std::string& name : DirContent(remote.outDir / "backup"))
        booked.push_back(test::Slurp(remote.outDir / "backup" / name));
    EXPECT_THAT(booked, testing::UnorderedElementsAre("first orders", "next orders"));
    EXPECT_THAT(DirContent(remote.outDir / "sent"), testing::IsEmpty());
}

// The partner may send a receipt over a crossing call of its own while this session has the file in hand: as soon as
// it has the file, before this session has registered it as sent, which it does once its next offer is out; or for a
// copy that arrived before, while this one is offered, which the partner then refuses as a duplicate. The receipt
// books the file once, wherever the file then is: no move of it fails, it is not held as refused, and nothing is left
// in "sent" or in the register.
TEST_F(Sending, AReceiptThatACrossingCallBringsForAFileInHandBooksItOnce) {
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken" : "refused as a duplicate");
        TFileList files;
        TFileLine& orders = files.AddFile(test::Spit(remote.outDir / "ORDERS", "orders"), ExtInfo::LoadOrCreate);
        files.AddFile(test::Spit(remote.outDir / "INVOIC", "invoic"), ExtInfo::LoadOrCreate);
        FileSender sender(line, *group, *partner);
        sender.Start(files, Terms());
        ASSERT_TRUE(sender.SelectNext(Parts()));
        sender.Offer('U', Parts());
        const TSentFileFlags receiptFor = ReceiptFor(sender.Offered());
        if (taken)
            sender.Closed({.accepted = true}, machine->Agreed());

        test::FakeLine crossing;
        crossing.BeginConnection();
        TGroupFileList crossingGroup;
        crossingGroup.SetOwnKey(remote.keyCode);
        const std::function<void(const oftp::SessionEnd&)> noEnd = [](const oftp::SessionEnd&) {};
        {
            SessionReceipts receipts(crossing, crossingGroup);
            oftp::Receipt receipt;
            receipt.fileName = ToAnsi(receiptFor.virtualName);
            receipt.date = ToAnsi(receiptFor.fileDate);
            receipt.time = ToAnsi(receiptFor.fileTime);
            receipt.timeCount = receiptFor.fileTimeCounter;
            receipts.Evaluate(receipt, {*machine, nullptr, nullptr, noEnd}, remote.outDir);
        }

        if (!taken)
            sender.Opened({.refusal = {.reasonCode = oftp::AnswerReason::DuplicateFile}}, Parts());
        ASSERT_TRUE(sender.SelectNext(Parts()));
        sender.Offer('U', Parts());
        sender.SettleTaken();
        sender.SettleMoves();
        ProcessEvents();
        EXPECT_FALSE(reports.Has(InternalErrors::FileMoveError));
        EXPECT_FALSE(reports.Has(InternalErrors::FileNotFoundInSent));
        EXPECT_EQ(orders.TransferState(), TFileTransferState::ftsSendSuccess);
        EXPECT_THAT(DirContent(remote.outDir / "backup"), testing::ElementsAre("ORDERS"));
        EXPECT_THAT(DirContent(remote.outDir / "sent"), testing::IsEmpty());
        EXPECT_FALSE(AllSentFolders().GetSentFolder(remote.outDir)->MoveFileToBackup(receiptFor)) << "no entry left";
        EXPECT_FALSE(crossingGroup.TakeKeptReceipt(receiptFor)) << "no receipt kept";
        std::filesystem::remove_all(remote.outDir);
        std::filesystem::create_directories(remote.outDir);
        reports = {};
    }
}

// A refusal that says not to try again (a duplicate, say) holds the file: no session offers it again, and the
// operator hears why once.
TEST_F(Sending, AFileThatThePartnerRefusesForGoodIsHeldWithItsReason) {
    TFileList files;
    TFileLine& refused = files.AddFile(test::Spit(remote.outDir / "ORDERS", "orders"), ExtInfo::LoadOrCreate);
    FileSender sender(line, *group, *partner);
    sender.Start(files, Terms());
    ASSERT_TRUE(sender.SelectNext(Parts()));
    sender.Offer('U', Parts());
    sender.Opened({.refusal = {.reasonCode = oftp::AnswerReason::DuplicateFile, .description = "Duplicate file."}},
                  Parts());
    EXPECT_EQ(refused.TransferState(), TFileTransferState::ftsRefused);
    EXPECT_THAT(refused.LastError(), testing::HasSubstr("Duplicate file"));
    ProcessEvents();
    EXPECT_EQ(
        std::ranges::count_if(
            reports.all, [](const std::string& text) { return text.find("asked not to offer") != std::string::npos; }),
        1);

    TFileList collected;
    collected.LoadDir(remote.outDir, {});
    collected.LoadExtInfos(ExtInfo::Load);
    EXPECT_EQ(sender.DropUnfitFiles(collected), 1U) << "a partner's call does not fetch it";
}

} // namespace
} // namespace qx5
