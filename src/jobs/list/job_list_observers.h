#pragma once

#include "common/subscription.h"
#include "jobs/list/odet_job.h"

#include <functional>
#include <mutex>

namespace qx5 {

/// Who follows the changes of the job list, and what they have still to hear. The list tells of a change while it
/// holds its lock; the observers hear of it once the list has let the lock go, on the list's thread, in the order
/// of the changes, each with the job as it stood at its change. So an observer may call the list, and no other
/// thread's call waits for an observer.
class JobListObservers {
public:
    /// `more` is set while the first list is being sent.
    using Handler = std::function<void(TJobListAction action, const TOdetJob& job, bool more)>;
    /// Hears of what a handler throws, with the job that it was told of.
    using FaultHandler = std::function<void(const std::exception& error, TGPID id)>;

    /// The handler hears first of each of `jobs`, as inserted. With the list's lock held.
    void Add(std::shared_ptr<CallGate> gate, Handler handler, const std::vector<JobPtr>& jobs);
    /// With the list's lock held.
    void Changed(TJobListAction action, const TOdetJob& job);
    /// Tells what has changed since the last time. Without the list's lock, on its thread. A handler that throws
    /// keeps neither the others nor the next changes from being told.
    void Deliver(const FaultHandler& fault);

private:
    struct Listener {
        std::shared_ptr<CallGate> gate;
        std::shared_ptr<const Handler> handler;
    };
    struct Note {
        Listener listener;
        TJobListAction action;
        JobPtr job; ///< a snapshot
        bool more;
    };

    /// Taken after the list's lock, and leaves nothing else to be called while it is held.
    std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::vector<Note> notes_;
};

} // namespace qx5
