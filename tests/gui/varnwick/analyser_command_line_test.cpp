/*
 * Tests three parts of the protocol analyser: the plan made from its command line, the loading of
 * protocol files, and the text for a search without results. Planning is a plain call on a text,
 * the current file and the list of backups. Loading goes in steps: `Prepare` decides what to read,
 * `Read` starts it, a callback reports the end, and `End` says what follows. The loading fixture
 * builds on the planning one and so uses the same protocol and archive files, and it waits on a
 * condition variable for the reported end.
 */
#include "common/folders/dir_manager.h"
#include "common/support/core_fixture.h"
#include "gui/varnwick/analyser_command_line.h"
#include "gui/varnwick/analyser_session.h"
#include "gui/varnwick/protocol_loading.h"
#include "support/files.h"

#include <condition_variable>
#include <fstream>
#include <gmock/gmock.h>
#include <mutex>

namespace qx5::test {
namespace {

using Step = CommandLinePlan::Step;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AnalyserCommandLineTest : public CoreTest {
protected:
    AnalyserCommandLineTest() {
        // Each file holds a single line, and their times lie weeks apart, so a date on the command
        // line belongs clearly to one or the other.
        defaultProtocol = PutFile("$LOG$\\QX-Protocol.txt", Line("2026-12-29 10:00:00", "100"));
        archive = PutFile("$LOG$\\Backup\\QX-Protocol-2026-11.txt", Line("2026-11-20 10:00:00", "410"));
        backups = {{DateTime::From({2026, 11, 20}), DateTime::From({2026, 11, 30}), archive, false}};
    }

    static std::string Line(const std::string& time, const std::string& id) {
        return "<jobev ev=\"A\" time=\"" + time + "\" id=\"" + id + "\" partner=\"K1\">Out|host|OFTP/TCP</jobev>\r\n";
    }

    // An empty `current` stands for nothing loaded yet. The time handed over equals that of the
    // default protocol's one line: 10:05 on that day lies in the current protocol, while 20
    // November lies before it and leads to the backups. The backups go in by address, so a test
    // can change them between two plans.
    CommandLinePlan Plan(const std::string& text, const Path& current = {}) const {
        return PlanCommandLine(text, {current, defaultProtocol, DateTime::From({2026, 12, 29, 10}), &backups});
    }

    Path defaultProtocol;
    Path archive;
    std::vector<analysis::TBackupItem> backups;
};

TEST_F(AnalyserCommandLineTest, EachStartAsksForItsStep) {
    const struct {
        const char* text;
        bool defaultLoaded;
        Step step;
        const char* ids;
    } cases[] = {
        {"", false, Step::Default, ""},
        {"\"-loaddefault\"", false, Step::Load, ""},
        {"\"-loaddefault\"", true, Step::Loaded, ""},
        {"\"-loaddefault\" \"-gpids:200\"", false, Step::Load, "200"},
        {"\"-gpids: 200 \"", true, Step::Loaded, "200"},
        {"\"-gpids:200\"", false, Step::Load, "200"},
        {"\"-loaddefault\" \"-gpids:410\" \"-date:20261120100500\"", true, Step::Load, "410"},
    };
    for (const auto& c : cases) {
        // The same options give `Load` or `Loaded` depending on whether the default protocol is
        // already the current file. The row with a date still gives `Load`, because the archive it
        // points to has not been read.
        const CommandLinePlan plan = Plan(c.text, c.defaultLoaded ? defaultProtocol : Path());
        EXPECT_EQ(plan.step, c.step) << c.text;
        EXPECT_EQ(plan.ids, c.ids) << c.text;
        EXPECT_THAT(plan.errors, IsEmpty()) << c.text;
    }
    const CommandLinePlan byDate = Plan("\"-loaddefault\" \"-gpids:410\" \"-date:20261120100500\"", defaultProtocol);
    EXPECT_TRUE(byDate.byDate);
    EXPECT_EQ(byDate.file, archive);
    EXPECT_EQ(byDate.backup, 0u);
    // The date lies in the current protocol, which is loaded: only the search is left.
    EXPECT_EQ(Plan("\"-loaddefault\" \"-gpids:100\" \"-date:20261229100500\"", defaultProtocol).step, Step::Loaded);
    // Once the archive counts as loaded, the same command line that asked for `Load` leaves
    // nothing to read, just the search.
    backups[0].loaded = true;
    EXPECT_EQ(Plan("\"-loaddefault\" \"-gpids:410\" \"-date:20261120100500\"", defaultProtocol).step, Step::SearchOnly);
}

TEST_F(AnalyserCommandLineTest, WrongOptionsAreToldInTheirOrderAndLoadNothing) {
    // An error does not always prevent the load: beside "-loaddefault", an unknown option or a
    // malformed id is reported and the step is still `Load`. A date that is incomplete or lacks
    // its companions, and a file that does not exist, end in `Show`.
    const struct {
        const char* text;
        std::vector<std::string> errors;
        Step step;
    } cases[] = {
        {"\"-verbose\" \"-loaddefault\"", {"Unknown parameter \"verbose\" in command line!"}, Step::Load},
        {"\"-date:20261120100500\"",
         {"The paramter \"date\" must be used together with \"loaddefault\" and \"gpids\"!"},
         Step::Show},
        {"\"-loaddefault\" \"-gpids:1\" \"-date:2026\"",
         {"Date value 2026 at the paramter \"date\" is not valid!"},
         Step::Show},
        {"\"-loaddefault\" \"-gpids:12x\"", {"ID value 12x at parameter \"gpids\" is not valid!"}, Step::Load},
        {"\"-file:/nowhere/QX-Protocol.txt\"", {"Protocol file \"/nowhere/QX-Protocol.txt\" not found!"}, Step::Show},
    };
    for (const auto& c : cases) {
        const CommandLinePlan plan = Plan(c.text);
        EXPECT_EQ(plan.errors, c.errors) << c.text;
        EXPECT_EQ(plan.step, c.step) << c.text;
    }
    // The date is well formed but earlier than the backup's first day, 20 November 2026, so no
    // file covers it.
    EXPECT_THAT(Plan("\"-loaddefault\" \"-gpids:1\" \"-date:20200101000000\"").errors,
                ElementsAre(::testing::StartsWith("This date ")));
}

/// A loader whose reports are kept until the test takes them.
class ProtocolLoadingTest : public AnalyserCommandLineTest {
protected:
    ProtocolLoading loading{protocol,
                            defaultProtocol,
                            {.notice = [](analysis::TLoadNotice) {},
                             .finished =
                                 [this](int load, std::int64_t next, bool) {
                                     // This may run on the loader's thread, so it does no more
                                     // than note the end under the lock and wake the test; `End`
                                     // is called from the test's own thread.
                                     const std::lock_guard lock(sync);
                                     ended.emplace_back(load, next);
                                     wake.notify_all();
                                 },
                             .progress = [](int, std::int64_t, std::int64_t) {}}};

