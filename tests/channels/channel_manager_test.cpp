/*
 * Runs a TChannelHandler against a fake transport whose handlers and lines note each step in a
 * shared Journal. The fixtures register a factory for the handler, start the manager, set its
 * options and announce the registration, in that order. Lines then come in through Accept, or
 * through CreateActiveLine once the job list has picked a job. The manager works on a thread of
 * its own, so tests wait for a count or a journal entry before they compare. Step and
 * ProcessEvents drive the test's side, where jobs are picked and reports arrive.
 */
#include "channels/channel_manager.h"
#include "channels/channel_settings.h"
#include "channels/handler_registry.h"
#include "channels/status_monitor.h"
#include "common/events/odette_interface.h"
#include "jobs/support/jobs_fixture.h"
#include "support/wait.h"

#include <atomic>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

/// What the manager did to the lines and handlers of a fake transport, in order.
struct Journal {
    // Guards the entries, which the manager's thread writes while the test reads.
    std::mutex mutex;
    std::vector<std::string> entries;
    std::atomic<int> linesAlive = 0; // lines are freed on the manager's thread

    void Note(std::string entry) {
        const std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    // Gives a copy, so a test can search it while the manager's thread goes on noting.
    std::vector<std::string> Entries() {
        const std::lock_guard lock(mutex);
        return entries;
    }
};

class FakeLine final : public L3AbstractLine {
public:
    FakeLine(Journal& journal, std::string name, TGPID job, TL3Type type = TL3Type::l3tTCPIP)
        : journal_(journal), name_(std::move(name)), job_(job), type_(type) {
        ++journal_.linesAlive;
    }
    ~FakeLine() override {
        journal_.Note("free " + name_);
        // The count falls after the note is made, so a test that sees linesAlive reach 0 also
        // finds the "free" entry in the journal.
        --journal_.linesAlive;
    }
    TGPID GetJobID() const override { return job_; }
    TL3Type GetL3Type() const override { return type_; }
    void AbortConnection() override { journal_.Note("abort " + name_); }
    void DisconnectCall() override {}
    const std::string& Name() const { return name_; }

private:
    Journal& journal_;
    std::string name_;
    TGPID job_;
    TL3Type type_;
};

/// A transport that does what the contract of handlers asks, and notes it.
class FakeHandler final : public L3AbstractHandler {
public:
    FakeHandler(Journal& journal, TMainControl& manager, TL3Type type = TL3Type::l3tTCPIP)
        : journal_(journal), manager_(manager), type_(type) {}
    TL3Type GetL3Type() const override { return type_; }
    /// A line when the test lets it make one, which it then ends through `active`.
    std::unique_ptr<L3AbstractLine> CreateActiveLine(const NetWorkParams&, TGPID job) override {
        // Noted before the decision, so "dial" counts the attempts, including those that yield no
        // line.
        journal_.Note("dial");
        if (!makeLines)
            return nullptr;
        auto line = std::make_unique<FakeLine>(journal_, "active", job);
        // Ownership passes to the manager on return. This pointer is good only until the line is
        // freed, which is why the booking test clears it before each case.
        active = line.get();
        return line;
    }
    void FinalizeConnection(L3AbstractLine& line) override { journal_.Note("finalize " + Name(line)); }
    void InitializeActiveConnection(L3AbstractLine&, const TOdetCaps&, std::shared_ptr<TOdetJob> sent,
                                    TMainControl&) override {
        // Keeps a share in the job, through which a test can play the session and mark a file as
        // sent.
        job = std::move(sent);
        journal_.Note("session active");
    }
    void InitializePassiveConnection(L3AbstractLine& line, const TOdetCaps&, TMainControl&) override {
        journal_.Note(Format("session %s%s", Name(line), line.Reject() ? " refuses" : ""));
    }
    void ReleaseChannel(L3AbstractLine& line, TTimeoutError reason) override {
        const char* when = reason == TTimeoutError::userBreak     ? " at stop"
                           : reason == TTimeoutError::SystemReset ? " at reset"
                                                                  : "";
        journal_.Note(Format("release %s%s", Name(line), when));
        // Handing the line back is the handler's part of a release. The manager finalizes and
        // frees the line after this call, so a handler that left it out would keep the line alive.
        manager_.RemoveChannel(line, false);
    }
    void SetOptions(const TOdetCaps&) override {}
    void StartListening() override { journal_.Note("listen"); }
    void StopListening() override {}
    /// Blocks the manager thread's idle turn while `stuck` holds.
    void TimerProc() override {
        // The wait gives up the mutex, so Stick can get in while the thread is held. When nothing
        // is stuck, the condition is true at once and the turn passes through.
        std::unique_lock lock(mutex_);
        inTimer_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !stuck_; });
        inTimer_ = false;
    }
    // With true it returns once the manager's thread is caught inside TimerProc, so the test may
    // rely on that thread standing still. With false it lets the thread go and does not wait for
    // it to leave.
    void Stick(bool stuck) {
        std::unique_lock lock(mutex_);
        stuck_ = stuck;
        changed_.notify_all();
        if (stuck)
            changed_.wait(lock, [this] { return inTimer_; });
    }

    /// A call comes in, as the listener thread hands it over.
    L3AbstractLine& Accept(const std::string& name, TGPID job = 0) {
        auto line = std::make_unique<FakeLine>(journal_, name, job, type_);
        // Taken before the move, since the pointer is empty afterwards. The reference holds until
        // the manager frees the line.
        L3AbstractLine& accepted = *line;
        // The guard is passed along to show that the calling thread holds the channel lock, and so
        // has to live through the call.
        const std::lock_guard lock(ChannelProtect());
        manager_.AddPassiveChannel(*this, std::move(line), lock);
        return accepted;
    }

    // The test's thread sets this and the manager's thread reads it, hence the atomic; `active`
    // goes the other way.
    std::atomic<bool> makeLines = false;
    std::atomic<L3AbstractLine*> active = nullptr;
    std::shared_ptr<TOdetJob> job; ///< set on the manager's thread before `active` can be seen ended

