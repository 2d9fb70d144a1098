#include "common/support/log_recorder.h"
#include "jobs/eerp/eerp_manager.h"
#include "jobs/eerp/received_files.h"
#include "jobs/files/sent_folder.h"
#include "jobs/support/jobs_fixture.h"
#include "platform/folder_listing.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TFileMoveToFlag;
using test::Slurp;
using test::Spit;
using testing::ElementsAre;

class Files : public test::JobsTest {
protected:
    Path Put(const std::string& name) { return PutFile("$DATA$\\box\\" + name, name); }
    const Path box = DirMan().Decode("$DATA$\\box");
};

TEST_F(Files, AListingLeavesOutControlFilesAndDerivesVirtualNames) {
    const std::string engDat = "ENG" + std::string(23, '1'), longName(30, 'x');
    for (const std::string name : {"~RESTART.DAT", "~start.job", "$DELAY.JOB", "START.JOB"})
        Put(name);
    Put(engDat);
    Put(longName);
    TFileList list;
    list.LoadDir(box);
    EXPECT_THAT(list.FileListToStringList(false), ElementsAre(engDat, "START.JOB", longName));
    list.SetEngFileHandling(TEngDatFileHandling::engEXCLUDE);
    TFileLine& line = list.GetFileLine(1);
    list.useFullWinChars = false;
    EXPECT_EQ(line.GetVirtualFileName(), std::string(26, 'X'));
    list.fixedFileNames.emplace().Add({.mask = "x*", .fixedName = "A/B", .sfid = "OTHER"});
    EXPECT_EQ(line.GetVirtualFileName() + line.GetSFID(), "A/BOTHER");
}

TEST_F(Files, APlainVirtualNameKeepsToTheCharactersOfADatasetName) {
    for (const auto& [name, plain] : std::initializer_list<std::pair<std::string, std::string>>{
             {"Brief Müller & Co.txt", "BRIEF MUELLER & CO.TXT"},
             {"Straße-Œuvre(1).ÆØÅ", "STRASSE-OEUVRE(1).AEOA"},
             {"price 5€ × 2.txt", "PRICE 5- - 2.TXT"},
             {"a_b.TXT", "A_B.TXT"}, // ASCII stays as it always was
         })
        EXPECT_EQ(PlainVirtualName(name), plain) << name;
    TFileList list;
    list.useFullWinChars = false;
    TFileLine& line = list.AddFile(Put("Übergröße Maßanfertigung für Jürgen.txt"));
    EXPECT_EQ(line.GetVirtualFileName(), "UEBERGROESSE MASSANFERTIGU") << "cut to 26 after the mapping";
}

TEST_F(Files, MovedFilesKeepTheirEntriesAndAChangeIsNoticed) {
    TFileList list;
    TFileLine& a = list.AddFile(Put("a"), ExtInfo::LoadOrCreate);
    list.AddFile(box / "gone");
    TFileLine& b = list.AddFile(Put("b"), ExtInfo::LoadOrCreate);
    a.SetSFID("SFID");
    const TGPID id = a.GID();
    Put("to\\a");
    Spit(box / "b", "changed");
    EXPECT_TRUE(list.MoveFilesTo(box / "to", {fmfKeepExtInfos, fmfIgnoreIfNotExists}));
    EXPECT_EQ(list.Find(box / "to/a~0"), &a);
    EXPECT_EQ(a.GID(), id);
    EXPECT_EQ(a.Clone()->GetSFID(), "SFID");
    EXPECT_FALSE(b.Validate());
    EXPECT_THAT(b.LastError(), testing::HasSubstr("has been changed"));
    EXPECT_FALSE(list.MoveFilesTo(box / "on", {fmfRemoveOnError}));
    EXPECT_EQ(list.Count(), 2U);
}

TEST_F(Files, UniqueDatesDifferEvenWhenTheFileCannotTakeThem) {
    const TestClock clock(DateTime::From({2026, 3, 1, 10, 0, 1, 500}));
    std::set<std::string> times;
    for (const Path& file : {Put("a"), Put("b"), box / "missing", Put("c")}) {
        TFileLine line(file);
        line.UseUniqueFileDate("KEY");
        EXPECT_EQ(line.GetEERPDate(), "20260301");
        EXPECT_TRUE(times.insert(line.GetEERPTime()).second);
        EXPECT_EQ(line.Validate(), FileExists(file));
    }
}

