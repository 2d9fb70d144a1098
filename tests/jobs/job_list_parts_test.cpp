/*
 * Checks the building blocks of the job list one at a time, without a running list: when a job is
 * due, which job holds a transport's slot, which jobs join and what an edit changes. The classes
 * under test reach the rest of the list through hooks, and the tests pass lambdas for them that
 * record the call or return a fixed answer. Assertions therefore read the job objects themselves
 * and the recorded calls, whose order counts. Hooks that a test leaves empty are those its path
 * does not call.
 */
#include "jobs/list/job_editing.h"
#include "jobs/list/job_insertion.h"
#include "jobs/list/job_schedule.h"
#include "jobs/support/jobs_fixture.h"

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using enum TJobListAction;
using enum TJobPrepareResult;
using enum TOdetJobState;
using test::AddOFTPPartner;
using test::NewJob;
using testing::ElementsAre;
using testing::IsEmpty;

DateTime At(int hour, int minute, int second = 0, int millisecond = 0) {
    return DateTime::From({2026, 1, 31, hour, minute, second, millisecond});
}

// Settings 1 and 2 add that many hours to now, while 3, 4 and 5 go to the next boundary of 6, 12
// and 24 hours: 13:10 becomes 18:00 with 3 and midnight with 4. With 3, a boundary passed 200 ms
// ago still counts, one passed 300 ms ago does not. Exactly midnight with 5 gives the next
// midnight. Settings 0 and 7 start at once.
TEST(JobSchedule, AJobOwedReceiptsStartsAtItsSettingsTime) {
    const struct {
        int sending;
        DateTime now, start;
    } cases[] = {
        {0, At(13, 10), At(13, 10)},       {1, At(13, 10), At(14, 10)},       {2, At(13, 10), At(15, 10)},
        {3, At(13, 10), At(18, 0)},        {3, At(12, 0, 0, 200), At(12, 0)}, // a boundary that has only just passed
        {3, At(12, 0, 0, 300), At(18, 0)}, {4, At(13, 10), At(0, 0) + 24h},   {4, At(11, 59), At(12, 0)},
        {5, At(0, 0), At(0, 0) + 24h},     {7, At(13, 10), At(13, 10)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        EXPECT_EQ(EERPJobStart(each.now, each.sending), each.start);
    }
}

/// Jobs of one partner, and a host that records what the parts of the list tell it.
class JobListParts : public test::JobsTest {
protected:
    // By default the job is due at once, as its next try is now; tests move dtNextTry to make it
    // wait.
    JobPtr Job(std::vector<std::string> names = {"a"}, int vip = 0) {
        JobPtr job = NewJob(partner, names, now);
        job->l3Type = TL3Type::l3tTCPIP;
        job->vipPriority = vip;
        return job;
    }

    std::function<void(TJobListAction, const TOdetJob&)> Record() {
        return [this](TJobListAction action, const TOdetJob& job) { told.emplace_back(action, job.jobID); };
    }

    const DateTime now = Now();
    const test::TestPartner partner = AddOFTPPartner("Acme");
    std::vector<std::pair<TJobListAction, TGPID>> told;
};

TEST_F(JobListParts, AnIdleJobIsDueForItsTransportOnceItsTryHasCome) {
    const JobPtr job = Job();
    EXPECT_TRUE(IsDue(*job, TL3Type::l3tTCPIP, now));
    EXPECT_FALSE(IsDue(*job, TL3Type::l3tISDN, now));
    job->dtNextTry = now + 1s;
    EXPECT_FALSE(IsDue(*job, TL3Type::l3tTCPIP, now));
    // The try is 1 s away, so the 950 ms passed in caps the wait.
    EXPECT_EQ(TimeToNextJob({job}, now, 950ms), 950ms);
    job->dtNextTry = now + 200ms;
    // The first job is due already and does not shorten the wait to zero; only the try that is
    // still ahead counts.
    EXPECT_EQ(TimeToNextJob({Job(), job}, now, 950ms), 200ms);
    job->state = jsExecFailed;
    EXPECT_FALSE(IsDue(*job, TL3Type::l3tTCPIP, now + 1s));
    EXPECT_EQ(TimeToNextJob({job}, now, 950ms), 950ms) << "only idle jobs wake the list";
}

TEST_F(JobListParts, AVipJobDisplacesAnOrdinaryOneAndKeepsItsSlot) {
    JobSchedule schedule({.changed = Record(), .prepare = [](TOdetJob&) { return jprNotNecessary; }, .split = {}});
    const JobPtr ordinary = Job(), later = Job(), vip = Job({"v"}, 1), other = Job({"o"}, 1);
    later->dtNextTry = now + 1h;
    // later stands first in the list but is due in an hour, so the slot goes to ordinary.
    EXPECT_TRUE(schedule.Fill({later, ordinary}));
    EXPECT_EQ(schedule.Waiting(TL3Type::l3tTCPIP), ordinary);
    EXPECT_EQ(ordinary->state, jsWaiting);
    EXPECT_FALSE(schedule.Fill({later, ordinary, Job({"b"})})) << "an ordinary job waits for the slot";
    EXPECT_FALSE(schedule.Waiting(TL3Type::l3tISDN));

    // The first VIP job in the list takes the slot from the ordinary one, which falls back to
    // idle. The second VIP job does not displace the first, as both have priority 1.
    EXPECT_TRUE(schedule.Fill({ordinary, vip, other}));
    EXPECT_EQ(schedule.Waiting(TL3Type::l3tTCPIP), vip);
    EXPECT_EQ(ordinary->state, jsIdle);
    EXPECT_EQ(other->state, jsIdle);
    // The first entry is ordinary entering the slot. The other two come from the displacement,
    // which tells of the new holder before the job that had to go.
    EXPECT_THAT(told, ElementsAre(std::pair(jlaJobChanged, ordinary->jobID), std::pair(jlaJobChanged, vip->jobID),
                                  std::pair(jlaJobChanged, ordinary->jobID)));

    schedule.Leave(*ordinary);
    EXPECT_EQ(schedule.Waiting(TL3Type::l3tTCPIP), vip) << "only the job in the slot leaves it";
    schedule.Leave(*vip);
    EXPECT_FALSE(schedule.Waiting(TL3Type::l3tTCPIP));
}

TEST_F(JobListParts, IdleSingleJobsOfAPartnerJoin) {
    const auto other = AddOFTPPartner("Other");
    const JobPtr job = Job();
    const JobPtr target = Job({"b"});
    const JobPtr foreign = NewJob(other, {"c"});
    const JobPtr standing = TOdetJob::CreateStanding(partner.keyCode, now, TLoopFrequency::lfHour);
    const JobPtr placed = Job({"d"});
    placed->vrenJobNr = "7";
    const JobPtr failed = Job({"e"});
    failed->state = jsExecFailed;
    // Each job ahead of target fails for one reason: it is the job itself, has another partner, is
    // standing, carries a vrenJobNr or is not idle.
    EXPECT_EQ(JoinTarget({job, foreign, standing, placed, failed, target}, *job), target);
    EXPECT_FALSE(JoinTarget({job, foreign, standing, placed, failed}, *job));

    // The same conditions hold for the joining job. Both jobs in the list would accept an
    // unchanged one, so each refusal is due to the single change.
    const std::vector<JobPtr> jobs{job, target};
    for (const auto& change : std::vector<std::function<void(TOdetJob&)>>{
             [](TOdetJob& each) { each.l3Type = TL3Type::l3tAS2; },
             [](TOdetJob& each) { each.jobType = TOdetJobType::OdetteCertJob; },
             [](TOdetJob& each) { each.state = jsWaiting; },
             [](TOdetJob& each) { each.vrenJobNr = "7"; },
         }) {
        const JobPtr changed = Job({"f"});
        change(*changed);
        EXPECT_FALSE(JoinTarget(jobs, *changed));
    }

    JobInsertion insertion({.changed = Record(), .remove = {}, .insert = {}, .prepare = {}});
    // The joining job is the earlier one, so the target's try moves from now back to an hour ago.
    // Had the target kept its own time, the joined file would go out late.
    job->dtNextTry = now - 1h;
    ASSERT_TRUE(insertion.Join(jobs, *job));
    EXPECT_EQ(job->NewJobID(), target->jobID);
    EXPECT_EQ(target->dtNextTry, now - 1h) << "the earlier try counts";
    EXPECT_EQ(target->GetFileList().Count(), 2U);
    // Observers hear that the target has grown before they hear that the job went into it.
    EXPECT_THAT(told, ElementsAre(std::pair(jlaJobChanged, target->jobID), std::pair(jlaJobJoined, job->jobID)));
}

TEST_F(JobListParts, AJoinedTargetWithoutFilesGoesAndTheJobStandsAlone) {
    std::vector<TGPID> removed;
    JobInsertion insertion({.changed = Record(),
                            .remove = [&](TOdetJob& job) { removed.push_back(job.jobID); },
                            .insert = {},
                            .prepare = {}});
    const JobPtr job = Job();
    // It matches as a target but brings no files, so Join hands it to the remove hook and returns
    // false; the caller still has to insert the job itself.
    const JobPtr empty = Job({});
    EXPECT_FALSE(insertion.Join({empty, job}, *job));
    EXPECT_THAT(removed, ElementsAre(empty->jobID));
    EXPECT_THAT(told, IsEmpty());
}

TEST_F(JobListParts, AnEditorMayHaveAJobThatIsNotBusy) {
    for (const TOdetJobState state : {jsExecuting, jsLockedForEditing, jsPreparing}) {
        const JobPtr job = Job();
        job->state = state;
        EXPECT_FALSE(MayEdit(*job)) << static_cast<int>(state);
    }
    for (const TOdetJobState state : {jsIdle, jsWaiting, jsExecFailed, jsPrepareError, jsMoveFromPrepError}) {
        const JobPtr job = Job();
        job->state = state;
        EXPECT_TRUE(MayEdit(*job)) << static_cast<int>(state);
    }
}

TEST_F(JobListParts, AnEditMakesOnlyAJobWithoutFilesStanding) {
    // Each field is optional: one that is set is applied, one that is unset leaves the job as it
    // is. standingJob is the exception, as it has no effect on a job with files, although the loop
    // settings beside it are taken over.
    const JobEdit edit{.startDateTime = now + 1h,
                       .dtNextTry = now + 2h,
                       .standingJob = true,
                       .loopFrequency = TLoopFrequency::lfDay,
                       .loopIndivTime = Milliseconds(5min)};
    const JobPtr withFiles = Job();
    ApplyEdit(*withFiles, edit);
    EXPECT_FALSE(withFiles->standingJob);
    EXPECT_EQ(withFiles->startDateTime, now + 1h);
    EXPECT_EQ(withFiles->dtNextTry, now + 2h);
    EXPECT_EQ(withFiles->loopFrequency, TLoopFrequency::lfDay);
    EXPECT_EQ(withFiles->loopIndivTime, Milliseconds(5min));
    ApplyEdit(*withFiles, {});
    EXPECT_EQ(withFiles->dtNextTry, now + 2h) << "what the edit leaves out stays";

    const JobPtr empty = Job({});
    ApplyEdit(*empty, edit);
    EXPECT_TRUE(empty->standingJob);
    // False is a value of its own here, unlike an unset field, and ends the standing job.
    ApplyEdit(*empty, {.standingJob = false});
    EXPECT_FALSE(empty->standingJob);
}

// Put returns a prepared job to the state it had before Hold. An unprepared one goes to the
// prepare hook, and on to the prepared hook if there was nothing to prepare. After a failed move,
// prepareAgain calls prepared alone, since the preparation itself need not run again.
TEST_F(JobListParts, AnEditedJobGoesOutIsPreparedOrStaysFailed) {
    enum Call { Prepare, Prepared };
    const struct {
        TOdetJobState state;
        bool jobPrepared;
        bool prepareAgain;
        TJobPrepareResult preparation;
        TOdetJobState after;
        std::vector<Call> calls;
    } cases[] = {
        {jsIdle, true, false, jprNotNecessary, jsIdle, {}},
        {jsIdle, false, false, jprIsPreparing, jsLockedForEditing, {Prepare}},
        {jsIdle, false, false, jprNotNecessary, jsLockedForEditing, {Prepare, Prepared}},
        {jsExecFailed, true, false, jprNotNecessary, jsExecFailed, {}},
        {jsPrepareError, true, false, jprNotNecessary, jsPrepareError, {}},
        {jsPrepareError, true, true, jprIsPreparing, jsPrepareError, {Prepare}},
        {jsMoveFromPrepError, true, true, jprIsPreparing, jsMoveFromPrepError, {Prepared}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        std::vector<Call> calls;
        // The hooks for preparation only record the call and leave the state alone, so a job
        // handed on to them is still jsLockedForEditing after Put.
        JobEditing editing({.changed = Record(),
                            .setState = [](TOdetJob& job, TOdetJobState state) { job.state = state; },
                            .prepare =
                                [&](TOdetJob&) {
                                    calls.push_back(Prepare);
                                    return each.preparation;
                                },
                            .prepared = [&](TOdetJob&) { calls.push_back(Prepared); }});
        const JobPtr job = Job();
        job->state = each.state;
        job->jobPrepared = each.jobPrepared;
        ASSERT_TRUE(editing.Hold(*job));
        // Hold need not lock a job in every state, so the second call is checked only where the
        // lock shows in the state.
        if (job->state == jsLockedForEditing) {
            EXPECT_FALSE(editing.Hold(*job)) << "one editor at a time";
        }
        editing.Put(*job, {.prepareAgain = each.prepareAgain});
        EXPECT_EQ(job->state, each.after);
        EXPECT_EQ(calls, each.calls);
    }
}

} // namespace
} // namespace qx5