private:
    // The cast is to a reference, so a line of another type throws std::bad_cast and does not go
    // unnoticed.
    static std::string Name(const L3AbstractLine& line) { return dynamic_cast<const FakeLine&>(line).Name(); }

    Journal& journal_;
    TMainControl& manager_;
    TL3Type type_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stuck_ = false;
    bool inTimer_ = false;
};

class ChannelManagerTest : public JobsTest {
protected:
    ChannelManagerTest() {
        Settings().Set(ChannelCountSetting(TL3Type::l3tTCPIP), 1);
        // The factory can run again: after a reset the manager makes its handlers anew, and
        // handler_ then points to the new one.
        registry_.Register(TL3Type::l3tTCPIP, [this](TMainControl& manager) {
            auto handler = std::make_unique<FakeHandler>(journal_, manager);
            handler_ = handler.get();
            return handler;
        });
        TRegisterModule module;
        module.OnInternalError = [this](const InternalErrorInfo& error) { internal_.push_back(error); };
        module.OnWriteLn = [this](const std::string& text) { screen_.push_back(text); };
        registration_ = OdetteInterface().RegisterModule(std::move(module));
        GetServices().Add<ChannelLock>();
        manager_.emplace(registry_);
        manager_->Start();
        manager_->SetOdetteOptions({});
        manager_->RegistrationLoaded();
    }

    FakeHandler& Handler() { return *handler_; }
    /// Lets the list pick the job; the manager hears of it and asks its handler for a line.
    void AwaitDial(std::size_t dials) {
        // The count covers all dials since the start, so a test with several jobs passes a growing
        // number. A failed ASSERT_TRUE leaves this helper only, and the calling test goes on.
        ASSERT_TRUE(WaitUntil([&] {
            Step();
            return std::ranges::count(journal_.Entries(), "dial") == static_cast<std::ptrdiff_t>(dials);
        }));
    }
    /// Books what the manager reported, and waits until the job has left the state of being sent.
    void AwaitBooking(TGPID id) {
        // A job that was sent or has used up its tries is gone from the list, which counts as
        // booked. Existence is asked first, so the status is read only for a job that is there.
        ASSERT_TRUE(WaitUntil([&] {
            Step();
            return !JobList().JobExists(id) || JobList().JobStatus(id) != TOdetJobState::jsExecuting;
        }));
    }
    bool DialLimitReported() {
        // Lets reports that are still queued reach internal_ before it is searched.
        ProcessEvents();
        return std::ranges::any_of(internal_, [](const auto& e) { return e.code == InternalErrors::DialLimitReached; });
    }

