/*
 * Runs a real automation manager and file poller in process and checks that a rule deleted from a
 * running set stops sending. Rules reach the manager through Lock() or as an edited clone, and
 * UpdateAndSave follows both ways. A second rule on another folder proves that the poller is still
 * scanning.
 */
#include "automation/automation_manager.h"
#include "filterengine/poller/global_file_poller.h"
#include "jobs/support/jobs_fixture.h"
#include "platform/files.h"

namespace qx5::test {
namespace {

using RuleChanges = JobsTest;

AutoRuleSettings SendRule(const Path& folder, const TestPartner& partner) {
    ForceDirectories(folder);
    return {.active = true,
            .sourceDir = folder,
            .sourceMask = "*",
            .targetType = TRuleTargetType::ttOutbound,
            .targetKeyCode = partner.keyCode};
}

TEST_F(RuleChanges, ADeletedRuleSendsNoMoreFiles) {
    const TestPartner partner = AddOFTPPartner("Acme");
    // Yields false if the file never reaches the partner's outbox.
    const auto dropAndAwait = [&](const char* folder, const char* name) {
        Spit(Root() / folder / name, "data");
        return RunUntil([&] { return FileExists(partner.outDir / name); });
    };
    GlobalFilePoller().Start();
    TAutomationManager manager;
    manager.Lock()->AddRule(TAutoRule(SendRule(Root() / "deleted", partner)));
    manager.Lock()->AddRule(TAutoRule(SendRule(Root() / "kept", partner)));
    manager.UpdateAndSave();
    ASSERT_TRUE(dropAndAwait("deleted", "first"));

    TAutoRules edited = manager.CloneRules();
    // The first rule is the one on "deleted", since it was added first; the clone is edited and
    // then handed back as a whole.
    edited.Delete(*edited.begin());
    manager.UpdateAndSave(std::move(edited));
    RunFilter("TFilter_Capture", {}, DataItem("")); // the engine takes its requests in order
    const Path left = Spit(Root() / "deleted/second", "data");
    // Each of these takes scans, in which the other folder would have had its turn.
    ASSERT_TRUE(dropAndAwait("kept", "third"));
    ASSERT_TRUE(dropAndAwait("kept", "fourth"));
    EXPECT_TRUE(FileExists(left));
    GlobalFilePoller().Stop();
}

} // namespace
} // namespace qx5::test
