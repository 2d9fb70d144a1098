/*
 * Drives the filter engine with small graphs written as text, most of them with a step whose
 * behaviour the test picks: wait, throw, synchronize or fail. The test and its runs share one
 * gate, through which the test holds runs back, counts those that arrived and sets how many shall
 * fail. Rules are fed by a file poller watching a temporary folder, or by items pushed by hand.
 * The tests then pump the main loop until the log, the captured items or a counter shows the
 * awaited state, so they depend on the order of requests and not on sleeps.
 */
#include "common/startup/odette_init.h"
#include "filterengine/model/filter_factory.h"
#include "filterengine/poller/global_file_poller.h"
#include "filterengine/support/filter_fixture.h"
#include "platform/main_loop.h"

#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>

namespace qx5 {
namespace {

using namespace test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

/// Holds the runs that reach it until the test opens it, or the engine stops.
struct Gate {
    // The flag changes under the mutex, so a run cannot test it, find it false and then miss the
    // notification. The gate is not closed again: runs that come later pass without waiting.
    void Open() {
        const std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }

    // Guards `open`. The two counters are atomic instead, because tests read and set them without
    // the lock.
    std::mutex mutex;
    // The `_any` variant is needed because the standard library offers a wait with a stop token on
    // it alone, and Stop() has to wake runs that wait here.
    std::condition_variable_any opened;
    bool open = false;
    // Counts up before the run starts to wait and is not counted down, so it tells how many runs
    // have reached the gate so far, released ones included.
    std::atomic<int> arrived = 0;
    std::atomic<int> failures = 0; ///< how many runs of "fail" are still to fail
};

class TestFilter final : public TFilterObject {
public:
    explicit TestFilter(Gate& gate) : TFilterObject({}), gate_(gate) {}

private:
    // The names in Properties() stand in the same order as these values; a new action needs its
    // name at the same place there.
    enum class Action { Wait, Throw, Synchronize, Fail };

    PropertyTable Properties() override {
        return {Required("Does", {action_, {"wait", "throw", "synchronize", "fail"}})};
    }
    TFilterResult Execute() override {
        // Throws an int, which a handler for std::exception does not catch, so the engine has to
        // turn any thrown value into a failed run.
        if (action_ == Action::Throw)
            throw 42;
        if (action_ == Action::Fail) {
            // The first test keeps the counter at 0 once it is used up, which tests compare with
            // afterwards. The second looks at the value before the decrement, so of two runs
            // racing for the last failure one throws. With 2 set, two runs throw and the third
            // passes.
            if (gate_.failures > 0 && gate_.failures-- > 0)
                throw std::runtime_error("No space left on device");
            PassThrough();
            return TFilterResult::frOK;
        }
        if (action_ == Action::Synchronize) {
            // The logged text tells on which thread the function ran, and the test reads it back
            // as the last error of the run.
            Synchronize([] { SysWatch().Error(MainThread().IsMainThread() ? "on main" : "elsewhere"); });
        } else {
            std::unique_lock lock(gate_.mutex);
            ++gate_.arrived;
            // Ends when the gate opens or a stop is requested. The result is not looked at, so a
            // stopped run also reaches PassThrough(); it is then up to the engine not to start the
            // next filter.
            gate_.opened.wait(lock, StopToken(), [this] { return gate_.open; });
        }
        PassThrough();
        return TFilterResult::frOK;
    }

    // Belongs to the fixture, so the fixture must outlive every filter made from it.
    Gate& gate_;
    Action action_ = Action::Wait;
};

class EngineTest : public FilterTest {
protected:
    EngineTest() {
        // The function keeps `this`, and each filter it makes shares the gate of the current test.
        FilterFactory().RegisterFilter("Test", [this] { return std::make_unique<TestFilter>(gate_); });
    }
    // Runs may still be waiting at `gate_`. The members are destroyed after this body, so the
    // engine has to be stopped first or those runs would use a gate that is gone.
    ~EngineTest() override { FilterEngine().Stop(); }

    static GraphText Doing(const char* action) {
        return GraphText().Add("In", "TFilter_DirectInput").Then("Test", "Test", {{"Does", action}});
    }