    // Declared ahead of the manager and therefore destroyed after it: handlers and lines refer to
    // the journal, and a line notes its own end there.
    Journal journal_;
    L3HandlerRegistry registry_;
    std::atomic<FakeHandler*> handler_ = nullptr;
    std::vector<InternalErrorInfo> internal_;
    std::vector<std::string> screen_;
    ModuleRegistration registration_;
    // Optional, so the body of the constructor can prepare the services first, and a test can end
    // the manager or replace it by one with another time limit.
    std::optional<TChannelHandler> manager_;
};

TEST_F(ChannelManagerTest, ACallerTakesAChannelOnlyOnceLoggedInAndOneBeyondIsKeptUntilItsSessionHasEnded) {
    EXPECT_EQ(manager_->ChannelCount(TL3Type::l3tTCPIP), 1);
    EXPECT_EQ(manager_->AwaitedListeners(), TL3TypeSet{TL3Type::l3tTCPIP});
    L3AbstractLine& first = Handler().Accept("first");
    L3AbstractLine& second = Handler().Accept("second");
    EXPECT_EQ(manager_->GetFreeChannel(TL3Type::l3tTCPIP), 1) << "callers that have not logged in hold none";
    EXPECT_EQ(manager_->LineCount(), 2);
    // The claim takes the channel, not the call: the free count stays at 1 with two lines open and
    // falls to 0 here. The refused line is marked with Reject and kept until its own release.
    EXPECT_TRUE(manager_->ClaimChannel(first));
    EXPECT_TRUE(manager_->ClaimChannel(first)) << "a second claim keeps the channel";
    EXPECT_FALSE(manager_->ClaimChannel(second));
    EXPECT_TRUE(second.Reject());
    EXPECT_EQ(manager_->GetFreeChannel(TL3Type::l3tTCPIP), 0);

    manager_->StartDeallocateLine(second);
    manager_->StartDeallocateLine(second); // a second request for a released line does nothing
    // Only "second" goes, so the count falls from 2 to 1 while "first" still has the channel. The
    // journal must hold a single "release second" in spite of the two requests.
    ASSERT_TRUE(WaitUntil([&] { return journal_.linesAlive == 1; }));
    EXPECT_FALSE(manager_->AllIdle());
    manager_->StartDeallocateLine(first);
    ASSERT_TRUE(WaitUntil([&] { return manager_->AllIdle() && journal_.linesAlive == 0; }));
    EXPECT_EQ(manager_->GetFreeChannel(TL3Type::l3tTCPIP), 1);
    EXPECT_THAT(journal_.Entries(),
                ElementsAre("listen", "session first", "session second", "release second", "finalize second",
                            "free second", "release first", "finalize first", "free first"));
}

TEST_F(ChannelManagerTest, TellsTheStatusMonitorHowManyChannelsEachTransportMayUse) {
    RegisterStatusMonitor(GetServices(), false);
    Settings().Set(ChannelCountSetting(TL3Type::l3tAS2), 3);
    // The fixture announced the registration before the monitor and the new AS2 count existed, so
    // it is announced again for both to be taken up.
    manager_->RegistrationLoaded();
    EXPECT_EQ(QX5Monitor().GetL3HandlerStatus(TL3Type::l3tTCPIP).channelCount, 1);
    EXPECT_EQ(QX5Monitor().GetL3HandlerStatus(TL3Type::l3tAS2).channelCount, 3);
    // ISDN, TLS, SFTP and FTP keep the default.
    EXPECT_EQ(QX5Monitor().GetTotalChannelCount(), 1 + 3 + 4 * kDefaultChannelCount);
}

TEST_F(ChannelManagerTest, AbortsOnlyTheConnectionOfTheDeletedJob) {
    manager_->ClaimChannel(Handler().Accept("plain", 11));
    Handler().Accept("beyond", 22);
    manager_->ShutdownChannel(22);
    // No line has job 33, so this must leave no trace. The line of job 22 never claimed a channel
    // and is aborted all the same: lines are found by their job.
    manager_->ShutdownChannel(33);
    EXPECT_THAT(journal_.Entries(), ElementsAre("listen", "session plain", "session beyond", "abort beyond"));
}

