/*
 * Follows received files from the end of a transfer to the incoming folder, and checks how the
 * operator's program is started for them. The first fixture writes files with their stored flags,
 * hands the list to `TransferFinished` and counts the end events in `ends_`; a test looks at the
 * folders only after that count has risen. `ExpectPostProc` comes before `TransferFinished` for
 * the same connection. The second fixture replaces the operator's program by a script that writes
 * down its arguments.
 */
#include "common/startup/odette_init.h"
#include "filterengine/flags/ext_file_info.h"
#include "filterengine/register.h"
#include "jobs/eerp/eerp_manager.h"
#include "jobs/register.h"
#include "jobs/support/jobs_fixture.h"
#include "oftp/postproc/external_op.h"
#include "oftp/postproc/post_processing.h"
#include "partners/register.h"
#include "platform/files.h"
#include "security/certdb/cert_db.h"
#include "security/register.h"
#include "support/shell.h"
#include "support/wait.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// A partner whose received files wait in "Backup" below its incoming folder, as the session leaves them.
class PostProcessingTest : public JobsTest {
protected:
    PostProcessingTest() : partner_(AddOFTPPartner("Sender")) {
        GetServices().Add<TOdettePostProcessing>();
        ended_ =
            OdetteInterface().RegisterModule({.name = "Test", .OnPostProcFinished = [this](const auto&) { ++ends_; }});
    }

    /// A file as the session writes it when it needs post-processing: fixed records without line ends.
    TFileLine& Received(TFileList& list, const std::string& name, const std::string& data, const Path& folder) {
        std::filesystem::create_directories(folder);
        Spit(folder / name, data);
        TFileLine& line = list.AddFile(folder / name, ExtInfo::LoadOrCreate);
        line.SetBool(TExtFileFlag::eff_NeedsCRLF, true);
        // Records are 4 bytes long, so "AAAABBBB" holds two of them; a line end after each turns 8
        // bytes into the 12 of "AAAA\r\nBBBB\r\n".
        line.SetInt(TExtFileVar::efv_DataSetLength, 4);
        line.SetBool(TExtFileFlag::eff_EERPexpected, true);
        line.SetStr(TExtFileVar::efv_PartnerKey, partner_.keyCode);
        line.SetStr(TExtFileVar::efv_VirtualFileName, name);
        // Writes the flags out for this folder, so that they can be found by file name later, even
        // after the restart in one of the tests.
        ExtFileInfo().Flush(folder);
        return line;
    }

    bool FlagsOf(const TFileLine& line) {
        return static_cast<bool>(ExtFileInfo().GetExtFlagsOfFile(line.FullFileName()));
    }

    TestPartner partner_;
    int ends_ = 0;
    // Declared after `ends_`, which its callback counts up, so it is destroyed first.
    ModuleRegistration ended_;
};

TEST_F(PostProcessingTest, ConvertsEachFileIntoTheIncomingFolderRemovesItsFlagsAndOwesItsReceipt) {
    TFileList list;
    // A plain file came first; the others wait in two folders.
    Spit(partner_.inDir / "PLAIN", "plain");
    list.AddFile(partner_.inDir / "PLAIN");
    const TFileLine& first = Received(list, "REC1", "AAAABBBB", partner_.inDir / "Backup");
    const TFileLine& second = Received(list, "REC2", "CCCC", partner_.inDir / "Other");
    OdetteInterface().ExpectPostProc(ConnectionId{7});
    PostProc().TransferFinished(ConnectionId{7}, partner_.keyCode, true, partner_.inDir, list, 0);
    // One end is reported for the whole transfer, not one for each of the three files.
    ASSERT_TRUE(RunUntil([&] { return ends_ == 1; }));
    EXPECT_EQ(Slurp(partner_.inDir / "REC1"), "AAAA\r\nBBBB\r\n");
    EXPECT_EQ(Slurp(partner_.inDir / "REC2"), "CCCC\r\n");
    EXPECT_FALSE(FlagsOf(first));
    EXPECT_FALSE(FlagsOf(second)) << "flags are removed in each file's own folder";
    EXPECT_TRUE(EERPManager().HasStoredEERP(partner_.keyCode));
}

// The file has no flags set, so there is nothing to convert: it must arrive unchanged and be gone
// from "Backup", and the end must still be reported.
TEST_F(PostProcessingTest, MovesFilesThatNeedNothingAndReportsTheEndAtOnce) {
    TFileList list;
    Spit(partner_.inDir / "Backup/PLAIN", "plain");
    list.AddFile(partner_.inDir / "Backup/PLAIN");
    OdetteInterface().ExpectPostProc(ConnectionId{8});
    PostProc().TransferFinished(ConnectionId{8}, partner_.keyCode, true, partner_.inDir, list, 0);
    ASSERT_TRUE(RunUntil([&] { return ends_ == 1; }));
    EXPECT_EQ(Slurp(partner_.inDir / "PLAIN"), "plain");
    EXPECT_FALSE(FileExists(partner_.inDir / "Backup/PLAIN"));
}

