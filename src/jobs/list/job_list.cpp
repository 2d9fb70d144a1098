#include "jobs/list/job_list.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "jobs/eerp/eerp_manager.h"
#include "jobs/list/job_steps.h"
#include "jobs/list/replace_jobs.h"
#include "partners/oftp_partner_read.h"
#include "platform/services.h"
#include "platform/system_info.h"

namespace qx5 {
namespace {

using enum TJobListAction;
using enum TOdetJobState;

constexpr auto kEveryHook = [](const auto&) { return true; };

} // namespace

TJobList& JobList() {
    return Service<TJobList>();
}

TJobList::TJobList(Path file)
    : store_(std::move(file)),
      booking_({.changed = [this](TJobListAction action, const TOdetJob& job) { DoChanged(action, job); },
                .remove = [this](TOdetJob& job) { DoDeleteJob(job); }}),
      preparations_({.find = [this](TGPID id) { return Find(id); },
                     .save =
                         [this](const TOdetJob& job) {
                             unsaved_ = true;
                             SaveJobList(Find(job.jobID) ? nullptr : &job);
                         },
                     .graphEnded =
                         [](TGPID id, bool success, const std::string& errorText) {
                             if (auto* list = FindService<TJobList>())
                                 list->queue_.PutMessage(
                                     [=] { list->preparations_.GraphFinished(id, success, errorText); });
                         },
                     .prepared = [this](TOdetJob& job) { insertion_.Prepared(jobs_, job); }}),
      insertion_({.changed = [this](TJobListAction action, const TOdetJob& job) { DoChanged(action, job); },
                  .remove = [this](TOdetJob& job) { DoDeleteJob(job); },
                  .insert = [this](JobPtr job) { InsertJob(std::move(job)); },
                  .prepare = [this](TOdetJob& job) { return preparations_.Prepare(job, jobs_); }}),
      editing_({.changed = [this](TJobListAction action, const TOdetJob& job) { DoChanged(action, job); },
                .setState = [this](TOdetJob& job, TOdetJobState state) { SetJobState(job, state); },
                .prepare = [this](TOdetJob& job) { return preparations_.Prepare(job, jobs_); },
                .prepared = [this](TOdetJob& job) { preparations_.Finish(job, true, {}); }}),
      schedule_({.changed = [this](TJobListAction action, const TOdetJob& job) { DoChanged(action, job); },
                 .prepare = [this](TOdetJob& job) { return preparations_.Prepare(job, jobs_); },
                 .split = [this](TOdetJob& job) { insertion_.SplitAS2Job(job); }}) {}

void TJobList::StartJobList() {
    if (!removed_ && !thread_.joinable())
        thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
}

void TJobList::RemoveJobList() {
    removed_ = true;
    thread_ = {};
}

void TJobList::Run(const std::stop_token& stop) {
    SetThreadName("QX5 - Jobliste");
    const auto operation = SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "JOBLIST");
    const auto link = SysWatch().LinkParallelOp(operation.Get());
    ProcessPending();
    while (!stop.stop_requested() || queue_.TestMessage()) {
        if (const auto message = queue_.WaitMessage(WaitForNextJob(), stop))
            Handle(*message);
        ProcessPending();
    }
}

Milliseconds TJobList::WaitForNextJob() const {
    const Lock lock(sync_);
    return TimeToNextJob(jobs_, Now(), kLongestWait);
}

void TJobList::ProcessPending() {
    if (!std::exchange(loaded_, true))
        Handle([this] { store_.Load([this](const JobPtr& job) { DoInsertJob(job, Origin::Reloaded); }); });
    // A burst is saved once, but cannot put the saving off for ever.
    for (std::size_t count = queue_.Count(); count > 0; --count)
        Handle(queue_.GetMessage().value());
    Handle([this] { DoCheckNextJob(); });
    Handle([this] { SaveJobList(); });
    if (std::exchange(newlyWaiting_, false))
        onJobWaiting_.ForEach(kEveryHook, [](const auto& handler) { handler(); });
}

void TJobList::Handle(const Message& message) {
    {
        const Lock lock(sync_);
        try {
            message();
        } catch (const std::exception& error) {
            LogFault(error, Format("%s %s", Format(Tr("Fatal error: [%s] %s"), GradeTag(error), error.what()),
                                   Tr("The job list goes on with its next task.")));
        }
    }
    observers_.Deliver([this](const std::exception& error, TGPID id) { ObserverFailed(error, id); });
}

void TJobList::PostFor(TGPID id, std::function<void(TOdetJob&)> action) {
    queue_.PutMessage([this, id, action = std::move(action)] {
        if (const JobPtr job = Find(id))
            action(*job);
    });
}

void TJobList::SaveJobList(const TOdetJob* newcomer) {
    if (std::exchange(unsaved_, false))
        store_.Save(jobs_, preparations_.Converting(), newcomer);
}

JobPtr TJobList::Find(TGPID id) const {
    const auto found = std::ranges::find(jobs_, id, &TOdetJob::jobID);
    return found == jobs_.end() ? nullptr : *found;
}

void TJobList::DoChanged(TJobListAction action, const TOdetJob& job) {
    if (action != jlaPassiveJob && !Find(job.jobID))
        return;
    unsaved_ = true;
    OdetteInterface().JobChanged(job.GetJobInfo(), action);
    observers_.Changed(action, job);
}

Subscription TJobList::AddActionHandler(bool sendList, ActionHandler handler) {
    auto gate = std::make_shared<CallGate>();
    queue_.PutMessage([this, sendList, gate, handler = std::move(handler)] {
        observers_.Add(gate, handler, sendList ? jobs_ : std::vector<JobPtr>());
    });
    return Subscription(gate);
}