    /// Loads as the window does, and gives what the load's end decided.
    std::optional<ProtocolLoading::Finished> Load(ProtocolLoading::LoadMode mode, const Path& file = {}) {
        // The plan is also kept in `lastPlan`, since the tests check what was decided as well as
        // what came of it.
        const ProtocolLoading::Plan plan = loading.Prepare(mode, file);
        lastPlan = plan;
        // Without a file nothing is read and no end would be reported, so waiting below would
        // never finish.
        if (!plan.exists)
            return std::nullopt;
        if (plan.afresh)
            loading.Forget();
        loading.Read(plan);
        std::unique_lock lock(sync);
        // The condition is checked before sleeping, so an end reported before the wait begins is
        // not missed.
        wake.wait(lock, [&] { return !ended.empty(); });
        // The end is copied out and the list emptied under the lock; otherwise the next `Load`
        // would take this old end for its own.
        const auto [load, next] = ended.front();
        ended.clear();
        lock.unlock();
        return loading.End(load, next);
    }

    analysis::TLoadedProtocol protocol;
    ProtocolLoading::Plan lastPlan;
    std::mutex sync;
    std::condition_variable wake;
    std::vector<std::pair<int, std::int64_t>> ended;
};

TEST_F(ProtocolLoadingTest, ARefreshReadsOnWhereTheLastLoadEndedUnlessTheProtocolWasReplaced) {
    ASSERT_TRUE(Load(ProtocolLoading::LoadMode::File, defaultProtocol));
    EXPECT_TRUE(loading.DefaultLoaded());
    // The temporary stream closes at the end of the statement, so the appended line is in the file
    // before the refresh.
    std::ofstream(defaultProtocol, std::ios::app) << Line("2026-12-29 11:00:00", "101");
    ASSERT_TRUE(Load(ProtocolLoading::LoadMode::Refresh));
    EXPECT_EQ(lastPlan.mode, ProtocolLoading::LoadMode::Refresh);
    EXPECT_GT(lastPlan.offset, 0) << "on from where the first load ended";
    EXPECT_FALSE(lastPlan.afresh);
    // The replacement has three lines where the old file had two of the same length, so by size
    // alone it would pass for a protocol that has grown. The changed first line is what gives it
    // away, and the requested refresh becomes a full load.
    Spit(defaultProtocol,
         Line("2026-12-30 08:00:00", "500") + Line("2026-12-30 08:00:01", "501") + Line("2026-12-30 08:00:02", "502"));
    ASSERT_TRUE(Load(ProtocolLoading::LoadMode::Refresh));
    EXPECT_EQ(lastPlan.mode, ProtocolLoading::LoadMode::File) << "another first line: rotated";
    EXPECT_TRUE(lastPlan.afresh);
}

TEST_F(ProtocolLoadingTest, AMissingFileLeavesNothingCurrentAndALoadAskedMeanwhileFollows) {
    EXPECT_FALSE(Load(ProtocolLoading::LoadMode::File, defaultProtocol.parent_path() / "gone.txt"));
    EXPECT_FALSE(lastPlan.exists);
    EXPECT_TRUE(loading.CurrentFile().empty());

    // With no load running there is nothing to wait behind, so the file is not taken. The same
    // call after `Read` is accepted, and `End` hands the file back as `next`.
    EXPECT_FALSE(loading.Defer(archive)) << "nothing runs";
    const ProtocolLoading::Plan plan = loading.Prepare(ProtocolLoading::LoadMode::File, defaultProtocol);
    loading.Read(plan);
    EXPECT_TRUE(loading.Defer(archive));
    // The error belongs to the running load, but because another file follows, `End` holds it back
    // and returns an empty list.
    loading.NoteError("line 7");
    std::unique_lock lock(sync);
    wake.wait(lock, [&] { return !ended.empty(); });
    const std::optional<ProtocolLoading::Finished> finished = loading.End(ended.front().first, ended.front().second);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->next, archive);
    EXPECT_THAT(finished->errors, IsEmpty()) << "told after the load that follows";
    // Load numbers tell a current end from an outdated one: the number before the latest must
    // yield nothing.
    EXPECT_FALSE(loading.End(ended.front().first - 1, 0)) << "an earlier load's end is dropped";
}

TEST(AnalyserSearch, AFruitlessSearchSaysWhatWasLookedFor) {
    // Sets just the three fields that decide the wording.
    const auto filter = [](std::string partner, TGPIDChain ids, std::string file) {
        analysis::TFilter made;
        made.partnerID = std::move(partner);
        made.gpids = std::move(ids);
        made.fileInJob = std::move(file);
        return made;
    };
    // A file name takes precedence over ids: with both 7 and "orders.edi" given, the text names
    // the file alone. The partner is mentioned when the filter holds a partner id, and then by the
    // name passed in, "Werk", not by "K1"; without that id the name is ignored.
    const struct {
        analysis::TFilter filter;
        const char* text;
    } cases[] = {
        {filter("K1", {7}, "orders.edi"), "No search results for file \"orders.edi\" with selected Partner Werk "},
        {filter("K1", {7}, ""), "No search results for ID 7 with selected Partner Werk."},
        {filter("", {7}, "orders.edi"), "No search results for file \"orders.edi.\""},
        {filter("", {7}, ""), "No search results for ID 7."},
        {filter("", {}, ""), "No search Results found."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoSearchResultsText(c.filter, "Werk"), c.text);
}

} // namespace
} // namespace qx5::test
