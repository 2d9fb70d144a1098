/*
 * Writes a job's files before adding them, and drives the job list by hand through `Step`, from
 * insertion until the job has left `jsPreparing`.
 */
#include "jobs/support/jobs_fixture.h"

#include "jobs/register.h"
#include "partners/register.h"

namespace qx5::test {

JobPtr NewJob(const TestPartner& partner, const std::vector<std::string>& names, DateTime start) {
    JobPtr job = TOdetJob::Create(partner.keyCode, nullptr, start);
    for (const std::string& name : names) {
        Spit(partner.outDir / name, "data of " + name);
        job->GetFileList().AddFile(partner.outDir / name);
    }
    return job;
}

JobsTest::JobsTest() {
    RegisterPartners(GetServices());
    RegisterJobs(GetServices());
}

TGPID JobsTest::Insert(JobPtr job) {
    // Read before the move below, after which `job` may no longer hold anything.
    const TGPID id = job->jobID;
    JobList().InsertJob(std::move(job));
    Step();
    return id;
}

TOdetJobState JobsTest::AwaitPreparation(TGPID id) {
    EXPECT_TRUE(RunUntil([id] {
        // Each poll does the list's work itself, as no other thread would.
        Step();
        return JobList().JobStatus(id) != TOdetJobState::jsPreparing;
    }));
    return JobList().JobStatus(id);
}

} // namespace qx5::test