    /// A rule that holds its files at the gate, and then records them under `id`.
    std::string Rule(const std::string& mask, const char* id, bool batch) const {
        GraphText graph;
        graph.Parameter("BreakGraph", true)
            .Add("In", "TFilter_FilePoller", {{"Pattern", dir_ / mask}, {"AllowBatch", batch}})
            .Then("Test", "Test", {{"Does", "wait"}});
        // In a batch one item carries several files. Splitting it up after the gate lets the
        // capture record each file by itself, so both kinds of rule are compared in the same form.
        if (batch)
            graph.Then("Each", "TFilter_ForEachFile");
        return graph.Then(id, "TFilter_Capture").Text();
    }

    // Returns everything captured since the test began, as "id:file name", and not just what is
    // new. A file taken twice therefore shows up in the comparison even when the count was
    // reached. It uses EXPECT_TRUE because the ASSERT macros need a function that returns void.
    std::vector<std::string> AwaitCaptured(std::size_t count) {
        EXPECT_TRUE(RunUntil([&] { return Captured().size() >= count; }));
        std::vector<std::string> files;
        for (const auto& item : Captured())
            files.push_back(item.by + ":" + item.fileName.filename().native());
        return files;
    }

    /// Returns once the engine has handled what it was asked so far.
    void AwaitRequests() { RunGraph(GraphText().Add("In", "TFilter_DirectInput")); }

    // Relies on the log line the engine writes for a received file. The file may then still be
    // waiting behind a run that is held at the gate.
    void AwaitQueued(const std::string& name) {
        ASSERT_TRUE(RunUntil([&] { return Log().Contains("received \"" + (dir_ / name).native()); }));
    }

