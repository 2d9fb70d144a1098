#include "channels/channel_manager.h"
#include "channels/channel_settings.h"
#include "channels/handler_registry.h"
#include "channels/status_monitor.h"
#include "common/support/core_fixture.h"
#include "support/wait.h"

#include <atomic>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

/// What the manager did to the lines and handlers of a fake transport, in order.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> entries;
    std::atomic<int> linesAlive = 0; // lines are freed on the manager's thread

    void Note(std::string entry) {
        const std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> Entries() {
        const std::lock_guard lock(mutex);
        return entries;
    }
};

class FakeLine final : public L3AbstractLine {
public:
    FakeLine(Journal& journal, std::string name, TGPID job) : journal_(journal), name_(std::move(name)), job_(job) {
        ++journal_.linesAlive;
    }
    ~FakeLine() override {
        journal_.Note("free " + name_);
        --journal_.linesAlive;
    }
    TGPID GetJobID() const override { return job_; }
    TL3Type GetL3Type() const override { return TL3Type::l3tTCPIP; }
    void AbortConnection() override { journal_.Note("abort " + name_); }
    void DisconnectCall() override {}
    const std::string& Name() const { return name_; }

private:
    Journal& journal_;
    std::string name_;
    TGPID job_;
};

/// A transport that does what the contract of handlers asks, and notes it.
class FakeHandler final : public L3AbstractHandler {
public:
    FakeHandler(Journal& journal, TMainControl& manager) : journal_(journal), manager_(manager) {}
    TL3Type GetL3Type() const override { return TL3Type::l3tTCPIP; }
    std::unique_ptr<L3AbstractLine> CreateActiveLine(const NetWorkParams&, TGPID) override { return nullptr; }
    void FinalizeConnection(L3AbstractLine& line) override { journal_.Note("finalize " + Name(line)); }
    void InitializeActiveConnection(L3AbstractLine&, const TOdetCaps&, std::shared_ptr<TOdetJob>,
                                    TMainControl&) override {}
    void InitializePassiveConnection(L3AbstractLine& line, const TOdetCaps&, TMainControl&) override {
        journal_.Note(Format("session %s%s", Name(line), line.Reject() ? " refuses" : ""));
    }
    void ReleaseChannel(L3AbstractLine& line, TTimeoutError reason) override {
        journal_.Note(Format("release %s%s", Name(line), reason == TTimeoutError::userBreak ? " at stop" : ""));
        manager_.RemoveChannel(line, false);
    }
    void SetOptions(const TOdetCaps&) override {}
    void StartListening() override { journal_.Note("listen"); }
    void StopListening() override {}
    /// Blocks the manager thread's idle turn while `stuck` holds.
    void TimerProc() override {
        std::unique_lock lock(mutex_);
        inTimer_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !stuck_; });
        inTimer_ = false;
    }
    void Stick(bool stuck) {
        std::unique_lock lock(mutex_);
        stuck_ = stuck;
        changed_.notify_all();
        if (stuck)
            changed_.wait(lock, [this] { return inTimer_; });
    }

    /// A call comes in, as the listener thread hands it over.
    L3AbstractLine& Accept(const std::string& name, TGPID job = 0) {
        auto line = std::make_unique<FakeLine>(journal_, name, job);
        L3AbstractLine& accepted = *line;
        manager_.AddPassiveChannel(*this, std::move(line));
        return accepted;
    }

private:
    static std::string Name(const L3AbstractLine& line) { return dynamic_cast<const FakeLine&>(line).Name(); }

    Journal& journal_;
    TMainControl& manager_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stuck_ = false;
    bool inTimer_ = false;
};

class ChannelManagerTest : public CoreTest {
protected:
    ChannelManagerTest() {
        Settings().Set(ChannelCountSetting(TL3Type::l3tTCPIP), 1);
        registry_.Register(TL3Type::l3tTCPIP, [this](TMainControl& manager) {
            auto handler = std::make_unique<FakeHandler>(journal_, manager);
            handler_ = handler.get();
            return handler;
        });
        GetServices().Add<ChannelLock>();
        manager_.emplace(registry_);
        manager_->Start();
        manager_->SetOdetteOptions({});
        manager_->RegistrationLoaded();
    }

