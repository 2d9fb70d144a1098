/*
 * Runs an EngineHost in the test process and follows it through a finished start, an aborted one
 * and the receipts for sent files. Modules that fail on purpose are registered before Start,
 * because the host runs the registered stages from there. The outcome is read from the log, the
 * settings, the main loop's exit code and the file start.info. The last tests need no host: they
 * convert old settings and read command-line switches.
 */
#include "common/dialogs/my_windows.h"
#include "common/settings/oftp_settings.h"
#include "common/startup/odette_init.h"
#include "common/support/core_fixture.h"
#include "platform/files.h"
#include "programs/qx5/engine_host.h"
#include "programs/qx5/instance_manager.h"

namespace qx5 {
namespace {

using enum TZazadiZAInitState;
using ::testing::HasSubstr;

class EngineHostTest : public test::CoreTest {
protected:
    EngineHostTest() { GetServices().Add<TInstanceManager>(CommandLine{}); }

    // The module's start throws at the given stage. What follows depends on critical: with false
    // the start goes on and the error is listed at its end, with true the program ends.
    static void AddBrokenModule(const char* name, TZazadiZAInitState stage, bool critical) {
        OdetteInit().RegisterInitProc(name, stage, StartAndStop([] { throw Exception("broken"); }), {}, oisNone,
                                      critical);
    }
    // start.info marks a completed start. It is absent while the security report is outstanding
    // and after an aborted startup.
    bool Finished() const { return FileExists(Root() / "start.info"); }
};

TEST_F(EngineHostTest, TheStartEndsWhenSecurityHasReportedAndListsItsErrors) {
    AddBrokenModule("ExtOps", oisRegLoaded, false);
    OdetteInit().RegisterInitProc("SECURITY2", oisShowMain, StartAndStop({}));
    EngineHost host;
    ASSERT_TRUE(host.Start());
    // Reaching oisShowMain shows that the failure of ExtOps did not stop the later stages. The
    // start still counts as unfinished until DoSecurityInitFinished is called.
    ASSERT_TRUE(RunUntil([] { return OdetteInit().LastInitState() == oisShowMain; }));
    EXPECT_FALSE(Finished());

    MyWin().SetBack(nullptr);
    OdetteInit().DoSecurityInitFinished();
    EXPECT_TRUE(Finished());
    EXPECT_TRUE(Log().Contains("Errors occurred during initialization!\n\n[oisRegLoaded] Fatal error while"));
    host.Stop();
}

TEST_F(EngineHostTest, AFailureAfterTheSettingsAreLoadedEndsTheProgram) {
    MyWin().SetBack(nullptr);
    AddBrokenModule("vital", oisRegLoaded, true);
    EngineHost host;
    ASSERT_TRUE(host.Start());
    // Start has returned true although the module is bound to fail, so the failure has to be taken
    // from the exit code of the main loop.
    EXPECT_EQ(MainThread().Run(), EXIT_FAILURE);
    EXPECT_TRUE(Log().Contains("required module \"VITAL\". Program startup aborted."));
    EXPECT_FALSE(Finished());
    host.Stop();
}

TEST_F(EngineHostTest, TheLastReceiptOfACertificateReplacementIsPassedOn) {
    int calls = 0;
    EngineHost host({.onReplacementsAcknowledged = [&] { ++calls; }});
    ASSERT_TRUE(host.Start());
    // The second id is above 4294967295, so one cut to 32 bits would no longer match its receipt.
    Settings().Set(kReplaceJobs, "7,5000000000");
    const ConnectionId line = OdetteInterface().BeginConnection({});
    // File 8 is not in the list and changes nothing. 5000000000 is taken out by a negative receipt
    // just as by a positive one, which leaves "7" and no callback yet.
    OdetteInterface().ReceivingEERP(line, {.fileId = 8});
    OdetteInterface().ReceivingNERP(line, {.fileId = 5'000'000'000});
    OdetteInterface().ProcessMessages(true);
    EXPECT_EQ(Settings().Get(kReplaceJobs), "7");
    EXPECT_EQ(calls, 0);
    OdetteInterface().ReceivingEERP(line, {.fileId = 7});
    OdetteInterface().ProcessMessages(true);
    EXPECT_EQ(Settings().Get(kReplaceJobs), "");
    EXPECT_EQ(calls, 1);
    host.Stop();
}

TEST_F(EngineHostTest, FormerSettingsAreConverted) {
    for (const auto& [line, level] :
         {std::pair{"", "default"}, {"TLSCipher=34", "insecure"}, {"TLSCipher=32", "compatible"}}) {
        const Path ini =
            PutFile("$PREF$\\Odette.ini", Format("[TLS]\n%s\n[PDXPreferences]\nDefaultPassword=MINE\n", line));
        // The settings are loaded again after the file is written and before the conversions, so
        // that these work on its content.
        Restart();
        ConvertFormerTLSCipher();
        // The file has a password of its own, so MINE stays in force and not the argument. It must
        // still be readable through the settings, but no longer stand in the file as plain text.
        SecurePDXDefaultPassword("SHIPPED");
        EXPECT_EQ(Settings().Get(kTLSLevel), level);
        EXPECT_EQ(Settings().Get(kPDXDefaultPassword), "MINE");
        EXPECT_THAT(test::Slurp(ini), ::testing::Not(HasSubstr("MINE")));
    }
}

TEST(InstanceManager, ReadsItsSwitches) {
    EXPECT_TRUE(TInstanceManager({"/winsrvc"}).GetStartedByService());
    EXPECT_FALSE(TInstanceManager({"WinSrvc"}).GetStartedByService());
    // The size needs a lower-case x between its numbers; with 1280X1024 the width stays -1.
    EXPECT_EQ(TInstanceManager({"s:1280x1024"}).GetWindowSize().height, 1024);
    EXPECT_EQ(TInstanceManager({"s:1280X1024"}).GetWindowSize().width, -1);
}

} // namespace
} // namespace qx5
