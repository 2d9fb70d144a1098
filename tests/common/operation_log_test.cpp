/*
 * Checks what operations write to the log: messages carry the operation path, the id chain and the
 * key code that are current in their thread. Operations nest per thread, while parallel ones hang
 * below a given parent and become current in a thread by linking; their scopes end them on
 * destruction. The tests compare what arrives in Log(), in hooks and in the debug file, and also
 * cover process ids across restarts and dialogs that nobody can answer.
 */
#include "common/dialogs/my_windows.h"
#include "common/oplog/gpid_source.h"
#include "common/settings/general_settings.h"
#include "common/support/core_fixture.h"

#include <set>

namespace qx5 {
namespace {

using namespace testing;
using enum TSWMessageType;

using OperationLogTest = test::CoreTest;

TEST_F(OperationLogTest, MessagesCarryPathIdsAndPartnerOfNestedOperations) {
    TGPID fileId = 0;
    {
        // PREPROC has neither key nor id of its own and takes both from JOBLIST. The new id goes
        // in front of the inherited one, 1:700, and leaves with PREPROC, so the later error shows
        // 700 again.
        auto job = SysWatch().BeginOperation("JOBLIST", "0A1B2C3D", 700);
        {
            const auto file = SysWatch().BeginOperation("PREPROC");
            fileId = SysWatch().GetNewGPID("a.txt");
            SysWatch().Status("Moving", 0, "key");
            SysWatch().DefaultActionResult("Prepare");
        }
        EXPECT_THROW(SysWatch().RaiseError("No file"), ESysWatchException);
        // The result follows from the operation's errors: RaiseError logged one here before it
        // threw, hence failure, while Prepare in the nested operation had none and gave success.
        SysWatch().DefaultActionResult("Job");
        job.End("done");
    }
    EXPECT_EQ(SysWatch().CurrentOperation(), nullptr);

    std::vector<std::string> lines;
    for (const TSWMessageData& m : Log().Messages())
        lines.push_back(Format("%s %s %s %s %s", smtToString(m.messageType), m.sender, IDChainToString(m.gpid),
                               m.keyCode, m.FullText()));
    EXPECT_EQ(fileId, 1);
    EXPECT_THAT(lines,
                ElementsAre("Begin BASE|JOBLIST| 700 0A1B2C3D ", "Begin BASE|JOBLIST|PREPROC| 700 0A1B2C3D ",
                            "NewGPID BASE|JOBLIST|PREPROC| 1:700 0A1B2C3D a.txt",
                            "Status BASE|JOBLIST|PREPROC| 1:700 0A1B2C3D Moving (key)",
                            "Action BASE|JOBLIST|PREPROC| 1:700 0A1B2C3D Prepare=success",
                            "End BASE|JOBLIST|PREPROC| 1:700 0A1B2C3D ", "Error BASE|JOBLIST| 700 0A1B2C3D No file",
                            "Action BASE|JOBLIST| 700 0A1B2C3D Job=failure", "End BASE|JOBLIST| 700 0A1B2C3D done"));
}

TEST_F(OperationLogTest, IdsOutsideOperationsDoNotStickToTheRoot) {
    // The id goes with its own message, but the root does not keep it, or later operations would
    // inherit it; LATER starts with 0.
    const TGPID id = SysWatch().GetNewGPID("JOB|");
    EXPECT_THAT(Log().Messages().back().gpid, ElementsAre(id));
    EXPECT_EQ(SysWatch().BeginOperation("LATER")->GetGPID(), 0);
    EXPECT_THAT(StringTOIDChain("5000000000:7"), ElementsAre(5'000'000'000, 7));
    EXPECT_THAT(StringTOIDChain(IDChainToString({})), IsEmpty());
}

TEST_F(OperationLogTest, OperationsOfOneNameBesideEachOtherTakeTheLowestFreeNumber) {
    const OperationPtr base = SysWatch().BaseOperation();
    std::vector<OperationScope> running;
    for (int i = 0; i < 4; ++i)
        running.push_back(SysWatch().BeginParallelOp(base, "REQUEST"));
    const auto paths = [&] {
        std::vector<std::string> all;
        for (const OperationScope& scope : running)
            all.push_back(scope->GetIDPath());
        return all;
    };
    EXPECT_EQ(paths(),
              (std::vector<std::string>{"BASE|REQUEST|", "BASE|REQUEST#2|", "BASE|REQUEST#3|", "BASE|REQUEST#4|"}));
    // This name occupies number 5. Once indexes 1 and 0 have ended, REQUEST and #2 are free while
    // #3 and #4 still run, so the three new ones become REQUEST, #2 and #6. Ended scopes stay in
    // the vector, which puts the new ones at 4 to 6.
    const auto named = SysWatch().BeginParallelOp(base, "REQUEST#5");
    running[1].End();
    running[0].End();
    running.push_back(SysWatch().BeginParallelOp(base, "REQUEST"));
    running.push_back(SysWatch().BeginParallelOp(base, "REQUEST"));
    running.push_back(SysWatch().BeginParallelOp(base, "REQUEST"));
    EXPECT_EQ(running[4]->GetIDPath(), "BASE|REQUEST|");
    EXPECT_EQ(running[5]->GetIDPath(), "BASE|REQUEST#2|");
    EXPECT_EQ(running[6]->GetIDPath(), "BASE|REQUEST#6|") << "one that its caller named so keeps its number";
    const auto nested = SysWatch().BeginParallelOp(running[2].Get(), "REQUEST");
    EXPECT_EQ(nested->GetIDPath(), "BASE|REQUEST#3|REQUEST|") << "numbers count per parent";
    running.clear();
    EXPECT_EQ(SysWatch().BeginParallelOp(base, "REQUEST")->GetIDPath(), "BASE|REQUEST|");
}

TEST_F(OperationLogTest, HooksSelectByPathOperationTypeAndId) {
    std::map<std::string, std::string> seen;
    const auto note = [&](const char* hook) {
        return [&seen, hook](const TSWMessageData& m) { seen[hook] += m.msgText; };
    };
    const auto first = SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "USER");
    const auto second = SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "USER", 9);
    EXPECT_NE(first->GetIDPath(), second->GetIDPath());
    first->SetKeepLastError();

    // The throwing hook comes first to show that the rest still get the message. *|USER|* also
    // matches the second operation, whose path has a number, and the child below the first. The id
    // hook with an empty chain gets just c, the one text sent under an id, 9.
    const Subscription hooks[] = {
        SysWatch().RegisterHookProc("*", {}, [](const TSWMessageData&) { throw Exception("A faulty hook"); }),
        SysWatch().RegisterHookProc("*|USER|*", {}, note("pattern")),
        SysWatch().RegisterHookProc(first.Get(), {}, note("first")),
        SysWatch().RegisterHookProc("*", {smtError}, note("errors")),
        SysWatch().RegisterHookProc("*", TSWMessageTypes::AllExcept({smtError}), note("others")),
        SysWatch().RegisterGPIDHookProc({}, note("ids")),
    };
    SysWatch().Status("a");
    {
        // Linking makes the operation current in this thread, so CHILD begins below it. A second
        // link while the first holds throws. On leaving the block, child ends before the link is
        // undone.
        const auto link = SysWatch().LinkParallelOp(first.Get());
        EXPECT_THROW(std::ignore = SysWatch().LinkParallelOp(first.Get()), Exception);
        const auto child = SysWatch().BeginOperation("CHILD");
        SysWatch().Error("b");
    }
    const auto link = SysWatch().LinkParallelOp(second.Get());
    SysWatch().Warning("c");

    EXPECT_THAT(seen, UnorderedElementsAre(Pair("pattern", "bc"), Pair("first", "b"), Pair("errors", "b"),
                                           Pair("others", "ac"), Pair("ids", "c")));
    EXPECT_EQ(first->LastError().value().msgText, "b");
}

TEST_F(OperationLogTest, MainThreadHookGetsMessagesOfOtherThreadsUntilItEnds) {
    std::vector<std::string> seen;
    auto hook =
        SysWatch().RegisterHookHandle("*", {smtEvent}, [&](const TSWMessageData& m) { seen.push_back(m.msgText); });
    // The handler runs in ProcessEvents and not in the thread that signals, so seen is still empty
    // after the join. Stray, sent without an operation, gets a prefix.
    std::jthread([] {
        SysWatch().SignalEvent("Stray");
        const auto operation = SysWatch().BeginOperation("PDX");
        SysWatch().SignalEvent("UpdatePartnerList");
    }).join();
    EXPECT_THAT(seen, IsEmpty());
    ProcessEvents();
    // Cancel discards what is still queued, so this text does not reach the handler.
    SysWatch().SignalEvent("Dropped");
    hook.Cancel();
    ProcessEvents();
    EXPECT_THAT(seen, ElementsAre("%Unknown Operation% Stray", "UpdatePartnerList"));
}

TEST_F(OperationLogTest, DebugLogAndDetailsFollowTheSetting) {
    const Path file = Root() / "Log/swdebug-qx5.log";
    SysWatch().Status("hidden", kDetail);
    EXPECT_FALSE(exists(file));
    Settings().Set(kSysWatchDebug, true);
    // The file indents the second line by four blanks, so that text inside a message cannot pass
    // for an entry; Log() keeps it unchanged.
    SysWatch().Status("shown\nforged", kDetail);
    SysWatch().ErrorWithStackDump("failed");
    Settings().Set(kSysWatchDebug, false);
    SysWatch().Status("afterwards");

    EXPECT_THAT(Log().Texts(), ElementsAre("shown\nforged", "failed", "afterwards"));
    EXPECT_THAT(test::Slurp(file), AllOf(HasSubstr(" [Status] BASE| [0] shown\r\n    forged\r\n"),
                                         HasSubstr("failed\r\n    "), Not(HasSubstr("afterwards"))));
}

TEST_F(OperationLogTest, ProcessIdsGoOnAfterAStopAndNeverRepeatAfterACrash) {
    // 4294967295 is the largest unsigned 32-bit value, so the next id needs a wider type.
    PutFile(kSystemIniFile, "[SysWatch]\nLastGPID=4294967295\n");
    EXPECT_EQ(IssueGPID(), 4'294'967'296);
    Restart();
    EXPECT_EQ(IssueGPID(), 4'294'967'297);

    TGPID last = 0;
    for (int i = 0; i < 1500; ++i)
        last = IssueGPID();
    // Read while the run is going on, this is what a crash would leave on disk. It is put back
    // after Restart, so that the orderly stop cannot replace it. Ids may skip ahead, hence the
    // check for greater.
    const std::string atCrash = test::Slurp(DirMan().Decode(kSystemIniFile));
    // The length 6 keeps the two zero bytes, at which a plain C string would end.
    for (const std::string& content :
         {atCrash, std::string("[SysWatch]\nLastGPID=4#9\n"), std::string("[Sys\0\0", 6)}) {
        Restart();
        PutFile(kSystemIniFile, content);
        EXPECT_GT(IssueGPID(), last) << content;
    }
}

TEST_F(OperationLogTest, ProcessIdsDoNotRepeatWhenAnotherSettingFindsTheirFileDamaged) {
    const TGPID last = IssueGPID();
    Restart();
    // Here another setting meets the damaged file before an id is asked for, and a restart
    // follows; the next id must still be above the last.
    PutFile(kSystemIniFile, "[Sys");
    Settings().SetGlobalSetting("System|Prefs|Other", 1);
    Restart();
    EXPECT_GT(IssueGPID(), last);
}

TEST_F(OperationLogTest, ThreadsKeepTheirOwnStacksWhileHooksComeAndGo) {
    constexpr int kThreads = 4, kRounds = 300;
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < kThreads; ++thread)
            threads.emplace_back([] {
                // Each round's operation starts without an id, so its chain is the one new id, and
                // the status text must equal the chain of its own message. A mix-up between
                // threads would break that.
                for (int round = 0; round < kRounds; ++round) {
                    // Other threads call this hook; it must not outlive the counter.
                    const auto calls = std::make_unique<std::atomic<int>>();
                    const auto hook = SysWatch().RegisterHookProc("*", {}, [&](const TSWMessageData&) { ++*calls; });
                    const auto operation = SysWatch().BeginOperation("WORK");
                    SysWatch().Status(GPIDToString(SysWatch().GetNewGPID()));
                }
            });
    }
    std::set<std::string> ids;
    for (const TSWMessageData& message : Log().Messages())
        if (message.messageType == smtStatus) {
            EXPECT_EQ(message.msgText, IDChainToString(message.gpid));
            ids.insert(message.msgText);
        }
    // 4 * 300 makes 1200 ids; a repeated one would shrink the set.
    EXPECT_THAT(ids, SizeIs(kThreads * kRounds));
}

TEST_F(OperationLogTest, MessageBoxesWithoutAPersonGoToTheLogAndAreDeclined) {
    // The answer serves the main thread's question. A question from another thread, or after
    // SetBack(nullptr), is logged as a warning and gets false or no value; an error goes to the
    // errors, title and text joined by a line break.
    Dialogs().Answer(TModalResult::mrYes);
    EXPECT_TRUE(MyWin().Confirm("Delete?"));
    std::jthread([] { EXPECT_FALSE(MyWin().Confirm("From a thread?")); }).join();
    MyWin().SetBack(nullptr);
    MyWin().ShowError("Failed", "Details");
    EXPECT_EQ(MyWin().InputPassword("Admin", "Password:"), std::nullopt);

    EXPECT_THAT(Dialogs().Texts(), ElementsAre("Delete?"));
    EXPECT_THAT(Log().Warnings(), ElementsAre("From a thread?", "Admin\r\nPassword:"));
    EXPECT_THAT(Log().Errors(), ElementsAre("Failed\r\nDetails"));
}

} // namespace
} // namespace qx5