TEST_F(Files, AReceiptRepeatsWhatWasReceivedAndStaysOwedUntilConfirmed) {
    const VirtualFileId id{"C:\\A/B\r\nEERPType=1", "19700230", "235959", 7};
    TFileLine line(Put("in"), 123);
    line.LoadExtInfo(ExtInfo::LoadOrCreate);
    line.SetStr(TExtFileVar::efv_PartnerKey, "0000000A");
    line.SetReceivedAs(id);
    CreateEERP(*line.Clone());

    const TEERPManager::KeyCodes group = {"0000000B", "0000000A"};
    auto owed = EERPManager().GetNextEERPtoSend(group);
    ASSERT_TRUE(owed);
    const TEERPInfo& info = owed->Info();
    EXPECT_EQ(std::tie(info.virtFileName, info.date, info.time, info.timeExt),
              std::tie(id.name, id.date, id.time, id.timeCounter));
    EXPECT_EQ(info.eerpType, TEERPType::EERP);
    EXPECT_FALSE(EERPManager().EERPAvailable(group));
    owed.reset();
    EERPManager().GetNextEERPtoSend(group).value().Confirm();
    EXPECT_FALSE(EERPManager().HasStoredEERP("0000000A"));
}

TEST_F(Files, TheFilterQueuesANerpOrLeavesItOwed) {
    const auto run = [&] {
        auto item =
            test::DataItem("x", {{"EERPexpected", "1"}, {"Error", "34"}, {"ErrorText", "bad"}, {"KeyCode", "A"}});
        item->gpid = 123;
        return RunFilter("TFilter_EERP", {}, item).metaData.GetValue("EERPsent");
    };
    const Path obstacle = PutFile("$DATA$\\EERP", "");
    EXPECT_EQ(run(), "");
    DeleteFile(obstacle);
    EXPECT_EQ(run(), "1");
    EXPECT_EQ(Slurp(obstacle / "A-123.eerp"),
              "EERPType=1\r\ninDir=\r\nDate=\r\nTime=\r\nVirtFileName=\r\nPhysFileName=\r\nSFID=\r\nErrText=bad\r\n"
              "fileSize=0\r\ntimeExt=0\r\nerrNum=34\r\ngid=123\r\n");
    EXPECT_TRUE(EERPManager().EERPAvailable({"A"}));
    EXPECT_FALSE(EERPManager().GetNextEERPtoSend({"A"}, Receipts::EERPOnly));
}

// A session looks up for each file offered whether its receipt is owed: a receipt that the EERP filter queues after
// a look-up, or another program's queue behind this one's back, is found as well, by every part of what the partner
// named, and one confirmed is gone.
TEST_F(Files, AnOwedReceiptIsFoundByItsFileWhoeverQueuedIt) {
    const VirtualFileId orders{"ORDERS", "20240203", "040506", 1};
    const auto queue = [&](const VirtualFileId& id, TGPID gpid) {
        auto item = test::DataItem("x", {{"EERPexpected", "1"},
                                         {"KeyCode", "A"},
                                         {"VirtualFileName", id.name},
                                         {"EERPDate", id.date},
                                         {"EERPTime", id.time},
                                         {"ExtTimeStamp", std::to_string(id.timeCounter)}});
        item->gpid = gpid;
        EXPECT_EQ(RunFilter("TFilter_EERP", {}, item).metaData.GetValue("EERPsent"), "1");
    };
    const auto owed = [&](const std::string& keyCode, const VirtualFileId& id) {
        const std::optional<TEERPInfo> info = EERPManager().FindOwedEERP(keyCode, id);
        return info ? info->gpid : TGPID{0};
    };
    EXPECT_EQ(owed("A", orders), 0U);
    queue(orders, 11);
    EXPECT_EQ(owed("A", orders), 11U);

    const VirtualFileId invoic{"INVOIC", "20240203", "040507", 2};
    queue(invoic, 12);
    EXPECT_EQ(owed("A", invoic), 12U);
    EXPECT_EQ(EERPManager().FindOwedEERP("A", invoic)->keyCode, "A");
    const struct {
        std::string keyCode;
        VirtualFileId id;
    } misses[] = {{"B", orders},
                  {"A", {"ORDERZ", "20240203", "040506", 1}},
                  {"A", {"ORDERS", "20240204", "040506", 1}},
                  {"A", {"ORDERS", "20240203", "040505", 1}},
                  {"A", {"ORDERS", "20240203", "040506", 2}}};
    for (const auto& miss : misses)
        EXPECT_EQ(owed(miss.keyCode, miss.id), 0U) << miss.keyCode << " " << miss.id.name << " " << miss.id.date << " "
                                                   << miss.id.time << " " << miss.id.timeCounter;

    // Another program's queue, in a later tick of the file system's clock.
    const VirtualFileId desadv{"DESADV", "20240205", "101010", 3};
    TEERPInfo other{.date = desadv.date, .time = desadv.time, .virtFileName = desadv.name, .gpid = 13};
    other.timeExt = static_cast<int>(desadv.timeCounter);
    TEERPManager().StoreEERP("A", other);
    const Path folder = DirMan().Decode("$DATA$\\EERP");
    std::filesystem::last_write_time(folder, std::filesystem::last_write_time(folder) + std::chrono::seconds(2));
    EXPECT_EQ(owed("A", desadv), 13U);
    EXPECT_EQ(owed("A", orders), 11U);

    // Sent in the folder's order: those confirmed up to ORDERS are gone, the others still owed.
    std::set<std::string> confirmed;
    while (!confirmed.contains(orders.name)) {
        std::optional<ClaimedEERP> next = EERPManager().GetNextEERPtoSend({"A"});
        ASSERT_TRUE(next);
        confirmed.insert(next->Info().virtFileName);
        next->Confirm();
    }
    for (const VirtualFileId& id : {orders, invoic, desadv})
        EXPECT_EQ(owed("A", id) == 0U, confirmed.contains(id.name)) << id.name;
}

