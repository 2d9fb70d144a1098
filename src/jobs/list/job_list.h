#pragma once

#include "common/subscription.h"
#include "foundation/message_queue.h"
#include "jobs/list/job_booking.h"
#include "jobs/list/job_editing.h"
#include "jobs/list/job_insertion.h"
#include "jobs/list/job_list_observers.h"
#include "jobs/list/job_list_store.h"
#include "jobs/list/job_preparation.h"
#include "jobs/list/job_preparations.h"
#include "jobs/list/job_schedule.h"
#include "platform/clock.h"

#include <thread>

namespace qx5 {

/// The outgoing jobs of all transports. A thread of its own prepares them, picks those that are due, books their
/// results and keeps them in the job file. Any thread may call it; changes are announced through `JobChanged`.
/// The list holds the jobs, its lock, its queue and its thread; the work on the jobs is done by its parts, which it
/// calls under its lock: `JobListStore`, `JobInsertion`, `JobEditing`, `JobSchedule`, `JobPreparations` and
/// `JobBooking`. Each works on the jobs it is handed and reaches the list only through its `Host`; those that take a
/// job out use the list's own deletion step.
class TJobList {
public:
    /// Runs on the list's thread, after the change and without the list's lock, so it may call the list. It gets the
    /// job as it stood at the change. `more` is set while the first list is being sent.
    using ActionHandler = JobListObservers::Handler;

    explicit TJobList(Path file);
    ~TJobList() { RemoveJobList(); }

    /// Starts the thread, which first reads the job file. Calls made before wait for it. Main thread only.
    void StartJobList();
    /// Ends the thread for good, after the calls that are queued. Main thread only.
    void RemoveJobList();
    /// One round of the thread's work, for a list that is not started.
    void ProcessPending();

    /// The caller must not touch the job any more.
    void InsertJob(JobPtr job);
    /// Makes a job without files if receipts are owed to the partner.
    void CreateEERPJob(const std::string& keyCode);
    /// The line of a job that is being sent is shut down first.
    void DeleteJob(TJobDeleteFiles files, TGPID id);
    /// Holds the job back until `PutEditJob`. None when it is unknown, or being sent, prepared or edited. The state
    /// given is the one before editing, so that the editor can offer to retry a failed job.
    std::optional<TJobInfo> GetEditJob(TGPID id);
    void PutEditJob(TGPID id, const JobEdit& edit = {});

    // For the channel manager
    /// The job that waits for this transport, or null. One `Success` or `Failure` must follow, after which the caller
    /// leaves the job alone.
    JobPtr CheckNextJob(bool vipOnly, TL3Type l3Type);
    void Success(TGPID id);
    void Failure(bool immediateRetry, TGPID id);
    /// The limit of tries, when the failure that is about to be reported reaches it.
    std::optional<int> JobDialLimitExceeded(TGPID id) const;
    /// Both are called without the list's lock: the first by whoever deletes the job, the second on the list's thread
    /// when `CheckNextJob` has something new.
    Subscription OnShutdownLine(std::function<void(TGPID)> handler) { return onShutdownLine_.Add(std::move(handler)); }
    Subscription OnJobWaiting(std::function<void()> handler) { return onJobWaiting_.Add(std::move(handler)); }

    /// A receipt of the partner has booked the job's `file` as delivered, although its transfer never learnt so: the
    /// file leaves the job, at once or once the job's transfer is booked, and a job left without files is done.
    void FileDelivered(TGPID id, const Path& file);

    bool JobExists(TGPID id) const;
    /// Empty for an unknown job.
    std::string JobPartnerKeyCode(TGPID id) const;
    TOdetJobState JobStatus(TGPID id) const;
    /// A comma text of virtual and physical name for each file.
    std::vector<std::string> GetJobFiles(TGPID id) const;
    /// Removes from `files` what belongs to another job of the partner, and gives how many those were.
    std::size_t CompareFileList(TFileList& files, std::string_view keyCode) const;
    /// The handler hears of every change; with `sendList`, first of each job as inserted.
    Subscription AddActionHandler(bool sendList, ActionHandler handler);

private:
    using Lock = std::lock_guard<std::mutex>;
    using Message = std::function<void()>;
    using Origin = JobInsertion::Origin;
    static constexpr Milliseconds kLongestWait{950};

    void Run(const std::stop_token& stop);
    Milliseconds WaitForNextJob() const;
    /// Runs `message` under the lock, and then tells the observers what it has changed.
    void Handle(const Message& message);
    /// Queues `action` for the job, which may have left the list by then.
    void PostFor(TGPID id, std::function<void(TOdetJob&)> action);
    /// `newcomer` is a job on its way into the list.
    void SaveJobList(const TOdetJob* newcomer = nullptr);
    JobPtr Find(TGPID id) const;
    /// Says, once a step has failed, whether the job stays in the list.
    std::function<std::string()> JobOutcome(TGPID id) const;
    /// Logs what an observer threw as a failed step of the job. Without the lock.
    void ObserverFailed(const std::exception& error, TGPID id) const;
    void DoChanged(TJobListAction action, const TOdetJob& job);
    /// For other threads: the announcement follows on the list's own.
    void SetJobState(TOdetJob& job, TOdetJobState state);
    /// The deletion step: the job leaves its slot and the list, and its unsent files go, unless its graph still runs.
    void DoDeleteJob(TOdetJob& job);
    void DoInsertJob(const JobPtr& job, Origin origin);
    void DoCreateEERPJob(const std::string& keyCode);
    void DoCheckNextJob();

    /// The list's lock, around everything below but the queue and the thread. The private members above (but `Run`,
    /// `WaitForNextJob` and `Handle`, which take it), the parts below (the file, the booking of results, the
    /// preparations, the insertion, the editing and the schedule with its slots) and every message of the queue run
    /// with it held; a public member takes it only where it reads
    /// or changes the jobs itself, and none is called while it is held. Nothing waits for the list's thread while
    /// holding it.
    ///
    /// Lock order, outermost first:
    ///  1. the channel lock (`channels/channel_lock.h`), while the channel manager takes a job;
    ///  2. this lock;
    ///  3. what a job's bookkeeping asks while it is held: the partner registry and its tables, the settings, the
    ///     files' flags (`ExtFileInfo`), the certificate database, the filter engine that starts a preparation's
    ///     graph, the packer of standing jobs, the operation log;
    ///  4. leaves: the observers' list (`JobListObservers`), the message queue, the engine events' queue.
    /// None of those calls the job list while it holds its own lock: observers and the hooks `OnShutdownLine` and
    /// `OnJobWaiting` are called after this lock is let go.
    mutable std::mutex sync_;
    std::vector<JobPtr> jobs_;
    JobListStore store_;
    JobBooking booking_;
    JobPreparations preparations_;
    JobInsertion insertion_;
    JobEditing editing_;
    JobSchedule schedule_;
    bool loaded_ = false;
    bool unsaved_ = false;
    bool newlyWaiting_ = false;
    bool removed_ = false;
    JobListObservers observers_;
    HookList<std::function<void(TGPID)>> onShutdownLine_;
    HookList<std::function<void()>> onJobWaiting_;
    TBasicSyncQueue<Message> queue_;
    std::jthread thread_;
};

TJobList& JobList();

} // namespace qx5
