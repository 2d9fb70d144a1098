#include "common/partners/partners.h"
#include "common/startup/odette_init.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "eps/batch_table.h"
#include "eps/eps_module.h"
#include "eps/eps_partner.h"
#include "eps/eps_settings.h"
#include "eps/script_runner.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/system/process.h"

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ScriptRun : public EdiProcessingTest {
protected:
    ScriptRun() {
        RegisterEps(GetServices());
        if (!OdetteInit().InitModule("EPScripting"))
            throw Exception("The partner scripts did not start: " + JoinStrings(Log().Errors(), "; "));
        Timer().SetEnabled(false); // the test moves the queue itself
    }

    TBatchTimer& Timer() { return *BatchTimer(); }

    std::string AddScript(TBatchType type, std::string_view text, std::string_view params = {}) {
        TEditBatches scripts;
        scripts.NewBatch();
        scripts.SetType(type);
        scripts.SetName("Script " + std::to_string(++scriptCount_));
        scripts.SetActive(true);
        scripts.SetScript(text);
        scripts.SetParams(params);
        scripts.SaveBatch();
        return scripts.GetKeyCode();
    }

    std::string AddPartner(std::string_view inScript, std::string_view outScript, ParamLines params = {}) {
        TEPSPartnerEdit partners;
        partners.GetNewSet();
        partners.SetName("Script partner");
        partners.SetEnabled(true);
        partners.SetDirIncoming(inDir.native());
        partners.SetDirOutgoing(outDir.native());
        partners.SetInFile("*.edi");
        partners.SetInBatch(inScript);
        partners.SetOutBatch(outScript);
        partners.SetParams(params);
        partners.SaveCurrentSet();
        return partners.GetKeyCode();
    }

    void MakeExclusive(const std::string& scriptKey) {
        TEditBatches scripts;
        ASSERT_TRUE(scripts.SetBatch(scriptKey));
        scripts.SetExclusiveExec(true);
        scripts.SaveBatch();
    }

    int Running() { return FindService<EpsModule>()->Executor()->ExecCount(); }

    /// Starts what is queued and waits until every run has ended.
    void RunQueue() {
        Timer().WorkOffQueue();
        ASSERT_TRUE(RunUntil([this] { return FindService<EpsModule>()->Executor()->ExecCount() == 0; }));
    }

    std::size_t EdiEntries() { return Bridge().Queue()->Count(); }

    Path inDir = Root() / "in";
    Path outDir = Root() / "out";
    Path results = Root() / "results";

private:
    int scriptCount_ = 0;
};

TEST_F(ScriptRun, AnInboundScriptGetsItsVariablesAndItsFilesReachTheEdiQueueOnce) {
    ForceDirectories(inDir);
    ForceDirectories(results);
    ParamLines params;
    params.SetValue("P1", results.native());
    const std::string script =
        AddScript(TBatchType::btReceivingBatch,
                  "echo \"%VAR:FOLDER%|%VAR:FILENAME%|$(cat %VAR:PARAMTEXT%)\" > %VAR:P1%/vars\r\n"
                  "echo to the log",
                  "mask=%VAR:FILENAME%");
    const std::string partner = AddPartner(script, "", params);
    Spit(inDir / "order.edi", "UNA:+.? 'UNB+UNOC:3+A+B'");
    Spit(inDir / "second.edi", "UNA:+.? 'UNB+UNOC:3+A+B'");

    // Files are taken once their size and time have stood still between two checks.
    ASSERT_TRUE(RunUntil([this] { return Timer().CheckIncoming() == 2; }));
    RunQueue();
    EXPECT_EQ(Slurp(results / "vars"), inDir.native() + "|*.edi|mask=*.edi\n");
    EXPECT_EQ(EdiEntries(), 2u);
    EXPECT_THAT(Log().Errors(), IsEmpty());

    // Unchanged files are not taken again; a file that grows is.
    EXPECT_EQ(Timer().CheckIncoming(), 0);
    Spit(inDir / "second.edi", "UNA:+.? 'UNB+UNOC:3+A+B'UNZ+1'");
    ASSERT_TRUE(RunUntil([this] { return Timer().CheckIncoming() == 1; }));
    EXPECT_EQ(Timer().QueueSize(), 1u);
    (void)partner;
}

