/*
 * Runs the program's connections from one manager thread, which serves queued releases, waiting
 * jobs and a regular turn of timer steps. A due job gets a line in a free slot, while an accepted
 * caller waits beside the table until it claims one. A release goes through the line's handler;
 * once the line has left the table its job is booked, and the next sweep frees it. The channel
 * lock guards table, handlers and options, and is let go before anything waits for the thread of a
 * line or handler. Listeners start only when options and registration have both arrived.
 */
#include "channels/channel_manager.h"

#include "channels/channel_settings.h"
#include "channels/handler_registry.h"
#include "channels/status_monitor.h"
#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "common/trace/debug_manager.h"
#include "foundation/text.h"
#include "jobs/list/job_list.h"
#include "platform/services.h"
#include "platform/system/service_controller.h"
#include "platform/system_info.h"

#include <algorithm>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using Lock = std::lock_guard<ChannelLock>;

/// The longest wait of the thread; it wakes earlier whenever there is work.
constexpr Milliseconds kIdleTurn = 500ms;
/// Main-timer ticks between two checks that the thread answers.
constexpr int kAliveTicks = 120;
constexpr int kMaxChannelCount = 1024;

// Handlers are made and slots laid out in this order. `Rebuild` does not carry over lines of a
// type missing from it, so a new transport has to be added here.
constexpr std::array kTypeOrder = {TL3Type::l3tISDN, TL3Type::l3tTCPIP, TL3Type::l3tTLS,
                                   TL3Type::l3tSFTP, TL3Type::l3tAS2,   TL3Type::l3tFTP};

/// The built-in options until the configured ones arrive.
TOdetCaps BuiltInCaps() {
    return {.bufSize = 2000,
            .window = 15,
            .compression = true,
            .mode = 'B',
            .restart = true,
            .debug = true,
            .timeOut = 120};
}

// Runs one step and turns a `std::exception` into a log entry, so that one failing line or handler
// does not cost the others their turn. Nothing is rolled back: the step stays as it was when it
// threw.
template <typename Action>
void Guarded(std::string_view where, Action&& action) {
    try {
        action();
    } catch (const std::exception& error) {
        LogFault(error, Format("[%s] %s: %s %s", GradeTag(error), where, error.what(),
                               Tr("The channel manager goes on with its next task.")));
    }
}

} // namespace

// Clamped at each read: a configured -5 gives 0, and 5000 gives 1024.
int ConfiguredChannelCount(TL3Type type) {
    return std::clamp(Settings().Get(ChannelCountSetting(type)), 0, kMaxChannelCount);
}

TChannelHandler::TChannelHandler(const L3HandlerRegistry& registry, std::chrono::milliseconds stopWait)
    : registry_(registry), odetCaps_(BuiltInCaps()), stopWait_(stopWait) {}

TChannelHandler::~TChannelHandler() {
    // Returns at once when the manager is already abandoned; the wait below is then what keeps the
    // members alive until the thread has finished.
    RemoveAllChannels();
    if (abandoned_)
        threadDone_.wait(); // a thread left behind still uses this object
}

void TChannelHandler::Start() {
    // The handlers must be in place before the thread starts, because its first pass may already
    // look for jobs.
    RecreateChannels();
    if (auto* jobs = FindService<TJobList>()) {
        onShutdownLine_ = jobs->OnShutdownLine([this](TGPID id) { ShutdownChannel(id); });
        // The callback only sets a flag and wakes the thread, so a burst of notices costs a single
        // search. Both subscriptions capture this object; `RemoveAllChannels` cancels them once
        // the thread has ended.
        onJobWaiting_ = jobs->OnJobWaiting([this] {
            jobWaiting_ = true;
            queue_.Wake();
        });
    }
    StartThread(false);
}

// The end of the thread is told in two ways: `TimerProc` polls `threadEnded_` without blocking,
// while a stop waits on `threadDone_` with a time limit. Both are reset before the new thread
// starts.
void TChannelHandler::StartThread(bool recover) {
    threadEnded_ = false;
    std::promise<void> done;
    threadDone_ = done.get_future();
    thread_ = std::jthread([this, recover, done = std::move(done)](const std::stop_token& stop) mutable {
        SetThreadName("QX5 - ManagerThread");
        if (recover)
            Guarded("Recovery", [&] { Recover(); });
        Run(stop);
        // Must come before the promise is fulfilled: after `set_value` the destructor may go on
        // and end this object, so no member may be touched from there on.
        threadEnded_ = true;
        done.set_value();
    });
}

