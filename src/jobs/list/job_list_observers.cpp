#include "jobs/list/job_list_observers.h"

namespace qx5 {

void JobListObservers::Add(std::shared_ptr<CallGate> gate, Handler handler, const std::vector<JobPtr>& jobs) {
    const Listener listener{std::move(gate), std::make_shared<const Handler>(std::move(handler))};
    const std::lock_guard lock(mutex_);
    listeners_.push_back(listener);
    for (std::size_t i = 0; i < jobs.size(); ++i)
        notes_.push_back({listener, TJobListAction::jlaJobInserted, jobs[i]->Snapshot(), i + 1 < jobs.size()});
}

void JobListObservers::Changed(TJobListAction action, const TOdetJob& job) {
    const std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [](const Listener& listener) { return listener.gate->IsClosed(); });
    if (listeners_.empty())
        return;
    const JobPtr snapshot = job.Snapshot();
    for (const Listener& listener : listeners_)
        notes_.push_back({listener, action, snapshot, false});
}

void JobListObservers::Deliver(const FaultHandler& fault) {
    std::vector<Note> notes;
    {
        const std::lock_guard lock(mutex_);
        notes.swap(notes_);
    }
    for (const Note& note : notes) {
        try {
            note.listener.gate->Pass([&] { (*note.listener.handler)(note.action, *note.job, note.more); });
        } catch (const std::exception& error) {
            fault(error, note.job->jobID);
        }
    }
}

} // namespace qx5