void TJobList::SetJobState(TOdetJob& job, TOdetJobState state) {
    schedule_.Leave(job);
    job.state = state;
    PostFor(job.jobID, [this](const TOdetJob& changed) { DoChanged(jlaJobChanged, changed); });
}

void TJobList::DeleteJob(TJobDeleteFiles files, TGPID id) {
    {
        const Lock lock(sync_);
        const JobPtr job = Find(id);
        if (!job)
            return;
        job->deletion_ = files;
        if (job->state != jsExecuting) {
            schedule_.Leave(*job);
            job->state = jsToBeDeleted;
            return PostFor(id, [this](TOdetJob& doomed) {
                // Files of a deleted job never get a receipt, so a revoke must not wait for them.
                ForgetReplacementFiles(doomed.GetFileList());
                DoDeleteJob(doomed);
            });
        }
    }
    // The channel manager calls us under its own lock, so ours must be free here.
    onShutdownLine_.ForEach(kEveryHook, [id](const auto& handler) { handler(id); });
}

void TJobList::DoDeleteJob(TOdetJob& job) {
    const JobPtr held = Find(job.jobID);
    DoChanged(jlaJobRemoved, job);
    schedule_.Leave(job);
    std::erase(jobs_, held);
    if (!preparations_.IsConverting(job.jobID))
        job.DisposeOfUnsentFiles();
}

std::optional<TJobInfo> TJobList::GetEditJob(TGPID id) {
    const Lock lock(sync_);
    const JobPtr job = Find(id);
    return job ? editing_.Hold(*job) : std::nullopt;
}

void TJobList::PutEditJob(TGPID id, const JobEdit& edit) {
    PostFor(id, [this, edit](TOdetJob& job) {
        const auto operation = SysWatch().BeginOperation("EDIT", {}, job.jobID);
        Guarded([&] { editing_.Put(job, edit); }, JobOutcome(job.jobID));
    });
}

bool TJobList::JobExists(TGPID id) const {
    return JobStatus(id) != jsDoesntExist;
}

std::string TJobList::JobPartnerKeyCode(TGPID id) const {
    const Lock lock(sync_);
    const JobPtr job = Find(id);
    return job ? job->keyCode : std::string();
}

TOdetJobState TJobList::JobStatus(TGPID id) const {
    const Lock lock(sync_);
    const JobPtr job = Find(id);
    return job ? job->state : jsDoesntExist;
}

std::vector<std::string> TJobList::GetJobFiles(TGPID id) const {
    const Lock lock(sync_);
    const JobPtr job = Find(id);
    return job ? job->FileNameRows() : std::vector<std::string>();
}

std::size_t TJobList::CompareFileList(TFileList& files, std::string_view keyCode) const {
    const Lock lock(sync_);
    return RemoveFilesOfOtherJobs(files, keyCode, jobs_);
}

std::function<std::string()> TJobList::JobOutcome(TGPID id) const {
    return [this, id] { return JobOutcomeText(id, Find(id) != nullptr); };
}

void TJobList::ObserverFailed(const std::exception& error, TGPID id) const {
    LogStepFault(error, JobOutcomeText(id, JobExists(id)));
}

void TJobList::InsertJob(JobPtr job) {
    if (job)
        queue_.PutMessage([this, job = std::move(job)] { DoInsertJob(job, Origin::New); });
}

void TJobList::DoInsertJob(const JobPtr& job, Origin origin) {
    const auto operation = SysWatch().BeginOperation("INSERT", {}, job->jobID);
    Guarded([&] { insertion_.Admit(jobs_, job, origin); }, JobOutcome(job->jobID));
}

void TJobList::CreateEERPJob(const std::string& keyCode) {
    if (EERPManager().HasStoredEERP(keyCode))
        queue_.PutMessage([this, keyCode] { DoCreateEERPJob(keyCode); });
}

void TJobList::DoCreateEERPJob(const std::string& keyCode) {
    const auto operation = SysWatch().BeginOperation("EERPJOB");
    if (const auto partner = Partners().CreatePartnerInstance(keyCode); dynamic_cast<TOFTPPartnerRead*>(partner.get()))
        DoInsertJob(TOdetJob::Create(keyCode, nullptr, EERPJobStart(Now(), Settings().Get(kEERPSending))), Origin::New);
}

void TJobList::DoCheckNextJob() {
    preparations_.Recover(jobs_);
    if (schedule_.Fill(jobs_))
        newlyWaiting_ = true;
}

JobPtr TJobList::CheckNextJob(bool vipOnly, TL3Type l3Type) {
    const Lock lock(sync_);
    const JobPtr job = schedule_.Waiting(l3Type);
    if (!job || (vipOnly && job->vipPriority == 0))
        return nullptr;
    job->HandOut();
    SetJobState(*job, jsExecuting);
    return job;
}

void TJobList::Success(TGPID id) {
    PostFor(id, [this](TOdetJob& job) { booking_.Success(job); });
}

void TJobList::Failure(bool immediateRetry, TGPID id) {
    PostFor(id, [this, immediateRetry](TOdetJob& job) { booking_.Failure(job, immediateRetry); });
}

std::optional<int> TJobList::JobDialLimitExceeded(TGPID id) const {
    const Lock lock(sync_);
    const JobPtr job = Find(id);
    return job ? DialLimitOf(*job) : std::nullopt;
}

void TJobList::FileDelivered(TGPID id, const Path& file) {
    PostFor(id, [this, file](TOdetJob& job) {
        job.delivered_.insert(file);
        // A job being sent, prepared or edited has its files in other hands until it comes back.
        if (job.state == jsIdle || job.state == jsWaiting || job.state == jsExecFailed || job.state == jsPrepareError)
            booking_.DropDelivered(job);
    });
}

} // namespace qx5