void TChannelHandler::RecreateChannels() {
    // A handler ends its listener's thread as it goes, which must not wait for this lock.
    std::vector<std::unique_ptr<L3AbstractHandler>> old;
    // Declared after `old`, so at the end of the function the lock is released first and the old
    // handlers are destroyed after it.
    const Lock lock(ChannelProtect());
    old.swap(handlers_);
    for (const TL3Type type : kTypeOrder) {
        try {
            // Null means that there is no handler for this transport; it is passed over.
            if (auto handler = registry_.Make(type, *this))
                handlers_.push_back(std::move(handler));
        } catch (const ETCPIPInitError& error) {
            // Handlers made so far stay: if TLS throws, those for ISDN and TCPIP remain in the
            // list while the program is told to shut down.
            SysWatch().Error(error.what());
            OdetteInterface().ShutdownProgram(TShutdownReasons::TCPIPInitError);
            return;
        }
    }
}

void TChannelHandler::SetOdetteOptions(const TOdetCaps& caps) {
    const Lock lock(ChannelProtect());
    // Only noted here, for `StartListener` to read. The options must be in before
    // `RegistrationLoaded` if that call is to start listeners.
    startup_.insert(StartupStatus::optionsLoaded);
    odetCaps_ = caps;
    if (auto* traces = FindService<TDebugManager>())
        traces->OptionsChange(caps);
    for (const auto& handler : handlers_)
        Guarded("SetOptions", [&] { handler->SetOptions(odetCaps_); });
}

bool TChannelHandler::ListenerWanted(TL3Type type) const {
    switch (type) {
    case TL3Type::l3tISDN:
    case TL3Type::l3tTCPIP:
    case TL3Type::l3tTLS: return true;
    case TL3Type::l3tSFTP: return Settings().Get(kSFTPServerEnabled);
    case TL3Type::l3tAS2: return Settings().Get(kAS2ServerEnabled);
    // FTP has no listener; its handler, if there is one, still takes jobs in `TestNewJobs`.
    case TL3Type::l3tFTP: return false;
    }
    return false;
}

void TChannelHandler::RegistrationLoaded() {
    const Lock lock(ChannelProtect());
    startup_.insert(StartupStatus::regLoaded);
    if (isDeallocating_)
        return;
    // Has to precede `StartListener`, which passes over every handler marked as disabled.
    SetListenStates();
    auto* monitor = FindService<TQX5Status>();
    channels_.Rebuild(kTypeOrder, [&](TL3Type type) {
        const int count = IsdnChannelRules::ChannelCount(type, FindHandler(type));
        if (monitor)
            monitor->SetChannelCount(type, count); // the status bar's full scale
        return count;
    });
    StartListener();
}

void TChannelHandler::SetListenStates() {
    for (const auto& handler : handlers_)
        handler->SetListenStateProperty(ListenerWanted(handler->GetL3Type()) ? TListenState::lsStopped
                                                                             : TListenState::lsDisabled);
}

void TChannelHandler::SecurityFullyInitialized() {
    const Lock lock(ChannelProtect());
    // Noted first, so security may be ready before the registration: `StartListener` then returns
    // without effect, and `RegistrationLoaded` later starts the secured listeners with the others.
    startup_.insert(StartupStatus::securityReady);
    if (!isDeallocating_)
        StartListener();
}

// May reach the same handler twice: one that needs no security is started from
// `RegistrationLoaded` and again from `SecurityFullyInitialized`, so `StartListening` has to bear
// a repeated call.
void TChannelHandler::StartListener() {
    if (!startup_.contains(StartupStatus::optionsLoaded) || !startup_.contains(StartupStatus::regLoaded))
        return;
    for (const auto& handler : handlers_) {
        if (handler->ListenState() == TListenState::lsDisabled)
            continue;
        if (!handler->GetSecurityNeeded() || startup_.contains(StartupStatus::securityReady)) {
            // Handed over again because handlers made anew by `RecreateChannels` have not seen the
            // current options. The two steps are guarded apart, so listening is tried even if
            // setting the options throws.
            Guarded("SetOptions", [&] { handler->SetOptions(odetCaps_); });
            Guarded("StartListening", [&] { handler->StartListening(); });
        }
    }
}