    Gate gate_;
    const TempDir dir_;
};

TEST_F(EngineTest, AtMostTenRunsAtOnceAndEveryCallerHearsBack) {
    int finished = 0;
    // One run more than the engine has places for: ten fill them and the eleventh has to wait
    // until the gate opens.
    for (int i = 0; i < 11; ++i)
        FilterEngine().RunFilterGraphOnce("T", Doing("wait").Text(), CreatePinItem(), [&](const auto&) { ++finished; });
    // This request comes after the eleven, so its answer shows that they have been handled.
    // Without it the count of ten below could be read before the engine had come to the eleventh
    // run.
    RunGraph("no graph, and so in no need of a worker");
    ASSERT_TRUE(RunUntil([&] { return gate_.arrived >= 10; }));
    EXPECT_EQ(gate_.arrived, 10);
    gate_.Open();
    EXPECT_TRUE(RunUntil([&] { return finished == 11; }));

    EXPECT_EQ(RunGraph(Doing("throw")).result, TFilterGraphResult::fgrError);
    EXPECT_EQ(RunGraph(Doing("synchronize").Parameter("Priority", "low")).lastError.msgText, "on main");

    std::vector<std::string> heard;
    // The gate is open by now, so this run goes straight through and raises `finished` from 11 to
    // 12. The second callback receives the messages of the run.
    FilterEngine().RunFilterGraphOnce(
        "T", Doing("wait").Text(), CreatePinItem(), [&](const auto&) { ++finished; },
        [&](const TSWMessageData& message) { heard.push_back(message.msgText); });
    EXPECT_TRUE(RunUntil([&] { return finished == 12; }));
    EXPECT_THAT(heard, ::testing::Contains("FilterGraph finished successfully. (Ok)"));
}

TEST_F(EngineTest, StoppingCancelsTheRunAndRefusesMore) {
    const Path file = Spit(dir_ / "a", "data");
    // The deleting filter stands behind the waiting one, so the file survives only if the stopped
    // run goes no further.
    const std::string graph = Doing("wait").Then("Delete", "TFilter_PADeleteFile").Text();
    FilterEngine().RunFilterGraphOnce("T", graph, CreatePinItem(file), [](const auto&) { ADD_FAILURE(); });
    ASSERT_TRUE(RunUntil([&] { return gate_.arrived == 1; }));
    FilterEngine().Stop();
    // Gives a callback that might still be queued for the main loop its chance to run, and so to
    // fail the test.
    ProcessEvents();
    EXPECT_TRUE(exists(file));
    EXPECT_FALSE(FilterEngine().RunFilterGraphOnce("T", graph, CreatePinItem(file)));
}

TEST_F(EngineTest, ReplacingARunningGraphHandsItsWaitingItemsToTheNewOne) {
    Spit(dir_ / "a", "");
    Spit(dir_ / "b", "");
    GlobalFilePoller().Start();
    FilterEngine().ReplaceFilterGraph("Rule", Rule("*", "Old", false));
    // By now "a" is held at the gate by the old graph and "b" waits behind it; this is the waiting
    // item that the replacement has to hand over.
    AwaitQueued("b");
    FilterEngine().ReplaceFilterGraph("Rule", Rule("*", "New", false));
    // The replacement must be handled before the gate opens, or the old graph could take "b" as
    // well.
    AwaitRequests();
    gate_.Open();
    AwaitCaptured(2);
    Spit(dir_ / "c", "");
    EXPECT_THAT(AwaitCaptured(3), ElementsAre("Old:a", "New:b", "New:c"));
}

TEST_F(EngineTest, FileThatWaitedForARemovedGraphIsFoundAgain) {
    Spit(dir_ / "a", "");
    Spit(dir_ / "b", "");
    GlobalFilePoller().Start();
    FilterEngine().ReplaceFilterGraph("Rule", Rule("*", "Old", false));
    AwaitQueued("b");
    FilterEngine().RemoveFilterGraph("Rule");
    AwaitRequests();
    // The held run has its item already. With the file gone, the new rule cannot find "a" again,
    // so "b" is all that is left for it.
    remove(dir_ / "a");
    gate_.Open();
    // The new rule has to come after the removal is complete. Otherwise this would be the
    // replacement tested above, where waiting items are handed over, and not a file found anew.
    ASSERT_TRUE(RunUntil([&] { return Log().Contains("successfully removed"); }));
    FilterEngine().ReplaceFilterGraph("Rule", Rule("*", "New", false));
    EXPECT_THAT(AwaitCaptured(2), ElementsAre("Old:a", "New:b"));
}

TEST_F(EngineTest, AFileIsTakenAsItArrivesAndNotOnlyAtTheNextScan) {
    gate_.Open();
    FilterEngine().ReplaceFilterGraph("Rule", Rule("*", "Rule", false));
    AwaitRequests();
    Spit(dir_ / "waiting", "");
    // A poller of its own with an hour between scans: a file that arrives after the first scan and
    // is captured within the test cannot have been found by the next one.
    TGlobalFilePoller poller(std::chrono::hours(1));
    poller.AddPattern({.folder = dir_.Get(), .mask = "*"});
    poller.Start();
    EXPECT_THAT(AwaitCaptured(1), ElementsAre("Rule:waiting"));
    Spit(dir_ / "arrived", "");
    EXPECT_THAT(AwaitCaptured(2), ElementsAre("Rule:waiting", "Rule:arrived"));

    // A folder that is made only after its rule.
    FilterEngine().ReplaceFilterGraph("Later", Rule("later/*", "Later", false));
    AwaitRequests();
    poller.AddPattern({.folder = dir_ / "later", .mask = "*"});
    // Spit() creates the folder together with the file, so the poller must have dealt with the
    // pattern while the folder was still missing.
    ASSERT_TRUE(RunUntil([&] { return Log().Contains("Search pattern \"" + (dir_ / "later").native()); }));
    Spit(dir_ / "later/made", "");
    EXPECT_THAT(AwaitCaptured(3), ElementsAre("Rule:waiting", "Rule:arrived", "Later:made"));
    poller.Stop();
}

TEST_F(EngineTest, AFileWhoseRunFailedIsTakenAgainAndOnceItsRunSucceeded) {
    GraphText graph;
    graph.Add("In", "TFilter_FilePoller", {{"Pattern", dir_ / "*"}})
        .Then("Test", "Test", {{"Does", "fail"}})
        .Then("Rule", "TFilter_Capture");
    FilterEngine().ReplaceFilterGraph("Rule", graph.Text());
    // Set before the file exists and the poller starts, so the first two runs throw and the third
    // captures "a".
    gate_.failures = 2;
    Spit(dir_ / "a", "");
    GlobalFilePoller().Start();
    EXPECT_THAT(AwaitCaptured(1), ElementsAre("Rule:a"));
    EXPECT_EQ(gate_.failures, 0);
    // Had "a" come again meanwhile, it would stand before "b".
    Spit(dir_ / "b", "");
    EXPECT_THAT(AwaitCaptured(2), ElementsAre("Rule:a", "Rule:b"));
}

TEST_F(EngineTest, AFileOfABatchWhoseRunFailedIsTakenAgain) {
    GraphText graph;
    // The failing step stands before the batch is split up, so the whole batch fails and its file
    // has to come back from there.
    graph.Add("In", "TFilter_FilePoller", {{"Pattern", dir_ / "*"}, {"AllowBatch", true}})
        .Then("Test", "Test", {{"Does", "fail"}})
        .Then("Each", "TFilter_ForEachFile")
        .Then("Rule", "TFilter_Capture");
    FilterEngine().ReplaceFilterGraph("Rule", graph.Text());
    gate_.failures = 1;
    Spit(dir_ / "a", "");
    GlobalFilePoller().Start();
    EXPECT_THAT(AwaitCaptured(1), ElementsAre("Rule:a"));
    EXPECT_EQ(gate_.failures, 0);
}

TEST_F(EngineTest, AnItemFailsOnlyWhenNoGraphTookItWithoutAnError) {
    // Taken again, it would come again also to the rule that did its work.
    const auto rule = [&](const char* id, const char* does) {
        GraphText graph;
        graph.Add("In", "TFilter_FilePoller", {{"Pattern", dir_ / "*"}}).Then("Test", "Test", {{"Does", does}});
        return graph.Then(id, "TFilter_Capture").Text();
    };
    // The end of an item may be reported on another thread than the one waiting in RunUntil(), so
    // both sides lock.
    std::mutex mutex;
    std::vector<TQueueItemEnd> ends;
    const auto push = [&](const char* name) {
        PinItemPtr item = CreatePinItem(dir_ / name, 0);
        // Gives the item the key of the search pattern that the rules below use, so they accept it
        // as if the poller had found it.
        item->sourceId = SearchPattern{dir_.Get(), "*"}.Key();
        FilterEngine().PushQueueItem(std::move(item), [&](const TPinItem&, TQueueItemEnd end) {
            const std::scoped_lock lock(mutex);
            ends.push_back(end);
        });
        EXPECT_TRUE(RunUntil([&] {
            const std::scoped_lock lock(mutex);
            return !ends.empty();
        }));
        const std::scoped_lock lock(mutex);
        // Empties the list for the next push. If no end was reported, at() throws here, as the
        // EXPECT_TRUE above does not leave the function.
        return std::exchange(ends, {}).at(0);
    };
    FilterEngine().ReplaceFilterGraph("Failing", rule("Failing", "fail"));
    gate_.failures = 1;
    EXPECT_EQ(push("alone"), TQueueItemEnd::failed);
    FilterEngine().ReplaceFilterGraph("Working", rule("Working", "fail"));
    // Two graphs now get the item but one failure is set, so one run throws and the other does the
    // work. The item counts as taken, whichever of the two failed.
    gate_.failures = 1;
    EXPECT_EQ(push("shared"), TQueueItemEnd::taken);
    EXPECT_EQ(gate_.failures, 0);
}

TEST_F(EngineTest, BatchGoesOnlyToTheRuleThatFoundIt) {
    gate_.Open();
    Spit(dir_ / "a.txt", "");
    Spit(dir_ / "b.dat", "");
    FilterEngine().ReplaceFilterGraph("Texts", Rule("*.TXT", "Texts", true));
    FilterEngine().ReplaceFilterGraph("All", Rule("*.*", "All", true));
    FilterEngine().ReplaceFilterGraph("Faulty", Rule("[a", "Faulty", true));
    ASSERT_TRUE(OdetteInit().InitModule("FilterEngine")); // and with it the poller
    // "*.TXT" finds a.txt, so case does not matter, and "*.*" finds both files: three captures.
    // The two rules run independently, hence no fixed order. The faulty mask is reported and does
    // not hold up the others.
    EXPECT_THAT(AwaitCaptured(3), UnorderedElementsAre("Texts:a.txt", "All:a.txt", "All:b.dat"));
    EXPECT_TRUE(RunUntil([&] { return Log().Contains(R"("Faulty": [local] "[a" is not a valid file mask.)"); }));
}

} // namespace
} // namespace qx5