// A session sends the receipts that it wrote a moment before as it wrote them, without reading them again; a file
// that another program put in a receipt's place since, or rewrote to another length, is read, and set aside when it
// is damaged.
TEST_F(Files, AReceiptIsSentAsItWasWrittenUnlessAnotherFileTookItsPlace) {
    const TEERPInfo orders{.date = "20240203", .time = "040506", .virtFileName = "ORDERS", .sfid = "S", .gpid = 31};
    TEERPInfo invoic = orders;
    invoic.virtFileName = "INVOIC";
    TEERPInfo delfor = orders;
    delfor.virtFileName = "DELFOR01";
    const struct {
        const char* name;
        std::optional<Bytes> replacement;
        bool inPlace;
        std::optional<std::string> sent;
    } cases[] = {
        {"as written", std::nullopt, false, "ORDERS"},
        {"replaced by another receipt", ReceiptText(invoic), false, "INVOIC"},
        {"replaced by a damaged file", Bytes("Date=20240203\r\n"), false, std::nullopt},
        {"rewritten in place", ReceiptText(delfor), true, "DELFOR01"},
    };
    const Path folder = EERPManager().QueueFolder();
    for (const auto& c : cases) {
        EERPManager().StoreEERP("A", orders);
        const std::vector<std::string> stored = DirContent(folder, "*.eerp");
        ASSERT_EQ(stored.size(), 1U) << c.name;
        if (c.replacement && c.inPlace) {
            const auto before = StoredFileId::Of(folder / stored.front());
            Spit(folder / stored.front(), *c.replacement);
            ASSERT_EQ(StoredFileId::Of(folder / stored.front()).inode, before.inode) << c.name;
        } else if (c.replacement) {
            const Path aside = folder.parent_path() / "other.eerp";
            Spit(aside, *c.replacement);
            MoveFileReplacing(aside, folder / stored.front());
        }
        std::optional<ClaimedEERP> next = EERPManager().GetNextEERPtoSend({"A"});
        EXPECT_EQ(next ? std::optional(next->Info().virtFileName) : std::nullopt, c.sent) << c.name;
        if (next)
            next->Confirm();
        EXPECT_FALSE(EERPManager().HasStoredEERP("A")) << c.name << ": sent or set aside";
    }
}