TL3TypeSet TChannelHandler::AwaitedListeners() const {
    const Lock lock(ChannelProtect());
    TL3TypeSet awaited;
    for (const auto& handler : handlers_) {
        // Goes by what is wanted, not by what runs: a listener that still waits for security is
        // included.
        if (ListenerWanted(handler->GetL3Type()))
            awaited.insert(handler->GetL3Type());
    }
    return awaited;
}

// The thread

void TChannelHandler::Run(const std::stop_token& stop) {
    // Due at once, so the first pass that finds neither message nor job makes an idle turn.
    SteadyTime nextTurn = SteadyNow();
    while (!stop.stop_requested()) {
        // With the turn due in 180 ms, the thread waits at most that long. With the turn overdue
        // by 30 ms this is -30, raised to 0 below so that the queue is only looked at.
        const auto wait = std::chrono::duration_cast<Milliseconds>(nextTurn - SteadyNow());
        // One branch per pass: a message goes before waiting jobs, and both go before the idle
        // turn.
        if (const auto message = queue_.WaitMessage(std::max(wait, Milliseconds(0)), stop)) {
            Guarded("Manager", [&] { Handle(*message); });
        } else if (jobWaiting_.exchange(false)) {
            // The flag is already cleared when the search begins, so a notice that arrives during
            // it sets the flag again and leads to another pass instead of being lost.
            Guarded("Manager", [&] {
                const Lock lock(ChannelProtect());
                TestNewJobs();
            });
        } else if (SteadyNow() >= nextTurn) {
            Guarded("Manager", [&] { IdleTurn(); });
            // Counted from the end of the turn, so a slow turn is followed by a full pause and not
            // by a string of overdue ones.
            nextTurn = SteadyNow() + kIdleTurn;
        }
        // Runs after each branch, when no lock is held: `Sweep` takes the channel lock itself
        // through `Handler`.
        Sweep();
    }
}

/// The hung thread has ended, with whatever it held: its connections and handlers may be in any state, so every
/// connection is released (its job booked as failed) and the handlers are made anew. Listeners start as at the start
/// of the program, those that need security only once it is ready.
void TChannelHandler::Recover() {
    ReleaseAll(TTimeoutError::SystemReset);
    OdetteInterface().ScreenWriteLn(kNoConnection, "Server reset");
    // The table needs no `Rebuild` here: `TakeAll` has emptied the slots but left them in place,
    // so the channel counts still hold.
    RecreateChannels();
    {
        const Lock lock(ChannelProtect());
        SetListenStates();
        StartListener();
    }
    OdetteInterface().ScreenWriteLn(kNoConnection, "Server reset finished");
    SysWatch().Hint(Tr("The channel manager has been started anew and takes jobs again."));
    jobWaiting_ = true;
}

// A release can block while the handler waits for a line's thread. The number of a `TestAlive`
// behind it is then not echoed, which is how `TimerProc` notices the hang.
void TChannelHandler::Handle(const Message& message) {
    if (const auto* release = std::get_if<Release>(&message))
        ReleaseLine(release->line, release->reason);
    else
        counter_ = std::get<TestAlive>(message).counter;
}

void TChannelHandler::IdleTurn() {
    const Lock lock(ChannelProtect());
    // The lock is held for the whole turn, so a step must not wait for a thread that needs it.
    // Steps can ask for a release through `StartDeallocateLine` or `LineTimeout`, which only queue
    // it.
    CallLineTimerProcs();
    TestNewJobs();
    for (const auto& handler : handlers_)
        Guarded("TimerProc", [&] { handler->TimerProc(); });
}

void TChannelHandler::CallLineTimerProcs() {
    // A step may release its own line, which then stays alive until the sweep.
    for (L3AbstractLine* line : channels_.Lines())
        Guarded("TimerProc", [&] { line->TimerProc(); });
}

void TChannelHandler::TestNewJobs() {
    if (isDeallocating_ || !FindService<TJobList>())
        return;
    // At most one job per transport and pass; a started job sets `jobWaiting_` again. Three due
    // TCPIP jobs with three free slots thus take three passes, and queued releases get their turn
    // in between.
    for (const auto& handler : handlers_)
        Guarded("StartJob", [&] { StartJob(*handler); });
}

