#include "jobs/list/job_list.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "jobs/list/replace_jobs.h"
#include "platform/services.h"
#include "platform/system_info.h"

#include <set>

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
                     .prepared = [this](TOdetJob& job) { AnnouncePrepared(job); }}) {}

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
        if (const auto message = queue_.WaitMessage(TimeToNextJob(), stop))
            Handle(*message);
        ProcessPending();
    }
}

Milliseconds TJobList::TimeToNextJob() const {
    const Lock lock(sync_);
    const DateTime now = Now();
    Milliseconds wait = kLongestWait;
    for (const JobPtr& job : jobs_) {
        if (job->state == jsIdle && job->dtNextTry > now)
            wait = std::min(wait, job->dtNextTry - now);
    }
    return wait;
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

/// For other threads: the announcement follows on the list's own.
void TJobList::SetJobState(TOdetJob& job, TOdetJobState state) {
    LeaveSlot(job);
    job.state = state;
    PostFor(job.jobID, [this](const TOdetJob& changed) { DoChanged(jlaJobChanged, changed); });
}

void TJobList::LeaveSlot(const TOdetJob& job) {
    if (sendingJob_[job.l3Type].get() == &job)
        sendingJob_[job.l3Type].reset();
}

void TJobList::DeleteJob(TJobDeleteFiles files, TGPID id) {
    {
        const Lock lock(sync_);
        const JobPtr job = Find(id);
        if (!job)
            return;
        job->deletion_ = files;
        if (job->state != jsExecuting) {
            LeaveSlot(*job);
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
    LeaveSlot(job);
    std::erase(jobs_, held);
    if (!preparations_.IsConverting(job.jobID))
        job.DisposeOfUnsentFiles();
}

std::optional<TJobInfo> TJobList::GetEditJob(TGPID id) {
    const Lock lock(sync_);
    const JobPtr job = Find(id);
    if (!job || job->deletion_ || job->state == jsExecuting || job->state == jsLockedForEditing ||
        job->state == jsPreparing)
        return std::nullopt;
    TJobInfo info = job->GetJobInfo();
    if (!job->InErrorState()) {
        job->stateBeforeEdit_ = job->state;
        SetJobState(*job, jsLockedForEditing);
    }
    return info;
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
    return CompareFileListLocked(files, keyCode);
}

std::size_t TJobList::CompareFileListLocked(TFileList& files, std::string_view keyCode) const {
    if (files.Count() == 0)
        return 0;
    std::set<const TFileLine*> taken;
    for (const JobPtr& job : jobs_) {
        if (job->keyCode != keyCode || job->files_.get() == &files)
            continue;
        for (const JobFileEntry& entry : job->FileEntries())
            taken.insert(files.Find(entry.file));
    }
    const std::size_t removed = files.RemoveIf([&](const TFileLine& line) { return taken.contains(&line); });
    files.LoadExtInfos(ExtInfo::LoadOrCreate);
    return removed;
}

} // namespace qx5