// A session writes the receipt of a file received into a spare that it made in the queue ahead; one whose spare is
// gone gets a file of its own.
TEST_F(Files, AReceiptIsWrittenIntoASpareMadeAheadOrIntoAFileOfItsOwnWhenTheSpareIsGone) {
    const Path folder = EERPManager().QueueFolder();
    std::filesystem::create_directories(folder);
    const auto makeSpare = [&] {
        const Path spare = HiddenTempName(folder);
        EERPManager().ChangeQueueFolder([&] { TFileStreamEx(spare, FileMode::CreateNew); });
        return spare;
    };
    const VirtualFileId orders{"ORDERS", "20240203", "040506", 1};
    const VirtualFileId invoic{"INVOIC", "20240203", "040507", 2};
    EXPECT_FALSE(EERPManager().FindOwedEERP("A", orders)) << "the queue is listed";

    const Path spare = makeSpare();
    const TFileStreamEx held(spare, FileMode::Read); // so that no new file can get its inode
    const auto inode = StoredFileId::Of(spare).inode;
    TEERPInfo first{.date = orders.date, .time = orders.time, .virtFileName = orders.name, .gpid = 21};
    first.timeExt = static_cast<int>(orders.timeCounter);
    EERPManager().StoreEERP("A", first, TEERPManager::Durability::Now, spare);
    const std::vector<std::string> stored = DirContent(folder);
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(StoredFileId::Of(folder / stored.front()).inode, inode);

    const Path gone = makeSpare();
    std::filesystem::remove(gone);
    TEERPInfo second{.date = invoic.date, .time = invoic.time, .virtFileName = invoic.name, .gpid = 22};
    second.timeExt = static_cast<int>(invoic.timeCounter);
    EERPManager().StoreEERP("A", second, TEERPManager::Durability::Now, gone);

    EXPECT_EQ(DirContent(folder).size(), 2U);
    EXPECT_TRUE(test::HiddenTempFiles(folder).empty());
    EXPECT_EQ(EERPManager().FindOwedEERP("A", orders)->gpid, 21U);
    EXPECT_EQ(EERPManager().FindOwedEERP("A", invoic)->gpid, 22U);
    EXPECT_EQ(TEERPManager().FindOwedEERP("A", orders)->gpid, 21U) << "as read from disk";
}