void TChannelHandler::StartJob(L3AbstractHandler& handler) {
    const TL3Type type = handler.GetL3Type();
    // The lock stays held from this check until `Seat`, which would throw if the slot were gone by
    // then.
    if (channels_.FreeSlots(type) == 0)
        return;
    const bool vipOnly = type == TL3Type::l3tISDN && isdnRules_.VIPJobsOnly(IsdnUse());
    const JobPtr job = JobList().CheckNextJob(vipOnly, type);
    if (!job)
        return;
    const TPartnerDB* partner = job->GetPartnerDBRecord();
    // No new search is asked for after a failure, so the next job of this transport waits for a
    // notice or the idle turn.
    if (!partner) {
        SysWatch().ErrorFmt(Tr("The partner \"%s\" of job %s no longer exists."), job->keyCode,
                            GPIDToString(job->jobID));
        JobList().Failure(false, job->jobID);
        return;
    }
    NetWorkParams params = partner->GetNetworkParams();
    // An MDN goes to the address that the job names, not to the partner's own. Only this local
    // copy of the parameters changes.
    if (job->jobType == TOdetJobType::AS2MDNJob)
        params.ipAddress = job->as2MdnUrl;
    std::unique_ptr<L3AbstractLine> line = handler.CreateActiveLine(params, job->jobID);
    if (!line) {
        JobList().Failure(false, job->jobID);
        return;
    }
    // The line is seated before its connection is set up, so a release asked for early finds it in
    // the table.
    handler.InitializeActiveConnection(channels_.Seat(type, std::move(line)), odetCaps_, job, *this);
    // More jobs may wait for this transport.
    jobWaiting_ = true;
}

// Releases

void TChannelHandler::ReleaseLine(L3AbstractLine* line, TTimeoutError reason) {
    L3AbstractHandler* handler = nullptr;
    {
        // The lock also orders the start of an accepted line, which its listener made under it, before this release.
        const Lock lock(ChannelProtect());
        // Compares addresses only. The message may be the second one for the same line, say a
        // timeout after a normal end, and the line may be freed by now; it must not be
        // dereferenced before this check.
        if (!channels_.Holds(line))
            return;
        handler = FindHandler(line->GetL3Type());
    }
    // Outside the lock: the handler waits for the line's thread.
    if (handler)
        handler->ReleaseChannel(*line, reason);
    else
        RemoveChannel(*line, false);
}

void TChannelHandler::RemoveChannel(L3AbstractLine& line, bool immediatelyRetry) {
    std::unique_ptr<L3AbstractLine> taken;
    {
        const Lock lock(ChannelProtect());
        taken = channels_.TakeOut(line);
    }
    // Of several calls for one line only the first gets it, so its job is booked once and it is
    // queued for freeing once.
    if (!taken)
        return;
    // The reference is still good, as `taken` now owns the line.
    BookResult(line, immediatelyRetry);
    {
        // Once this block is left, the manager thread may sweep and free the line, so `line` must
        // not be used below it.
        const std::lock_guard lock(sweepMutex_);
        removed_.emplace_back(line.GetL3Type(), std::move(taken));
    }
    // A channel is free again.
    jobWaiting_ = true;
    queue_.Wake();
}

void TChannelHandler::BookResult(const L3AbstractLine& line, bool immediatelyRetry) {
    auto* jobs = FindService<TJobList>();
    const TGPID id = line.GetJobID();
    if (!jobs || !jobs->JobExists(id))
        return;
    // During a stop even a successful connection falls through and is booked as a failure.
    if (line.ConnSuccess() && !isDeallocating_)
        return jobs->Success(id);
    // Reaching the limit only adds a report; the failure is booked below in either case.
    if (const auto limit = jobs->JobDialLimitExceeded(id)) {
        OdetteInterface().InternalError(line.ConnId(),
                                        report::DialLimit{.attempts = *limit, .files = jobs->GetJobFiles(id)},
                                        ErrorClass::Error, InternalErrors::DialLimitReached, 2);
    }
    jobs->Failure(immediatelyRetry, id);
}

void TChannelHandler::Sweep() {
    std::vector<std::pair<TL3Type, std::unique_ptr<L3AbstractLine>>> lines;
    {
        // Only the swap is done under the mutex, so `RemoveChannel` can add further lines while
        // these are being finalised.
        const std::lock_guard lock(sweepMutex_);
        lines.swap(removed_);
    }
    for (auto& [type, line] : lines) {
        L3AbstractHandler* handler = Handler(type);
        if (line->ThreadRunning()) {
            // Freeing it would pull the line from under its thread; its objects stay, and so does its session.
            SysWatch().ErrorFmt(Tr("The thread of connection %d hangs and is left alone."), line->ConnId());
            [[maybe_unused]] L3AbstractLine* abandoned = line.release();
            continue;
        }
        // Without a handler for its type, the line is freed without being finalised.
        if (handler)
            Guarded("FinalizeConnection", [&] { handler->FinalizeConnection(*line); });
        line.reset();
    }
}

