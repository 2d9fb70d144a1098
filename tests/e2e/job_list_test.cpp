#include "e2e/support/instance.h"
#include "filterengine/register.h"
#include "jobs/list/job_file.h"
#include "jobs/register.h"
#include "jobs/support/jobs_fixture.h"
#include "partners/register.h"
#include "support/wait.h"

namespace qx5::test {
namespace {

TEST(ProgramJobs, APreparedJobKeepsItsFilesWhenTheProgramIsKilled) {
    CoreServices core;
    RegisterFilterEngine(core.GetServices());
    RegisterPartners(core.GetServices());
    RegisterJobs(core.GetServices());
    const TestPartner partner =
        AddOFTPPartner("Host", [](auto& record) { record.ChangeSpecialFuncs().ebcDicSend = true; });
    const Path file = DirMan().Decode(kJobFile);
    {
        const JobPtr job = NewJob(partner, {"a", "b"});
        job->GetFileList().LoadExtInfos(ExtInfo::LoadOrCreate);
        job->state = TOdetJobState::jsNeedsPreparing;
        Spit(file, WriteJobFile({{*job, job->FileEntries()}}));
    }
    core.Restart();
    const auto saved = [&] { return ReadJobFile(Slurp(file)).jobs.at(0); };

    Instance qx5(core.Root());
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    ASSERT_TRUE(WaitUntil([&] { return saved().record.jobPrepared; })) << qx5.Output();
    qx5.Kill();
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    EXPECT_EQ(qx5.Stop(), 0);
    ASSERT_EQ(saved().files.size(), 2U);
    EXPECT_EQ(saved().files[1].file, partner.outDir / "b");
    EXPECT_EQ(Slurp(partner.outDir / "Original/b"), "data of b");
}

} // namespace
} // namespace qx5::test