TEST_F(ChannelManagerTest, ReleasesEveryLineAtTheStopAndTakesNoCallAfterwards) {
    Handler().Accept("one");
    Handler().Accept("two");
    manager_->RemoveAllChannels();
    EXPECT_EQ(journal_.linesAlive, 0);
    const auto entries = journal_.Entries();
    // Skips "listen" and the two sessions. Both lines are released before the first is finalized,
    // so the order differs from two single releases.
    EXPECT_THAT(std::vector(entries.begin() + 3, entries.end()),
                ElementsAre("release one at stop", "release two at stop", "finalize one", "free one", "finalize two",
                            "free two"));
    EXPECT_EQ(manager_->Handler(TL3Type::l3tTCPIP), nullptr);
}

TEST_F(ChannelManagerTest, BooksEachJobByHowItsConnectionEnded) {
    enum class End { NoLine, Sent, Broken, Stopped };
    struct Case {
        const char* name;
        End end;
        int triesAllowed; ///< 0: no limit
        bool jobLeft;
        bool dialLimit;
    };
    // With a limit of 1 the first failure uses up the tries and the job goes. DialLimitReached is
    // expected when a connection broke off, but not when no line could be made. The stop has to
    // stand last, because RemoveAllChannels leaves no handler for a further dial.
    const Case cases[] = {
        {"no line can be made", End::NoLine, 0, true, false},
        {"no line, the last try", End::NoLine, 1, false, false},
        {"sent", End::Sent, 0, false, false},
        {"broken off", End::Broken, 0, true, false},
        {"broken off, the last try", End::Broken, 1, false, true},
        {"running at the stop", End::Stopped, 0, true, false},
    };
    const auto partner = AddOFTPPartner("Acme");
    std::size_t dials = 0;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        internal_.clear();
        // What the case needs is set before the job is inserted, since the dial follows as soon as
        // the list picks it.
        Settings().Set(kLimitedTries, each.triesAllowed > 0);
        Settings().Set(kLimitedTriesValue, each.triesAllowed);
        Handler().makeLines = each.end != End::NoLine;
        Handler().active = nullptr;
        const TGPID id = Insert(NewJob(partner, {"a"}));
        AwaitDial(++dials);
        if (L3AbstractLine* line = Handler().active) {
            EXPECT_EQ(manager_->LineCount(), 1);
            if (each.end == End::Sent) {
                // as its session marks what it sent
                Handler().job->GetFileList().GetFirst()->SetTransferState(TFileTransferState::ftsSendSuccess);
                line->SetConnSuccess(true);
            }
            if (each.end == End::Stopped)
                manager_->RemoveAllChannels();
            else
                manager_->StartDeallocateLine(*line);
        }
        AwaitBooking(id);
        EXPECT_EQ(JobList().JobExists(id), each.jobLeft);
        if (each.jobLeft) {
            EXPECT_EQ(JobList().JobStatus(id), TOdetJobState::jsIdle) << "booked as failed, to be tried again";
        }
        EXPECT_EQ(DialLimitReported(), each.dialLimit);
        // A job left over would be dialled again during the next case and spoil its count of
        // dials.
        if (JobList().JobExists(id))
            JobList().DeleteJob(TJobDeleteFiles::dontDelete, id);
        Step();
    }
}

/// Two ISDN channels and a partner who keeps one for itself, calling from "0711 1234".
class IsdnVipTest : public JobsTest {
protected:
    IsdnVipTest() {
        Settings().Set(ChannelCountSetting(TL3Type::l3tISDN), 2);
        vip_ = AddOFTPPartner("Vip", [](TOFTPPartnerEdit& partner) {
            partner.SetL3Type(TL3Type::l3tISDN);
            partner.SetPriority(1);
            // One text holds two numbers, separated by a comma. The caller 004907119999 matches
            // through the second, which it contains.
            partner.ChangeSpecialFuncs().isdnNrInGoing = "0711 1234, 07119999";
        });
        plain_ = AddOFTPPartner("Plain", [](TOFTPPartnerEdit& partner) { partner.SetL3Type(TL3Type::l3tISDN); });
        registry_.Register(TL3Type::l3tISDN, [this](TMainControl& manager) {
            auto handler = std::make_unique<FakeHandler>(journal_, manager, TL3Type::l3tISDN);
            handler_ = handler.get();
            return handler;
        });
        TRegisterModule module;
        module.OnInternalError = [this](const InternalErrorInfo& error) { internal_.push_back(error.code); };
        registration_ = OdetteInterface().RegisterModule(std::move(module));
        GetServices().Add<ChannelLock>();
        manager_.emplace(registry_);
        manager_->Start();
        manager_->SetOdetteOptions({});
        manager_->RegistrationLoaded();
    }