void TChannelHandler::StartDeallocateLine(L3AbstractLine& line) {
    // Queued and not done here, because a release waits for the line's thread. That thread may be
    // the caller, and it cannot wait for its own end.
    queue_.PutMessage(Release{&line, TTimeoutError::NoTimeout});
}

/// A session's watchdog calls this on the manager thread, within a step of lines; the release follows right after.
void TChannelHandler::LineTimeout(L3AbstractLine& line, TTimeoutError reason) {
    queue_.PutMessage(Release{&line, reason});
}

// TMainControl

int TChannelHandler::GetFreeChannelLocked(TL3Type type) {
    return channels_.FreeSlots(type);
}

IsdnChannelUse TChannelHandler::IsdnUse() const {
    return {.slots = channels_.Slots(TL3Type::l3tISDN), .free = channels_.FreeSlots(TL3Type::l3tISDN)};
}

bool TChannelHandler::ISDNCheckVIPCaller(TL3Type type, const std::string& caller, const std::string& called,
                                         ChannelLockHeld /*held*/) {
    // Other transports, and ISDN without a handler, are admitted without asking the rules.
    return type != TL3Type::l3tISDN || !FindHandler(TL3Type::l3tISDN) ||
           isdnRules_.AdmitCaller(IsdnUse(), caller, called);
}

bool TChannelHandler::AddPassiveChannel(L3AbstractHandler& handler, std::unique_ptr<L3AbstractLine> line,
                                        ChannelLockHeld /*held*/) {
    // A caller waits beside the table until it has logged in: one who never does must not keep a partner out.
    L3AbstractLine& added = channels_.AddBeside(std::move(line));
    // A hint, not a reservation: with one slot left, two callers may both get true, and
    // `ClaimChannel` then seats only the first. The line is added and initialised even when the
    // answer is false.
    const bool free = !isDeallocating_ && channels_.FreeSlots(added.GetL3Type()) > 0;
    handler.InitializePassiveConnection(added, odetCaps_, *this);
    return free;
}

bool TChannelHandler::ClaimChannel(L3AbstractLine& line) {
    const Lock lock(ChannelProtect());
    // A line that already holds a slot, such as one started for a job, gets true again, even
    // during a stop.
    if (channels_.Seated(line) || (!isDeallocating_ && channels_.Claim(line)))
        return true;
    // The refused line stays beside the table, which goes on owning it until its release.
    line.SetReject(true);
    return false;
}

// Any thread

void TChannelHandler::ShutdownChannel(TGPID jobId) {
    const Lock lock(ChannelProtect());
    // `RemoveChannel` needs the same lock to take the line out, so the line cannot be freed during
    // this call.
    if (L3AbstractLine* line = channels_.LineOfJob(jobId))
        line->AbortConnection();
}

int TChannelHandler::ChannelCount(TL3Type type) {
    const Lock lock(ChannelProtect());
    return channels_.Slots(type);
}

int TChannelHandler::GetFreeChannel(TL3Type type) {
    const Lock lock(ChannelProtect());
    return channels_.FreeSlots(type);
}

int TChannelHandler::LineCount() {
    const Lock lock(ChannelProtect());
    return channels_.LineCount();
}

bool TChannelHandler::AllIdle() {
    // Callers beside the table count as lines; lines taken out but not yet swept do not.
    return LineCount() == 0;
}

L3AbstractHandler* TChannelHandler::Handler(TL3Type type) {
    const Lock lock(ChannelProtect());
    return FindHandler(type);
}

L3AbstractHandler* TChannelHandler::FindHandler(TL3Type type) const {
    const auto found = std::ranges::find_if(handlers_, [type](const auto& item) { return item->GetL3Type() == type; });
    return found == handlers_.end() ? nullptr : found->get();
}

// Watchdog and stop

