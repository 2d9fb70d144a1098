#include "restarter/start_mode.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using enum TRestartMode;

struct Case {
    CommandLine parameters;
    TRestartMode mode;
    bool dataUpdate = false;
    bool restartElevated = false;
    int killPid = 0;
    std::optional<std::string> package = std::nullopt;
};

TEST(StartMode, ReadsTheCommandLineAsTheMainProgramWritesIt) {
    const std::vector<Case> cases = {
        {{}, rmManual},
        {{"restart", "dataupdate"}, rmDataUpdate, true},
        {{"dataupdate", "restart"}, rmRestart, true},
        {{"restore", "update"}, rmManual},
        {{"ROLLBACK", "restart"}, rmManual},
        {{"restore", "restartelevated"}, rmManual, false, true},
        {{"update"}, rmInstallUpdate, false, false, 0, ""},
        // The package's name is taken as it stands: its case, and any "=" in it.
        {{"pack=/data/Up=Dates/Update.qx5pack", "restartelevated"},
         rmInstallUpdate,
         false,
         true,
         0,
         "/data/Up=Dates/Update.qx5pack"},
        {{"PACK=/a.qx5pack", "restart", "dataupdate"}, rmInstallUpdate, true, false, 0, "/a.qx5pack"},
        {{"kill=4711"}, rmKill, false, false, 4711},
        {{"kill=abc"}, rmKill},
        {{"kill=-1"}, rmKill, false, false, -1},
        {{"unknown", "x=y"}, rmManual},
    };
    for (const Case& c : cases) {
        const StartOptions options = GetStartMode(c.parameters);
        const std::string line = ::testing::PrintToString(c.parameters);
        EXPECT_EQ(options.mode, c.mode) << line;
        EXPECT_EQ(options.dataUpdate, c.dataUpdate) << line;
        EXPECT_EQ(options.restartElevated, c.restartElevated) << line;
        EXPECT_EQ(options.killPid, c.killPid) << line;
        EXPECT_EQ(options.packageFile, c.package) << line;
    }
}

TEST(StartMode, NamesEachModeForErrorTexts) {
    EXPECT_EQ(RestartModeName(rmManual), "rmManual");
    EXPECT_EQ(RestartModeName(rmDataUpdate), "rmDataUpdate");
    EXPECT_EQ(RestartModeName(static_cast<TRestartMode>(9)), "Unknown");
}

TEST(StartMode, KeepsTheWordsThatItIgnores) {
    const StartOptions options = GetStartMode({"restar", "restart", "x=y", "Lang=de", "pack", "kill=1"});
    EXPECT_EQ(options.mode, rmKill);
    EXPECT_EQ(options.ignored, (std::vector<std::string>{"restar", "x=y", "pack"}));
}

TEST(StartMode, TakesTheLanguage) {
    EXPECT_EQ(GetStartMode({"lang=de", "restart"}).language, "de");
}

} // namespace
} // namespace qx5