    bool Admitted(const std::string& caller) {
        // As in Accept, the guard shows that the channel lock is held during the check.
        const std::lock_guard lock(ChannelProtect());
        return manager_->ISDNCheckVIPCaller(TL3Type::l3tISDN, caller, "4711", lock);
    }
    std::size_t Blocked() {
        ProcessEvents();
        return std::ranges::count(internal_, InternalErrors::IncomingBlocked);
    }

    /// Lets the list pick its next job, then waits for a whole idle turn of the manager, which offers it the free
    /// channels.
    void AwaitManagerTurn() {
        Step();
        // The first round may catch a turn that was already under way when Step picked the job, so
        // a second one follows.
        for (int turn = 0; turn < 2; ++turn) {
            handler_->Stick(true);
            handler_->Stick(false);
        }
    }

    TestPartner vip_, plain_;
    Journal journal_;
    L3HandlerRegistry registry_;
    FakeHandler* handler_ = nullptr;
    std::vector<InternalErrors> internal_;
    ModuleRegistration registration_;
    std::optional<TChannelHandler> manager_;
};

TEST_F(IsdnVipTest, WhileAnIsdnChannelIsTakenOnlyCallersOfVipPartnersAreLetIn) {
    EXPECT_TRUE(Admitted("0999")) << "with every channel free, anybody";
    // The claim brings the free channels from 2 to 1, and from then on the last one is kept for
    // the partner with priority.
    manager_->ClaimChannel(handler_->Accept("first"));
    ASSERT_EQ(manager_->GetFreeChannel(TL3Type::l3tISDN), 1);
    EXPECT_TRUE(Admitted("0711 1234")) << "a number of the partner";
    EXPECT_TRUE(Admitted("1234")) << "one that a number of the partner contains";
    EXPECT_TRUE(Admitted("004907119999")) << "one that contains a number of the partner";
    EXPECT_EQ(Blocked(), 0u);
    EXPECT_FALSE(Admitted("0999"));
    EXPECT_EQ(Blocked(), 1u) << "the refused caller is logged as a connection of its own";
}

TEST_F(IsdnVipTest, WhileAnIsdnChannelIsTakenOnlyJobsOfVipPartnersAreDialled) {
    handler_->makeLines = true;
    manager_->ClaimChannel(handler_->Accept("first"));
    // This job comes first, so by order of arrival it would get the channel. It must wait even so,
    // and the later job of the VIP is dialled.
    const TGPID plain = Insert(NewJob(plain_, {"a"}));
    // Gives the manager the chance to dial; without it, a count of 0 could just mean that the test
    // looked too early.
    AwaitManagerTurn();
    EXPECT_EQ(std::ranges::count(journal_.Entries(), "dial"), 0) << "the job of a partner who is no VIP waits";
    EXPECT_EQ(JobList().JobStatus(plain), TOdetJobState::jsWaiting);

    const TGPID vip = Insert(NewJob(vip_, {"b"}));
    ASSERT_TRUE(WaitUntil([&] {
        Step();
        return handler_->active.load() != nullptr;
    }));
    EXPECT_EQ(handler_->active.load()->GetJobID(), vip) << "the VIP's job takes the channel left";
    EXPECT_EQ(JobList().JobStatus(plain), TOdetJobState::jsWaiting);
}

TEST_F(IsdnVipTest, WithOneIsdnChannelTheRulesNeverApply) {
    Settings().Set(ChannelCountSetting(TL3Type::l3tISDN), 1);
    // Announced again so that the manager takes up the lowered count. The claim below leaves no
    // channel free, yet the caller passes this check.
    manager_->RegistrationLoaded();
    manager_->ClaimChannel(handler_->Accept("first"));
    EXPECT_TRUE(Admitted("0999"));
}