void TChannelHandler::TimerProc() {
    // True before `Start`, after a finished stop and once the thread has been abandoned.
    if (!thread_.joinable())
        return;
    if (hung_) {
        // Joining earlier would block the main timer for as long as the thread hangs.
        if (!threadEnded_)
            return;
        // It has come back and ended: its successor starts with a clean table.
        thread_.join();
        aliveTimer_ = 0;
        threadCount_ = 0;
        counter_ = 0;
        hung_ = false;
        StartThread(true);
        return;
    }
    if (++aliveTimer_ < kAliveTicks)
        return;
    aliveTimer_ = 0;
    // At the first check both are 0, so number 1 is sent. If it has been echoed 120 ticks later, 2
    // follows; if `counter_` is still 0 by then, the thread counts as hung.
    if (counter_ == threadCount_) {
        queue_.PutMessage(TestAlive{++threadCount_});
        return;
    }
    hung_ = true;
    // It ends at its next turn, should it ever get there.
    thread_.request_stop();
    queue_.Wake();
    // Only a service manager that watches the heartbeat restarts the program; without one the operator must, unless
    // the thread comes back.
    SysWatch().Error(ServiceWatchdogInterval()
                         ? Tr("The channel manager does not answer. No further jobs are started; the service will "
                              "be restarted.")
                         : Tr("The channel manager does not answer. No further jobs are started until it has ended "
                              "and been started anew; if it does not end, !QX5 must be restarted."));
}

void TChannelHandler::RemoveAllChannels() {
    if (abandoned_)
        return;
    if (thread_.joinable()) {
        thread_.request_stop();
        queue_.Wake();
        // A join has no time limit and could block the stop for good, so it follows only when the
        // future reports the end.
        if (threadDone_.wait_for(stopWait_) == std::future_status::timeout) {
            AbandonThread();
            return;
        }
        thread_.join();
    }
    onJobWaiting_.Cancel();
    onShutdownLine_.Cancel();
    {
        const Lock lock(ChannelProtect());
        // From here on no caller finds a channel free, no job is started and late startup calls
        // start no listener. Set under the lock, so that no step holding it sees the value change
        // halfway.
        isDeallocating_ = true;
    }
    ReleaseAll(TTimeoutError::userBreak);
}

void TChannelHandler::AbandonThread() {
    abandoned_ = true;
    // Once detached, the thread is no longer joinable, so `TimerProc` stops checking it; the
    // destructor waits on `threadDone_` instead.
    thread_.detach();
    // The limit is rounded up to whole seconds: 1500 ms is reported as 2.
    const std::string text =
        Format(Tr("The channel manager has not ended within %d seconds. Its connections are left as they are; !QX5 "
                  "must be restarted."),
               std::chrono::ceil<std::chrono::seconds>(stopWait_).count());
    SysWatch().Error(text);
    if (MyWin().ShowsBoxes())
        MyWin().ShowError(text);
}

void TChannelHandler::ReleaseAll(TTimeoutError reason) {
    std::vector<L3AbstractHandler*> handlers;
    {
        // Pointers are copied out because `ReleaseChannel` has to run without the lock.
        const Lock lock(ChannelProtect());
        for (const auto& handler : handlers_)
            handlers.push_back(handler.get());
    }
    for (L3AbstractHandler* handler : handlers) {
        std::vector<L3AbstractLine*> lines;
        {
            const Lock lock(ChannelProtect());
            // Handlers get their listen states inside the lock, which a listener's steps need.
            handler->SetListenStateProperty(TListenState::lsDisabled);
            // A line added after this snapshot is missed by the loop below; `TakeAll` picks it up.
            lines = channels_.Lines(handler->GetL3Type());
        }
        for (L3AbstractLine* line : lines)
            Guarded("ReleaseChannel", [&] { handler->ReleaseChannel(*line, reason); });
    }
    // Has to come before the handlers are dropped, since `Sweep` needs them to finalise the lines.
    Sweep();
    // Freed outside the lock: lines and handlers end their threads, which may wait for it.
    ChannelTable::Emptied forgotten;
    std::vector<std::unique_ptr<L3AbstractHandler>> ended;
    {
        const Lock lock(ChannelProtect());
        // Takes the callers beside the table as well, but only lines that held a channel are
        // booked.
        forgotten = channels_.TakeAll();
        // Lines whose handler forgot them would keep their jobs forever.
        for (const auto& line : forgotten.seated)
            BookResult(*line, false);
        ended.swap(handlers_);
    }
    // Lines go before the handlers, so that none outlives its handler.
    forgotten = {};
    ended.clear();
    // A second stop finds no handlers and so does not write the message again.
    if (!handlers.empty() && reason == TTimeoutError::userBreak)
        OdetteInterface().ScreenWriteLn(kNoConnection, "Server closed");
}

} // namespace qx5