    Journal journal_;
    L3HandlerRegistry registry_;
    FakeHandler* handler_ = nullptr;
    std::optional<TChannelHandler> manager_;
};

TEST_F(ChannelManagerTest, ACallerTakesAChannelOnlyOnceLoggedInAndOneBeyondIsKeptUntilItsSessionHasEnded) {
    EXPECT_EQ(manager_->ChannelCount(TL3Type::l3tTCPIP), 1);
    EXPECT_EQ(manager_->AwaitedListeners(), TL3TypeSet{TL3Type::l3tTCPIP});
    L3AbstractLine& first = handler_->Accept("first");
    L3AbstractLine& second = handler_->Accept("second");
    EXPECT_EQ(manager_->GetFreeChannel(TL3Type::l3tTCPIP), 1) << "callers that have not logged in hold none";
    EXPECT_EQ(manager_->LineCount(), 2);
    EXPECT_TRUE(manager_->ClaimChannel(first));
    EXPECT_TRUE(manager_->ClaimChannel(first)) << "a second claim keeps the channel";
    EXPECT_FALSE(manager_->ClaimChannel(second));
    EXPECT_TRUE(second.Reject());
    EXPECT_EQ(manager_->GetFreeChannel(TL3Type::l3tTCPIP), 0);

    manager_->StartDeallocateLine(second);
    manager_->StartDeallocateLine(second); // a second request for a released line does nothing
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
    manager_->RegistrationLoaded();
    EXPECT_EQ(QX5Monitor().GetL3HandlerStatus(TL3Type::l3tTCPIP).channelCount, 1);
    EXPECT_EQ(QX5Monitor().GetL3HandlerStatus(TL3Type::l3tAS2).channelCount, 3);
    // ISDN, TLS, SFTP and FTP keep the default.
    EXPECT_EQ(QX5Monitor().GetTotalChannelCount(), 1 + 3 + 4 * kDefaultChannelCount);
}

TEST_F(ChannelManagerTest, AbortsOnlyTheConnectionOfTheDeletedJob) {
    manager_->ClaimChannel(handler_->Accept("plain", 11));
    handler_->Accept("beyond", 22);
    manager_->ShutdownChannel(22);
    manager_->ShutdownChannel(33);
    EXPECT_THAT(journal_.Entries(), ElementsAre("listen", "session plain", "session beyond", "abort beyond"));
}

TEST_F(ChannelManagerTest, ReleasesEveryLineAtTheStopAndTakesNoCallAfterwards) {
    handler_->Accept("one");
    handler_->Accept("two");
    manager_->RemoveAllChannels();
    EXPECT_EQ(journal_.linesAlive, 0);
    const auto entries = journal_.Entries();
    EXPECT_THAT(std::vector(entries.begin() + 3, entries.end()),
                ElementsAre("release one at stop", "release two at stop", "finalize one", "free one", "finalize two",
                            "free two"));
    EXPECT_EQ(manager_->Handler(TL3Type::l3tTCPIP), nullptr);
}

TEST_F(ChannelManagerTest, ReportsAThreadThatStopsAnsweringOnceAndStartsNothingMore) {
    handler_->Stick(true);
    // The first check asks the thread for an echo; the second finds none.
    for (int tick = 0; tick < 2 * 120; ++tick)
        manager_->TimerProc();
    EXPECT_TRUE(manager_->Hung());
    for (int tick = 0; tick < 2 * 120; ++tick)
        manager_->TimerProc();
    EXPECT_EQ(std::ranges::count_if(Log().Errors(),
                                    [](const auto& text) { return text.find("does not answer") != std::string::npos; }),
              1);
    // No service manager watches this program: the operator learns that only a restart starts jobs again.
    EXPECT_THAT(Log().Errors(), testing::Contains(testing::HasSubstr("until !QX5 is restarted")));
    handler_->Stick(false);
}

} // namespace
} // namespace qx5::test
