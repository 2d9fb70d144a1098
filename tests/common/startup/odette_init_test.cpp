/*
 * Registers small modules in `OdetteInit()`, runs the stages by hand and reads the order of events
 * from one string: "+name" for a start, "-name" for a stop. Failures and refused registrations
 * show in that string, in the log or as an exception.
 */
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"

namespace qx5 {
namespace {

using enum TZazadiZAInitState;
using ::testing::ElementsAre;

class OdetteInitTest : public test::CoreTest {
protected:
    void Add(const std::string& name, const std::vector<std::string>& needs = {},
             TZazadiZAInitState start = oisRegLoaded, TZazadiZAInitState stop = oisNone) {
        // The lambdas copy `name`, as they run long after `Add` has returned.
        OdetteInit().RegisterInitProc(
            name, start, StartAndStop([=, this] { calls += "+" + name; }, [=, this] { calls += "-" + name; }), needs,
            stop);
    }
    static void Run(std::initializer_list<TZazadiZAInitState> stages) {
        for (const auto stage : stages)
            OdetteInit().ExecuteInitOrFinalzeProcs(stage);
    }

    std::string calls;
};

TEST_F(OdetteInitTest, DependenciesStartFirstAndStopLastWhateverTheOrderOfRegistration) {
    Add("MAINPROT", {"FilterEngine"});
    Add("MANAGER", {"AS2", "QX5MONITOR"}); // this program has no "AS2"
    Add("FilePoller");
    Add("FilterEngine", {"FilePoller"});
    Add("QX5MONITOR", {}, oisBeforeRegLoaded, oisCloseMain);
    Run({oisBeforeRegLoaded, oisRegLoaded, oisShowMain});
    // `exchange` empties the string, so that the next check sees the stops alone.
    EXPECT_EQ(std::exchange(calls, ""), "+QX5MONITOR+FilePoller+FilterEngine+MANAGER+MAINPROT");
    Run({oisCloseMain, oisDestroyMain});
    // At `oisCloseMain` only QX5MONITOR is due, but MANAGER needs it and so must stop before it.
    // The others wait for `oisDestroyMain`, dependants first.
    EXPECT_EQ(calls, "-MANAGER-QX5MONITOR-MAINPROT-FilterEngine-FilePoller");
}

TEST_F(OdetteInitTest, AFailureTakesOnlyTheDependantsWithIt) {
    OdetteInit().RegisterInitProc("broken", oisRegLoaded, StartAndStop([] { throw Exception("no disk"); }));
    // Returning false is no failure: nothing is logged, and "b", which needs "shy", starts.
    OdetteInit().RegisterInitProc("shy", oisRegLoaded, [](InitMode) { return false; });
    Add("a", {"broken"});
    Add("b", {"shy"});
    Add("c", {"nobody"});
    Run({oisRegLoaded, oisDestroyMain});
    EXPECT_EQ(calls, "+b-b");
    EXPECT_THAT(Log().Errors(),
                ElementsAre("Fatal error while initializing \"BROKEN\": [local] no disk The module is not started.",
                            "Initializing module \"A\" failed due to failed initialization of the following "
                            "dependencies: \"BROKEN\"",
                            "Fatal error while initializing \"C\": [local] Module \"C\" initialization error: "
                            "Unknown dependency \"NOBODY\"! The module is not started."));
}

TEST_F(OdetteInitTest, AFailedCriticalModuleEndsTheStart) {
    // Registered first, "a" still waits for "vital" and so is not started when that throws.
    Add("a", {"vital"});
    OdetteInit().RegisterInitProc("vital", oisRegLoaded, StartAndStop([] { throw Exception("no key"); }), {}, oisNone,
                                  true);
    try {
        Run({oisRegLoaded});
        FAIL() << "the start went on";
    } catch (const ECriticalModule& error) {
        EXPECT_THAT(error.Detail(), ::testing::HasSubstr("no key"));
    }
    EXPECT_EQ(calls, "");
}

TEST_F(OdetteInitTest, MisuseIsRefused) {
    Add("MAIN");
    // Names are compared without regard to case.
    EXPECT_THROW(Add("Main"), Exception);
    EXPECT_THROW(Add("x", {" "}), Exception);
    EXPECT_THROW(Add("x", {}, oisRegLoaded, oisBeforeShutdown), Exception);
    Run({oisRegLoaded});
    // The stage in which this module would start has already run.
    EXPECT_THROW(Add("late"), Exception);
}

} // namespace
} // namespace qx5