TEST_F(ScriptRun, AFileNameFromOutsideRunsNothingAndTheScriptsFilesAreGone) {
    ForceDirectories(outDir);
    ForceDirectories(results);
    ParamLines params;
    params.SetValue("P1", results.native());
    const std::string script =
        AddScript(TBatchType::btSendingBatch,
                  "echo %VAR:FILENAME% > \"%VAR:P1%/name\"; echo \"%VAR:FILENAME%\" >> \"%VAR:P1%/name\"");
    const std::string partner = AddPartner("", script, params);
    auto record = Partners().CreatePartnerInstance(partner);
    ASSERT_TRUE(record);
    const TGPID job = record->StartSendJob(TFileStringList{{"$(touch x);.txt", 0}});
    EXPECT_NE(job, 0);
    RunQueue();
    EXPECT_EQ(Slurp(results / "name"), "$(touch x);.txt\n$(touch x);.txt\n");
    EXPECT_FALSE(FileExists(ScriptFolder() / "x"));
    EXPECT_FALSE(FileExists(Path("x")));
    EXPECT_THAT(ListFolder(ScriptFolder()), IsEmpty());
    EXPECT_EQ(std::filesystem::status(ScriptFolder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

TEST_F(ScriptRun, AHangingScriptDiesWithItsChildrenAndFails) {
    Settings().Set(kEPSTimeout, 1);
    ForceDirectories(results);
    const Path pidFile = results / "child";
    const std::string script =
        AddScript(TBatchType::btTimerBatch, "sleep 300 &\r\necho $! > " + pidFile.native() + "\r\nsleep 300");
    const auto operation = SysWatch().BeginOperation("EPSTIMER");
    EXPECT_EQ(ExecuteScript({.scriptKey = script}), TFilterResult::frError);
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("Script timeout reached (1s).")));
    const int child = std::stoi(Slurp(pidFile));
    EXPECT_TRUE(RunUntil([child] { return !IsProcessRunning(child); }, std::chrono::seconds(10)));
}

TEST_F(ScriptRun, ConsoleOutputIsLoggedLineByLineOnlyWhenAsked) {
    const std::string script =
        AddScript(TBatchType::btTimerBatch, "printf 'one\\n\\n  two  \\nthr'; sleep 0.3; printf 'ee\\n'; sleep 0.3\r\n"
                                            "printf 'x%.0s' $(seq 1000)");
    const auto outputLines = [this] {
        std::vector<std::string> lines;
        for (const std::string& text : Log().Texts({TSWMessageType::smtStatus}))
            if (text.starts_with("[Script output] "))
                lines.push_back(text.substr(16));
        return lines;
    };
    const auto operation = SysWatch().BeginOperation("EPSTIMER");
    EXPECT_EQ(ExecuteScript({.scriptKey = script}), TFilterResult::frOK);
    EXPECT_THAT(outputLines(), IsEmpty());
    {
        TEditBatches scripts;
        ASSERT_TRUE(scripts.SetBatch(script));
        scripts.SetLogConsole(true);
        scripts.SaveBatch();
    }
    EXPECT_EQ(ExecuteScript({.scriptKey = script}), TFilterResult::frOK);
    EXPECT_EQ(outputLines(), (std::vector<std::string>{"one", "two", "three", std::string(1000, 'x')}));
}

TEST_F(ScriptRun, TheCleanUpRemovesOldScriptFilesOnly) {
    const Path folder = ScriptFolder();
    const std::string guid = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    const Path old = folder / (guid + ".sh"), oldParams = folder / (guid + ".txt");
    const Path fresh = folder / "{1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}.sh", foreign = folder / "notes.txt";
    for (const Path& file : {old, oldParams, fresh, foreign})
        Spit(file, "echo");
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const Path& file : {old, oldParams, foreign})
        std::filesystem::last_write_time(file, longAgo);
    CleanUpScriptFolder();
    EXPECT_FALSE(FileExists(old));
    EXPECT_FALSE(FileExists(oldParams));
    EXPECT_TRUE(FileExists(foreign));
    EXPECT_TRUE(FileExists(fresh));
}

TEST_F(ScriptRun, EbcdicFilesAreConvertedOnceEachWay) {
    ForceDirectories(inDir);
    ForceDirectories(outDir);
    const std::string partner = AddPartner("", AddScript(TBatchType::btSendingBatch, "true"));
    {
        TEPSPartnerEdit partners;
        ASSERT_TRUE(partners.SetPartner(partner));
        partners.SetFlag(TEPSPartnerRead::flagEbcDicIn | TEPSPartnerRead::flagEbcDicOut, true);
        partners.SaveCurrentSet();
    }
    // "51101" in EBCDIC, as a VDA message starts.
    const std::string ebcdic = "\xF5\xF1\xF1\xF0\xF1\xC1\xC2";
    Spit(inDir / "vda.edi", ebcdic);
    ASSERT_TRUE(RunUntil([this] { return Timer().CheckIncoming() == 1; }));
    RunQueue();
    EXPECT_EQ(Slurp(inDir / "EPS_EBCDIC" / "vda.edi"), ebcdic);
    EXPECT_EQ(Slurp(inDir / "vda.edi"), "51101AB");
    // The conversion is not taken for a new file.
    EXPECT_EQ(Timer().CheckIncoming(), 0);

    const std::string edifact = "UNB+UNOC:3+A+B'";
    Spit(outDir / "order.edi", edifact);
    auto record = Partners().CreatePartnerInstance(partner);
    record->StartSendJob(TFileStringList{{"order.edi", 0}});
    RunQueue();
    const std::string converted = Slurp(outDir / "order.edi");
    EXPECT_NE(converted, edifact);
    record->StartSendJob(TFileStringList{{"order.edi", 0}});
    RunQueue();
    EXPECT_EQ(Slurp(outDir / "order.edi"), converted);
    EXPECT_EQ(Slurp(outDir / "EPS_ASCII" / "order.edi"), edifact);
    EXPECT_THAT(Log().Errors(), IsEmpty());
}