TEST_F(ChannelManagerTest, RestartsAThreadThatStopsAnsweringOnceItHasEnded) {
    const auto partner = AddOFTPPartner("Acme");
    // Stays bound to the first handler, the one that is stuck, while Handler() names the successor
    // after the restart.
    FakeHandler& stuck = Handler();
    stuck.Accept("held");
    stuck.Stick(true);
    // The first check asks the thread for an echo; the second finds none.
    for (int tick = 0; tick < 2 * 120; ++tick)
        manager_->TimerProc();
    ASSERT_TRUE(manager_->Hung());
    // While it hangs, a due job gets no line, and the fault is told once.
    const TGPID id = Insert(NewJob(partner, {"a"}));
    // These calls run two more checks on a thread already known to hang. The error must still be
    // logged once, not once per check.
    for (int tick = 0; tick < 2 * 120; ++tick)
        manager_->TimerProc();
    EXPECT_TRUE(manager_->Hung());
    EXPECT_EQ(JobList().JobStatus(id), TOdetJobState::jsWaiting);
    EXPECT_THAT(journal_.Entries(), Not(Contains("dial")));
    EXPECT_EQ(std::ranges::count_if(Log().Errors(),
                                    [](const auto& text) { return text.find("does not answer") != std::string::npos; }),
              1);
    // No service manager watches this program: the operator learns that it may take a restart.
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("!QX5 must be restarted")));

    // It comes back and ends; its successor releases what it held, makes the handlers anew and starts the job.
    stuck.Stick(false);
    // TimerProc has to be called on and on, as the manager watches its thread there and starts the
    // successor once the old one has ended. Step lets the list offer the waiting job.
    ASSERT_TRUE(RunUntil([&] {
        manager_->TimerProc();
        Step();
        return std::ranges::count(journal_.Entries(), "dial") == 1;
    }));
    EXPECT_FALSE(manager_->Hung());
    EXPECT_EQ(std::ranges::count(journal_.Entries(), "listen"), 2) << "a new handler listens";
    // Compared without regard to order: the entries must all be there, but the test does not fix
    // how the release and the new start interleave.
    EXPECT_THAT(journal_.Entries(),
                testing::IsSupersetOf({"release held at reset", "finalize held", "free held", "listen", "dial"}));
    ASSERT_TRUE(RunUntil([&] { return std::ranges::count(screen_, "Server reset finished") == 1; }));
    EXPECT_THAT(screen_, testing::IsSupersetOf({"Server reset", "Server reset finished"}));
    EXPECT_THAT(Log().Texts(), Contains(HasSubstr("started anew and takes jobs again")));
}

TEST_F(ChannelManagerTest, AStopWhileTheThreadHangsEndsWithinItsBoundAndAsksForARestart) {
    // Replaces the fixture's manager by one with a bound of 50 ms, so the test need not sit out a
    // longer wait. The start calls of the constructor are repeated, after which Handler() names
    // the new handler.
    manager_.reset();
    manager_.emplace(registry_, std::chrono::milliseconds(50));
    manager_->Start();
    manager_->SetOdetteOptions({});
    manager_->RegistrationLoaded();
    FakeHandler& stuck = Handler();
    stuck.Accept("held");
    stuck.Stick(true);

    // Returns although the thread still stands in TimerProc. The manager gives up waiting, reports
    // itself as abandoned, and tells the operator in the log and in a dialog.
    manager_->RemoveAllChannels();
    EXPECT_TRUE(manager_->Abandoned());
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("!QX5 must be restarted")));
    EXPECT_THAT(Dialogs().Texts(), Contains(HasSubstr("!QX5 must be restarted")));
    // The thread may hold the channel lock: what it holds is left alone rather than waited for.
    EXPECT_THAT(journal_.Entries(), Not(Contains("release held at stop")));

    // Should it come back after all, the manager waits for it as it goes.
    stuck.Stick(false);
    // Must come after the thread is let go: ending the manager waits for it, and a thread still
    // stuck would keep the test here for good.
    manager_.reset();
}

} // namespace
} // namespace qx5::test