TEST_F(Files, TheSentRegisterFindsEachFileOnce) {
    const TSentFileFlags plain{kSentSignedEERP, 5, 5'000'000'000, "a b", "h,h", "NAME", "20260301", "100000", 7};
    TSentFileFlags earlier = plain, special = plain;
    earlier.virtualName = "EARLIER";
    special.flags = kSentSpecialFile;
    special.fileName = "cert";
    special.virtualName = "X=\r\nY";
    Put("sent\\a b");
    AllSentFolders().GetSentFolder(box)->AddFileToSent(earlier);
    {
        const auto folder = AllSentFolders().GetSentFolder(box);
        folder->AddFileToSent(plain);
        folder->AddFileToSent(special);
        // As a crash would leave it.
        EXPECT_FALSE(TSentFolder(box).MoveFileToBackup(earlier));
    }
    EXPECT_THAT(Slurp(box / "sent/FileFlags.ini"),
                testing::StartsWith("2026030110000000007NAME=\"a b\",5,5000000000,1,\"h,h\"\r\n"));
    const auto folder = AllSentFolders().GetSentFolder(box);
    EXPECT_EQ(folder->MoveFileToBackup(plain).value().fileHash, "h,h");
    EXPECT_FALSE(folder->MoveFileToBackup(plain));
    EXPECT_TRUE(folder->MoveFileToError(special));
    EXPECT_THAT(DirContent(box / "backup"), ElementsAre("a b"));
}

// The receipts of a session move their files to "backup" with one sync of the folders, which comes when the session
// settles its moves, registers its next file or gives the register back: a crash before it finds the file waiting
// for its receipt again, as a crash between our answer to the receipt and the move would.
TEST_F(Files, TheMovesOfASessionsReceiptsLastWithTheRegistersNextWrite) {
    const TSentFileFlags first{0, 5, 1, "a", "", "A", "20260301", "100000", 1};
    TSentFileFlags second = first;
    second.fileName = second.virtualName = "b";
    Put("sent\\a");
    Put("sent\\b");
    {
        const auto folder = AllSentFolders().GetSentFolder(box);
        folder->AddFileToSent(first);
        folder->AddFileToSent(second);
        ASSERT_TRUE(folder->MoveFileToBackup(first, FolderSync::ByCaller));
        ASSERT_TRUE(folder->MoveFileToBackup(second, FolderSync::ByCaller));
        EXPECT_THAT(DirContent(box / "backup"), ElementsAre("a", "b"));

        // What a crash before the sync may leave: a move that did not last, and the register as it was.
        const Path kept = box.parent_path() / "kept";
        std::filesystem::copy(box, kept, std::filesystem::copy_options::recursive);
        MoveFileReplacing(kept / "backup" / "a", kept / "sent" / "a");
        TSentFolder afterRestart(kept);
        EXPECT_TRUE(afterRestart.MoveFileToBackup(first)) << "waits for its receipt";
        EXPECT_FALSE(afterRestart.MoveFileToBackup(second)) << "its move lasted";
        std::filesystem::remove_all(kept);
    }
    EXPECT_THAT(DirContent(box / "backup"), ElementsAre("a", "b"));
    EXPECT_EQ(Slurp(box / "sent/FileFlags.ini"), "") << "the register no longer lists them";
}

// A file is registered before it moves into "sent". A receipt that another session brings meanwhile waits for the
// move, or takes the file from where a failed move left it: no file stays in "sent" without its entry, and none is
// lost for its receipt.
TEST_F(Files, AReceiptForAFileOnItsWayIntoSentWaitsForItsMove) {
    test::LogRecorder log;
    const TSentFileFlags moving{0, 5, 1, "a", "", "A", "20260301", "100000", 1};
    TSentFileFlags failing = moving;
    failing.fileName = failing.virtualName = "b";
    const Path a = Put("a"), b = Put("b");
    Put("sent\\c");
    const auto folder = AllSentFolders().GetSentFolder(box);
    folder->AddArrivingFile(moving, a);
    folder->AddArrivingFile(failing, b);
    folder->Validate();
    std::optional<TSentFileFlags> booked;
    std::jthread crossingCall([&] { booked = AllSentFolders().GetSentFolder(box)->MoveFileToBackup(moving); });
    MoveFileReplacing(a, box / "sent" / "a");
    folder->Arrived("a");
    folder->Arrived("b"); // its move failed: it is still in the outgoing folder
    crossingCall.join();
    EXPECT_TRUE(booked);
    EXPECT_TRUE(folder->MoveFileToBackup(failing));
    EXPECT_THAT(DirContent(box / "backup"), ElementsAre("a", "b"));
    EXPECT_THAT(DirContent(box / "sent"), ElementsAre("c"));
    EXPECT_THAT(DirContent(box), ElementsAre()) << "the outgoing folder has no file left";

    // A file in "sent" that no entry names can never be booked: the operator hears of it, once.
    TSentFolder(box).Validate();
    TSentFolder(box).Validate();
    EXPECT_EQ(
        std::ranges::count_if(log.Warnings(),
                              [](const std::string& text) { return text.find("\"c\" is in") != std::string::npos; }),
        1);
}

// Files of one name that go one after the other, each to wait for its receipt, as a partner that acknowledges in
// its next session has them: the one before keeps its entry and its file under a name of its own in "sent", so that
// each receipt books its own file.
TEST_F(Files, AFileSentUnderTheNameOfOneThatWaitsForItsReceiptLeavesThatOneWhole) {
    const TSentFileFlags first{0, 5, 5, "ORDERS", "", "ORDERS", "20260301", "100000", 1};
    TSentFileFlags second = first;
    second.fileID = 6;
    second.fileTime = "103000";
    const auto take = [&](const TSentFileFlags& file, const std::string& content) {
        const Path from = PutFile("$DATA$\\box\\ORDERS", content);
        const auto folder = AllSentFolders().GetSentFolder(box);
        folder->AddArrivingFile(file, from);
        MoveFileReplacing(from, box / "sent" / "ORDERS");
        folder->Arrived("ORDERS");
    };
    take(first, "first");
    take(second, "second");
    const Path kept = box.parent_path() / "kept";
    std::filesystem::copy(box, kept, std::filesystem::copy_options::recursive);
    for (const Path& outDir : {box, kept}) {
        SCOPED_TRACE(outDir);
        TSentFolder folder(outDir); // the second after a restart
        const auto booked = folder.MoveFileToBackup(first);
        ASSERT_TRUE(booked);
        EXPECT_EQ(booked->fileName, "ORDERS~000001");
        EXPECT_EQ(Slurp(outDir / "backup" / booked->fileName), "first");
        EXPECT_EQ(folder.MoveFileToBackup(second).value().fileName, "ORDERS");
        EXPECT_EQ(Slurp(outDir / "backup" / "ORDERS"), "second");
    }
    std::filesystem::remove_all(kept);
}

} // namespace
} // namespace qx5
