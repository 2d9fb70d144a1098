#pragma once

#include "jobs/list/job_list.h"
#include "partners/support/test_partner.h"
#include "security/support/security_fixture.h"

namespace qx5::test {

/// A job for new files of these names in the partner's outgoing folder; each holds "data of NAME".
JobPtr NewJob(const TestPartner& partner, const std::vector<std::string>& names, DateTime start = Now());

/// The filter engine, certificates, the OFTP partner table and a job list that is not started: `Step` does its work.
class JobsTest : public SecurityTest {
protected:
    JobsTest();

    /// Inserts the job and gives its id.
    static TGPID Insert(JobPtr job);
    static void Step() { JobList().ProcessPending(); }
    /// Waits for the job's graph, and gives the state that follows.
    TOdetJobState AwaitPreparation(TGPID id);
};

} // namespace qx5::test