TEST_F(PostProcessingTest, TheDecryptTestNeverOverwritesAndBooksNothing) {
    TFileList list;
    Received(list, "REC1", "AAAA", partner_.inDir / "Backup");
    // Only the text of the graph is built and searched; no file is processed. Without the two
    // filters named below, the graph neither creates a receipt nor removes the flags of the file.
    const std::string graph = TOdettePostProcessing::DecryptGraph({.targetDir = partner_.inDir, .files = &list}, "");
    EXPECT_THAT(graph, HasSubstr("dontOverwriteRename=true"));
    EXPECT_THAT(graph, Not(HasSubstr("TFilter_EERP")));
    EXPECT_THAT(graph, Not(HasSubstr("TFilter_DeleteExtInfos")));
}

/// The operator's program gets a partner's file name as one argument, whatever the name holds.
TEST_F(PostProcessingTest, WaitsUntilTheTrustListsAreInBeforeItJudgesAFile) {
    TFileList list;
    Received(list, "REC1", "AAAA", partner_.inDir / "Backup");
    // The services as they are in the first seconds after a start: the certificate database runs, but its trust
    // lists, which may vouch for a partner's certificate, are not in yet.
    FilterEngine().Stop();
    Restart();
    RegisterFilterEngine(GetServices(), {.scanInterval = Milliseconds(20)});
    RegisterPartners(GetServices());
    RegisterJobs(GetServices());
    RegisterSecurity(GetServices());
    GetServices().Add<TOdettePostProcessing>();
    // The services were registered anew after `Restart`, so the end callback is registered again
    // too; the wait at the end of the test depends on it.
    ended_ = OdetteInterface().RegisterModule({.name = "Test", .OnPostProcFinished = [this](const auto&) { ++ends_; }});
    ASSERT_TRUE(OdetteInit().InitModule("SECURITY1"));
    // Guards the premise: if the lists were already in, the file would have no reason to wait and
    // the check of `ends_` below would prove nothing.
    ASSERT_TRUE(TrustListsArePending());

    // The engine is not running yet either: a file handed to it now would be given up at once.
    OdetteInterface().ExpectPostProc(ConnectionId{9});
    PostProc().TransferFinished(ConnectionId{9}, partner_.keyCode, true, partner_.inDir, list, 0);
    ProcessEvents();
    EXPECT_EQ(ends_, 0) << "the file waits";

    // The engine starts before "SECURITY2" brings the trust lists in, so the waiting file finds it
    // running when it is let go.
    FilterEngine().Start();
    ASSERT_TRUE(OdetteInit().InitModule("SECURITY2"));
    ASSERT_TRUE(RunUntil([&] { return ends_ == 1; }));
    EXPECT_EQ(Slurp(partner_.inDir / "REC1"), "AAAA\r\n");
}

class ExternalOpTest : public CoreTest {
protected:
    ExternalOpTest() {
        script_ = Root() / "record args";
        // The script writes to args.tmp and then renames it. A rename within one folder happens in
        // one step, so a test that sees "args" finds it complete. The brackets show where each
        // argument begins and ends.
        Spit(script_, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
                      "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    }
    Path script_;
};

TEST_F(ExternalOpTest, FillsEachArgumentOnceAndStartsWithoutAShell) {
    // The path contains a space ("record args"), so the setting has to quote it.
    Settings().Set(kPostProcProgram, "\"" + script_.native() + "\"");
    Settings().Set(kPostProcParameter, "-in %f \"name=%N\" %d");
    TExternalOp executor;
    executor.DoExecute("a b; touch pwned %p", "/in", 0, "Partner %n");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(Root() / "args"); }));
    // Four arguments come out of four in the setting. `%f` gives folder and name, `%N` the name,
    // `%d` the last parameter of the call. The `%p` and `%n` inside those values stay as they are,
    // because filled-in text is not searched again, and the space and semicolon do not split or
    // start anything.
    EXPECT_EQ(Slurp(Root() / "args"), "[-in]\n[/in/a b; touch pwned %p]\n[name=a b; touch pwned %p]\n[Partner %n]\n");
    EXPECT_FALSE(FileExists(Root() / "pwned"));
}

TEST_F(ExternalOpTest, SkipsAMissingProgramSilentlyUnlessAskedToFail) {
    struct Case {
        std::string program;
        bool constAndMissing;
    };
    // "%p/run" and "tool-%D" give false because a path with a placeholder is not constant, so
    // nothing can be said about its existence before it is filled in; "/bin/sh" gives false
    // because it exists.
    for (const Case& probe : {Case{"/no/such/program", true}, Case{"/bin/sh", false}, Case{"%p/run", false},
                              Case{"tool-%D", false}, Case{"", true}}) {
        SCOPED_TRACE(probe.program);
        EXPECT_EQ(TExternalOp::FileIsConstAndDoesntExist(probe.program.empty() ? "/missing" : probe.program),
                  probe.constAndMissing);
    }
    Settings().Set(kPostProcProgram, "/no/such/program");
    TExternalOp executor;
    executor.DoExecute("FILE", "/in", 0, "P");
    EXPECT_TRUE(Log().Errors().empty());
    // The same executor must now log the failure, so the setting takes effect at the next call
    // without a new object.
    Settings().Set(kNoErrorIfFileIsMissing, false);
    executor.DoExecute("FILE", "/in", 0, "P");
    EXPECT_THAT(Log().Errors(), testing::Contains(HasSubstr("Command line execution failed")));
}

} // namespace
} // namespace qx5::test