TEST_F(ScriptRun, TheSchedulerStepsEveryFifteenSecondsAndQueuesADueScriptOncePerInterval) {
    using namespace std::chrono_literals;
    TestClock clock(Now());
    const std::string script = AddScript(TBatchType::btTimerBatch, "true");
    {
        TEditBatches scripts;
        ASSERT_TRUE(scripts.SetBatch(script));
        scripts.SetTimerInterval(60);
        scripts.SaveBatch();
    }
    Timer().SetEnabled(true);
    const auto step = [&](std::chrono::seconds span) {
        clock.Advance(span);
        Timer().TimerProc();
        return RunUntil([this] { return Running() == 0; });
    };
    // Nothing happens before fifteen seconds have passed; then the step reads the changed table, and a new script is
    // due at once.
    ASSERT_TRUE(step(10s));
    EXPECT_TRUE(Timer().GetExecTimes(script).last.IsZero());
    ASSERT_TRUE(step(10s));
    const DateTime first = Timer().GetExecTimes(script).last;
    EXPECT_EQ(first, Now());
    EXPECT_EQ(Timer().GetExecTimes(script).next, first + 60min);
    ASSERT_TRUE(step(30min));
    EXPECT_EQ(Timer().GetExecTimes(script).last, first);
    ASSERT_TRUE(step(30min));
    EXPECT_EQ(Timer().GetExecTimes(script).last, Now());
    EXPECT_EQ(Timer().QueueSize(), 0u);
    EXPECT_THAT(Log().Errors(), IsEmpty());
}

TEST_F(ScriptRun, AnExclusiveScriptWaitsForTheRunningOneAndHoldsBackWhatFollows) {
    ForceDirectories(results);
    const Path go = results / "go", after = results / "after";
    const std::string slow =
        AddScript(TBatchType::btTimerBatch, "while [ ! -e '" + go.native() + "' ]; do sleep 0.05; done");
    const std::string exclusive = AddScript(TBatchType::btTimerBatch, "true");
    MakeExclusive(exclusive);
    const std::string last = AddScript(TBatchType::btTimerBatch, "touch '" + after.native() + "'");

    Timer().PutTimerBatch(slow);
    Timer().WorkOffQueue();
    Timer().PutTimerBatch(exclusive);
    Timer().PutTimerBatch(last);
    Timer().WorkOffQueue();
    EXPECT_EQ(Running(), 1);
    EXPECT_EQ(Timer().QueueSize(), 2u);

    Spit(go, "");
    ASSERT_TRUE(RunUntil([this] { return Running() == 0; }));
    Timer().WorkOffQueue();
    EXPECT_TRUE(FindService<EpsModule>()->Executor()->IsExclusive());
    EXPECT_EQ(Timer().QueueSize(), 1u);
    ASSERT_TRUE(RunUntil([this] { return Running() == 0; }));
    RunQueue();
    EXPECT_TRUE(FileExists(after));
    EXPECT_THAT(Log().Errors(), IsEmpty());
}

TEST_F(ScriptRun, AnOutgoingFolderThatCannotBeReadEndsThatRunOnly) {
    Spit(outDir, "a file where the folder should be");
    ForceDirectories(results);
    const std::string partner = AddPartner("", AddScript(TBatchType::btSendingBatch, "true"));
    {
        TEPSPartnerEdit partners;
        ASSERT_TRUE(partners.SetPartner(partner));
        partners.SetFlag(TEPSPartnerRead::flagEbcDicOut, true);
        partners.SaveCurrentSet();
    }
    const Path after = results / "after";
    const std::string next = AddScript(TBatchType::btTimerBatch, "touch '" + after.native() + "'");
    Partners().CreatePartnerInstance(partner)->StartSendJob(TFileStringList{{"order.edi", 0}});
    Timer().PutTimerBatch(next);
    RunQueue();
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("Error converting files to EBCDIC:")));
    EXPECT_TRUE(FileExists(after));
}

TEST_F(ScriptRun, AQueuedRunWhosePartnerHasGoneSaysSo) {
    Timer().PutSendingBatch("BP99", {}, 0);
    Timer().PutTimerBatch("BT99");
    Timer().PutTimerBatch("BT99");
    EXPECT_EQ(Timer().QueueSize(), 2u);
    RunQueue();
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("Partner ID \"BP99\" not found")));
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("Timer script \"BT99\" not found.")));
}

} // namespace
} // namespace qx5::test
