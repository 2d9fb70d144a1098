// OFTP over ISDN on the tests' own CAPI library: two lines of this process call each other through its network.

#include "channels/channel_lock.h"
#include "channels/channel_manager.h"
#include "channels/channel_settings.h"
#include "channels/handler_registry.h"
#include "common/trace/debug_manager.h"
#include "jobs/eerp/eerp_manager.h"
#include "oftp/capi/capi_builders.h"
#include "oftp/capi/isdn_controller.h"
#include "oftp/line/isdn_controllers.h"
#include "oftp/support/session_fixture.h"
#include "oftp/support/test_capi.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "support/wait.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

namespace qx5 {
namespace {

using namespace std::chrono_literals;
using oftp::CapiCommand;
using oftp::CapiHandle;
using oftp::CapiMessage;
using oftp::CapiSubcommand;
using test::Slurp;
using test::Spit;
using test::WaitUntil;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr std::string_view kOwnNumber = "4711";

/// The channel manager as the ISDN handler sees it; thread-safe, since lines call it from their threads. Accepted
/// lines get an OFTP session, or with `raw` the test's own step routine.
class IsdnManager : public TMainControl {
public:
    // The number does not go down as lines are accepted, so a test decides by other means whether
    // a call gets in.
    int GetFreeChannelLocked(TL3Type) override { return freeChannels; }
    bool AddPassiveChannel(L3AbstractHandler& handler, std::unique_ptr<L3AbstractLine> line, ChannelLockHeld) override {
        // The reference is taken before the pointer is moved away. It stays valid because the line
        // itself does not move, only its owner changes.
        L3AbstractLine& added = *line;
        {
            // The lock covers the push alone. The handler and the raw routine run without it, as
            // the mutex is not recursive and they may lead back into methods here that lock it.
            const std::lock_guard lock(mutex);
            accepted.push_back(std::move(line));
        }
        if (raw)
            raw(dynamic_cast<L3ISDNLine&>(added));
        else
            handler.InitializePassiveConnection(added, caps, *this);
        return true;
    }
    // The flag is sticky: once a removal has asked for an immediate retry, later removals without
    // one do not clear it.
    void RemoveChannel(L3AbstractLine&, bool immediatelyRetry) override { retried = retried || immediatelyRetry; }
    void StartDeallocateLine(L3AbstractLine& line) override {
        const std::lock_guard lock(mutex);
        // This notes the address and destroys nothing. The line still belongs to `accepted` or to
        // the test, which releases it through the handler afterwards.
        released.insert(&line);
    }
    void LineTimeout(L3AbstractLine& line, TTimeoutError) override { StartDeallocateLine(line); }
    bool ISDNCheckVIPCaller(TL3Type, const std::string& caller, const std::string&, ChannelLockHeld) override {
        const std::lock_guard lock(mutex);
        // The caller is noted before the verdict, so the list also holds those who were refused.
        callers.push_back(caller);
        return admitsCallers;
    }

    std::size_t Accepted() {
        const std::lock_guard lock(mutex);
        return accepted.size();
    }
    bool IsReleased(L3AbstractLine& line) {
        const std::lock_guard lock(mutex);
        return released.contains(&line);
    }
    void Forget(L3AbstractLine& line) {
        const std::lock_guard lock(mutex);
        released.erase(&line);
    }
    L3ISDNLine& AcceptedLine(std::size_t i) {
        const std::lock_guard lock(mutex);
        // An index that has not been accepted yet throws std::out_of_range, so callers compare
        // with Accepted() first. The reference outlives the lock because growth of the vector
        // moves the owning pointers, not the lines.
        return dynamic_cast<L3ISDNLine&>(*accepted.at(i));
    }

    std::atomic<int> freeChannels = 2;
    std::atomic<bool> retried = false;
    std::atomic<bool> admitsCallers = true; ///< what the VIP rules say
    TOdetCaps caps;
    // Read without the mutex when a line comes in, so it must be set before listening starts.
    std::function<void(L3ISDNLine&)> raw;
    std::mutex mutex;
    // Lines are added in order of acceptance and stay after their calls have ended. Accepted()
    // therefore counts the calls taken so far, not the open ones, and an index keeps naming the
    // same line.
    std::vector<std::unique_ptr<L3AbstractLine>> accepted;
    std::set<L3AbstractLine*> released;
    std::vector<std::string> callers;
};

/// A CAPI application of the test that plays the far end of a call, message by message.
class FarEnd {
public:
    explicit FarEnd(int controller = 1) : handle_(oftp::CapiInfo().Library()) {
        EXPECT_TRUE(handle_.Register_Api(controller));
    }

    /// The next message of the kind, answering the indications met on the way.
    std::optional<CapiMessage> Await(CapiCommand command, CapiSubcommand subcommand) {
        // The bound on messages and the 10 seconds for each wait turn a missing message into an
        // empty result, so a test fails instead of hanging. Messages of other kinds are consumed
        // on the way and cannot be awaited later.
        for (int i = 0; i < 10000; ++i) {
            if (!handle_.WaitCapi(10s))
                return std::nullopt;
            oftp::CapiReceived received = handle_.Get_Message();
            // A wait can end without a message to hand out, and then the next one is tried.
            if (!received.msg)
                continue;
            const CapiMessage& message = *received.msg;
            // The answer goes out even when this indication is the one awaited, so the caller must
            // not respond to it again.
            if (message.Is(CapiCommand::cDataB3, CapiSubcommand::scInd))
                handle_.Respond_Message(oftp::DataB3RespInit(message));
            else if (message.Is(CapiCommand::cDisconnectB3, CapiSubcommand::scInd))
                handle_.Respond_Message(oftp::DisconnectB3RespInit(message));
            else if (message.Is(CapiCommand::cDisconnect, CapiSubcommand::scInd))
                handle_.Respond_Message(oftp::DisconnectRespInit(message));
            else if (message.Is(CapiCommand::cConnectActive, CapiSubcommand::scInd))
                handle_.Respond_Message(oftp::ConnectActiveRespInit(message));
            else if (message.Is(CapiCommand::cConnectB3Active, CapiSubcommand::scInd))
                handle_.Respond_Message(oftp::ConnectB3ActiveRespInit(message));
            else if (message.Is(CapiCommand::cInfo, CapiSubcommand::scInd))
                handle_.Respond_Message(oftp::InfoRespInit(message));
            // Confirmations are counted whatever is being awaited. Otherwise dataCount() would
            // stay at the window and SendPart would wait for confirmations that had already come.
            if (message.Is(CapiCommand::cDataB3, CapiSubcommand::scConf))
                handle_.DataConfirmed();
            if (message.Is(command, subcommand))
                return message;
        }
        return std::nullopt;
    }

    /// Calls `number` up to the data phase; false when the call was not taken.
    bool Call(std::string_view number, std::string_view from = "0711") {
        handle_.Send_Message(
            oftp::ConnectReqInit(static_cast<std::uint32_t>(handle_.contr()), from, number, oftp::kB2X75, ""));
        const auto confirmed = Await(CapiCommand::cConnect, CapiSubcommand::scConf);
        // A nonzero info means that the request itself was turned down, so there is no connection
        // whose end could be awaited.
        if (!confirmed || confirmed->As<oftp::ConnectConf>()->info != 0)
            return false;
        plci_ = confirmed->As<oftp::ConnectConf>()->plci;
        // Await would answer a disconnect and go on waiting for the connection until its time ran
        // out. This loop watches for both outcomes, so a refusal returns at once and its reason is
        // kept for CallOnceListened.
        for (;;) {
            if (!handle_.WaitCapi(10s))
                return false;
            oftp::CapiReceived received = handle_.Get_Message();
            if (!received.msg)
                continue;
            if (const auto* disconnected = received.msg->As<oftp::DisconnectInd>()) {
                refusal_ = disconnected->reason;
                handle_.Respond_Message(oftp::DisconnectRespInit(*received.msg));
                return false;
            }
            if (received.msg->Is(CapiCommand::cConnectActive, CapiSubcommand::scInd)) {
                handle_.Respond_Message(oftp::ConnectActiveRespInit(*received.msg));
                break;
            }
        }
        // The logical connection can only be asked for once the physical one is active, which is
        // what the loop above waited for.
        handle_.Send_Message(oftp::ConnectB3ReqInit(plci_, {.called = number, .calling = from}));
        const auto b3 = Await(CapiCommand::cConnectB3, CapiSubcommand::scConf);
        if (!b3)
            return false;
        ncci_ = b3->As<oftp::ConnectB3Conf>()->ncci;
        return Await(CapiCommand::cConnectB3Active, CapiSubcommand::scInd).has_value();
    }

    /// Calls `number` like `Call`, again while nobody listens there: a listener that has just taken a call moves to
    /// a new registration and listens there anew.
    bool CallOnceListened(std::string_view number, std::string_view from) {
        bool taken = false;
        EXPECT_TRUE(WaitUntil([&] {
            // Cleared before each attempt, so that the reason of an earlier one cannot keep the
            // loop going. With 0x3481 the call is made again; any other refusal, or a failure
            // without a reason, ends the wait with `taken` false.
            refusal_ = 0;
            taken = Call(number, from);
            return taken || refusal_ != kUnallocatedNumber;
        }));
        return taken;
    }

    /// One part of a command, kept until the end of the call.
    void SendPart(std::size_t size, bool moreData) {
        // The letter comes from the number of parts before this one is added: the first part is
        // all 'A', the second all 'B', and the 27th 'A' again.
        parts_.emplace_back(size, static_cast<std::uint8_t>('A' + parts_.size() % 26));
        const auto& part = parts_.back();
        // At most kDataWindow parts may be unconfirmed, so a full window waits for a confirmation
        // before the next part is sent. The assertion leaves only this method, and the test itself
        // runs on.
        while (handle_.dataCount() >= CapiHandle::kDataWindow)
            ASSERT_TRUE(Await(CapiCommand::cDataB3, CapiSubcommand::scConf));
        // The part's number, counted from 1, serves as the data handle that tells this request
        // from the others still on their way.
        handle_.Send_Data(oftp::DataB3ReqInit(ncci_, part, static_cast<std::uint16_t>(parts_.size()),
                                              moreData ? oftp::kMoreDataBit : 0));
    }

    /// Ends the call without waiting for what is on its way.
    void HangUp() { handle_.Send_Message(oftp::DisconnectReqInit(plci_)); }

    /// The call has ended, as the far end sees it.
    bool Ended() { return Await(CapiCommand::cDisconnect, CapiSubcommand::scInd).has_value(); }

    CapiHandle& Handle() { return handle_; }

private:
    CapiHandle handle_;
    static constexpr std::uint16_t kUnallocatedNumber = 0x3481; ///< Q.850 cause 1, as CAPI reports it
    std::uint32_t plci_ = 0;
    std::uint32_t ncci_ = 0;
    std::uint16_t refusal_ = 0; ///< of the last call refused
    // CAPI reads the data from the application's memory until it confirms the request. A deque
    // leaves its elements in place when more are added at the end, so earlier parts stay where the
    // requests found them.
    std::deque<std::vector<std::uint8_t>> parts_;
};

/// The stations of the session fixture, and an ISDN network of the test library with `kOwnNumber` as own number.
class IsdnLineTest : public test::OftpSession {
protected:
    explicit IsdnLineTest(test::TestCapi::Network network = {}) : capi_(network) {
        // The library must be in place before the first FarEnd or listener is made, since a FarEnd
        // asks CapiInfo() for it in its constructor.
        GetServices().Adopt<oftp::TCapiInfo>(capi_.MakeCapiInfo());
        GetServices().Add<ChannelLock>();
        TRegisterModule module;
        module.OnWriteLn = [this](const std::string& text) { screen_.push_back(text); };
        // The maximum is kept because both ends of a call report here, and a smaller figure from
        // one must not hide the progress of the other.
        module.OnTransmission = [this](std::int64_t bytes) { transmitted_ = std::max(transmitted_, bytes); };
        screenRegistration_ = OdetteInterface().RegisterModule(std::move(module));
    }
    ~IsdnLineTest() override {
        // The lines are released and destroyed before the handler that they belong to. Left to the
        // members' own order, handler_ would go first, as it is declared after manager_. A test
        // that never made a handler has nothing to release.
        for (auto& line : manager_.accepted)
            if (handler_ && line)
                handler_->ReleaseChannel(*line, TTimeoutError::NoTimeout);
        manager_.accepted.clear();
        handler_.reset();
    }

    /// The handler of one controller, listening.
    L3ISDNMultiListen& Listen(TOdetCaps caps = {}) {
        auto handler = std::make_unique<L3ISDNMultiListen>(1, manager_, std::string(kOwnNumber), "4711000");
        // Kept as the concrete type, because handler_ holds only the base class and the callers
        // need the line-making methods of this one.
        auto& listener = *handler;
        handler_ = std::move(handler);
        StartListening(caps);
        return listener;
    }
    void StartListening(const TOdetCaps& caps) {
        const std::lock_guard lock(ChannelProtect());
        // Passing through lsStopped lets a handler that is listening already start again with
        // other options, as the test with checkAllNumbers does. The options are set in between, so
        // that the new start finds them.
        handler_->SetListenStateProperty(TListenState::lsStopped);
        handler_->SetOptions(caps);
        handler_->StartListening();
    }
    bool Listening(const L3AbstractHandler& handler) {
        return RunUntil([&] { return handler.ListenState() == TListenState::lsListening; });
    }

    /// One call of the partner "REMOTE" with a session on each end, until both sessions have ended. `midway` runs
    /// once the first bytes of a file have crossed.
    void Call(L3ISDNMultiListen& listener, JobPtr job, const TOdetCaps& caps, bool succeeds,
              const std::function<void(L3ISDNLine& accepted)>& midway = {}) {
        // The number of lines accepted so far is also the index that the next one will get: after
        // one earlier call it is 1, and AcceptedLine(1) is the far end of this call.
        const std::size_t before = manager_.Accepted();
        // Cleared so that the bytes of an earlier call cannot set off `midway` before this one has
        // moved any.
        transmitted_ = 0;
        std::unique_ptr<L3AbstractLine> line;
        {
            // Creating and starting the line are one step under the channel lock. It is given up
            // before the waits below, because the listener needs the same lock to hand over the
            // incoming call.
            const std::lock_guard lock(ChannelProtect());
            line = listener.CreateActiveLine({.isdnNumber = std::string(kOwnNumber)}, job->jobID);
            ASSERT_TRUE(line);
            listener.InitializeActiveConnection(*line, caps, job, manager_);
        }
        if (midway) {
            ASSERT_TRUE(RunUntil([&] { return transmitted_ > 0; }, 60s));
            midway(manager_.AcceptedLine(before));
        }
        ASSERT_TRUE(RunUntil(
            [&] {
                // The count is tested first, since asking for a line that has not been accepted
                // would throw. Both ends must be released before their results are read.
                return manager_.Accepted() > before && manager_.IsReleased(*line) &&
                       manager_.IsReleased(manager_.AcceptedLine(before));
            },
            60s));
        EXPECT_EQ(line->ConnSuccess(), succeeds) << testing::PrintToString(reports.all);
        EXPECT_EQ(manager_.AcceptedLine(before).ConnSuccess(), succeeds);
        listener.ReleaseChannel(*line, TTimeoutError::NoTimeout);
        listener.ReleaseChannel(manager_.AcceptedLine(before), TTimeoutError::NoTimeout);
        // Events that the two releases left behind are handled while both lines still exist; the
        // outgoing one is destroyed when this method returns.
        ProcessEvents();
        // The manager knows released lines by their addresses, which the next line may take over.
        manager_.Forget(*line);
    }

    /// The step of an accepted line without a session: the commands it receives, and whether its call ended.
    void TakeRaw() {
        manager_.raw = [this](L3ISDNLine& line) {
            // The line calls this step again and again. It asks WaitForCall until the connection
            // is reported, and from the next step on WorkLoop, which delivers whole commands. Each
            // step holds rawMutex_, since the test reads the results from its own thread.
            line.RegisterL3([this, &line] {
                const std::lock_guard lock(rawMutex_);
                const L3Output out = connected_ ? line.WorkLoop() : line.WaitForCall(L3Input::none);
                if (out == L3Output::n_connect_ind)
                    connected_ = true;
                if (out == L3Output::n_data_ind)
                    if (PooledBlock block = line.GetData()) {
                        commands_.push_back(block->Data().size());
                        for (std::size_t i = 0; i < answerBlocks_; ++i)
                            if (PooledBlock answer = line.GetMem()) {
                                std::ranges::fill(answer->Room().first(1000), std::uint8_t{'D'});
                                line.SendDataBlock(std::move(answer), 1000);
                            }
                    }
                if (out == L3Output::n_disconnect_ind)
                    ended_ = true;
            });
        };
    }
    std::vector<std::size_t> Commands() {
        const std::lock_guard lock(rawMutex_);
        return commands_;
    }
    bool RawEnded() {
        // Polls and gives the lock back between the looks, so that the line's step can get in to
        // set the flag.
        return RunUntil([this] {
            const std::lock_guard lock(rawMutex_);
            return ended_;
        });
    }

    test::TestCapi capi_;
    IsdnManager manager_;
    // Declared as the base class because it holds the handler of one controller or the one that
    // spans several.
    std::unique_ptr<L3AbstractOFTPListen> handler_;
    std::vector<std::string> screen_;
    std::int64_t transmitted_ = 0; ///< the most bytes of a file that a connection reported
    // Declared after screen_ and transmitted_, so it is destroyed before the members that its
    // callbacks write to.
    ModuleRegistration screenRegistration_;
    std::mutex rawMutex_;
    bool connected_ = false;
    bool ended_ = false;
    std::vector<std::size_t> commands_;
    std::size_t answerBlocks_ = 0; ///< 1000-byte blocks that the raw step sends for each command it receives
};

TEST_F(IsdnLineTest, FilesAndTheirReceiptsCrossBothWaysAtCredit100) {
    const auto isdn = [](TOFTPPartnerEdit& partner) { partner.SetL3Type(TL3Type::l3tISDN); };
    AddPartners('5', isdn, isdn);
    TOdetCaps caps;
    caps.window = 100;
    caps.bufSize = 4096;
    caps.debug = true;
    // The trace has to be told of the options itself; the copies given to the manager and the
    // listener serve the sessions.
    DebugManager().OptionsChange(caps);
    manager_.caps = caps;
    L3ISDNMultiListen& listener = Listen(caps);
    ASSERT_TRUE(Listening(listener));
    const std::string mine = test::Noise(600000);
    // Noise followed by a long run of one byte, so that data with and without repetitions crosses
    // the line.
    const std::string theirs = test::Noise(300000) + std::string(5000, 'z');
    Spit(home.outDir / "DELFOR", theirs);

    // A single call carries both files: the job sends ORDERS to the home station, and DELFOR,
    // waiting in the home station's folder, goes the other way.
    Call(listener, Job({{"ORDERS", mine}}), caps, true);

    EXPECT_EQ(Slurp(home.inDir / "ORDERS"), mine);
    EXPECT_EQ(Slurp(remote.inDir / "DELFOR"), theirs);
    // Each receipt came back in the same call.
    EXPECT_FALSE(EERPManager().HasStoredEERP(home.keyCode));
    EXPECT_FALSE(EERPManager().HasStoredEERP(remote.keyCode));
    EXPECT_FALSE(FileExists(remote.outDir / std::string(kSentFolder) / "ORDERS"));
    // Both ends traced every command, and neither the passwords of their SSIDs.
    const std::string trace = Slurp(Root() / "Log/DebugISDN.txt");
    EXPECT_THAT(trace, HasSubstr("CAPI"));
    EXPECT_THAT(trace, HasSubstr("O0013HOME"));
    EXPECT_THAT(trace, testing::Not(HasSubstr("SECRET")));
    ExpectNoSecret();
}

TEST_F(IsdnLineTest, AResetInMidFileEndsBothSessionsAndTheNextCallSendsTheRest) {
    const auto isdn = [](TOFTPPartnerEdit& partner) { partner.SetL3Type(TL3Type::l3tISDN); };
    AddPartners('5', isdn, isdn);
    TOdetCaps caps;
    caps.window = 100;
    caps.bufSize = 4096;
    manager_.caps = caps;
    L3ISDNMultiListen& listener = Listen(caps);
    ASSERT_TRUE(Listening(listener));
    // Large enough that the transfer is still running when the first bytes are reported and the
    // reset strikes.
    const std::string data = test::Noise(2000000);
    JobPtr job = Job({{"ORDERS", data}});

    // The reset is aimed at the accepted line's own registration, since every application of the
    // library has a connection of its own. Both sessions must then report failure.
    Call(listener, job, caps, false, [&](L3ISDNLine& accepted) { capi_.ResetB3(accepted.Registration().appl_ID()); });
    EXPECT_FALSE(FileExists(home.inDir / "ORDERS")) << "no partial file under its final name";
    EXPECT_THAT(screen_, Contains("Reset Layer 3"));

    // A new job for the file still in the sender's folder. The content is compared as a whole, so
    // a resumed part that was doubled or left out would show.
    Call(listener, JobOf(remote.outDir / "ORDERS"), caps, true);
    EXPECT_EQ(Slurp(home.inDir / "ORDERS"), data);
}

TEST_F(IsdnLineTest, TheChannelManagerDialsTheJobOfAnIsdnPartnerAndItsListenerTakesTheCall) {
    const auto isdn = [](TOFTPPartnerEdit& partner) {
        partner.SetL3Type(TL3Type::l3tISDN);
        // The partner's address is the number that this process listens on, so the job dials back
        // into the same manager.
        partner.SetAddress(std::string(kOwnNumber));
    };
    AddPartners('5', isdn, isdn);
    // One channel for the call that goes out and one for the same call coming in; with fewer, the
    // job could not reach its own listener.
    Settings().Set(ChannelCountSetting(TL3Type::l3tISDN), 2);
    L3HandlerRegistry registry;
    registry.Register(TL3Type::l3tISDN, [](TMainControl& manager) {
        return std::make_unique<L3ISDNMultiListen>(1, manager, std::string(kOwnNumber), "4711000");
    });
    TChannelHandler manager(registry);
    manager.Start();
    manager.SetOdetteOptions({});
    manager.RegistrationLoaded();
    ASSERT_TRUE(Listening(*manager.Handler(TL3Type::l3tISDN)));

    const std::string data = test::Noise(20000);
    const TGPID id = Insert(Job({{"ORDERS", data}}));
    ASSERT_TRUE(RunUntil([&] {
        // The job moves on by steps of this thread, so the wait has to take them itself. The job
        // leaves the list when it is done.
        Step();
        return !JobList().JobExists(id);
    }));
    EXPECT_EQ(Slurp(home.inDir / "ORDERS"), data);
    // The channels go while the manager and the registry still exist.
    manager.RemoveAllChannels();
}

/// The ISDN channels of a channel manager whose ISDN handler `make` makes.
int IsdnChannels(const std::function<std::unique_ptr<L3AbstractHandler>(TMainControl&)>& make) {
    // Each call builds a manager of its own, so settings changed between two calls count for the
    // second.
    L3HandlerRegistry registry;
    registry.Register(TL3Type::l3tISDN, make);
    TChannelHandler manager(registry);
    manager.Start();
    manager.RegistrationLoaded();
    const int channels = manager.ChannelCount(TL3Type::l3tISDN);
    manager.RemoveAllChannels();
    return channels;
}

TEST_F(IsdnLineTest, TheManagerHasNoMoreIsdnChannelsThanTheControllerHasBChannels) {
    const auto single = [](TMainControl& manager) {
        return std::make_unique<L3ISDNMultiListen>(1, manager, std::string(kOwnNumber), "");
    };
    EXPECT_EQ(IsdnChannels(single), 2) << "the two B channels, not the 32 of the setting";
    Settings().Set(ChannelCountSetting(TL3Type::l3tISDN), 1);
    EXPECT_EQ(IsdnChannels(single), 1) << "fewer when the setting says so";
}

TEST_F(IsdnLineTest, ACallToAnotherNumberIsIgnoredUnlessEveryNumberIsTaken) {
    TakeRaw();
    Listen();
    ASSERT_TRUE(Listening(*handler_));
    {
        // The stranger lives in a block of its own, so its registration is gone before the
        // listener starts again with other options.
        FarEnd stranger;
        EXPECT_FALSE(stranger.Call("9999"));
        EXPECT_EQ(manager_.Accepted(), 0u);
    }
    TOdetCaps every;
    every.checkAllNumbers = true;
    StartListening(every);
    FarEnd caller;
    EXPECT_TRUE(caller.Call("9999"));
    EXPECT_EQ(manager_.Accepted(), 1u);
}

TEST_F(IsdnLineTest, ACallerThatTheVipRulesRefuseIsToldTheLineIsBusy) {
    TakeRaw();
    Listen();
    ASSERT_TRUE(Listening(*handler_));
    // Changed while the listener is running, which the atomic allows. The rules are asked anew for
    // each call.
    manager_.admitsCallers = false;
    FarEnd caller;
    EXPECT_FALSE(caller.Call(kOwnNumber));
    EXPECT_EQ(manager_.Accepted(), 0u);
    // Exactly one entry: the rules were asked once, and a refused call is not offered to them
    // again.
    EXPECT_THAT(manager_.callers, ElementsAre("0711"));
}

/// Two controllers, each with a number of its own; time stands still.
class IsdnControllersTest : public IsdnLineTest {
protected:
    explicit IsdnControllersTest(test::TestCapi::Network network = {.controllers = 2, .channels = 4})
        : IsdnLineTest(network) {
        auto& settings =
            GetServices().Adopt<oftp::TISDNController>(std::make_unique<oftp::TISDNController>(oftp::CapiInfo()));
        // Only the second controller needs to be switched on. The first counts without it, as the
        // channel test below shows when it switches the second off.
        settings.SetActive(2, true);
        settings.SetNumber(1, "4711");
        settings.SetNumber(2, "4712");
        auto handler = std::make_unique<L3ISDNMultiController>(manager_, "4711000");
        // A plain pointer to what handler_ owns, kept for the methods that the base class lacks.
        multi_ = handler.get();
        handler_ = std::move(handler);
    }

    // The clock moves only when a test advances it, so the delay between two calls of one caller
    // is checked without waiting and a slow machine cannot let it pass.
    TestClock clock_{Now()};
    L3ISDNMultiController* multi_ = nullptr;
};

TEST_F(IsdnControllersTest, BothControllersListenAndACallerWhoCallsAgainAtOnceIsRefused) {
    TakeRaw();
    StartListening({});
    ASSERT_EQ(multi_->Controllers().size(), 2u);
    for (const auto& controller : multi_->Controllers())
        ASSERT_TRUE(Listening(*controller)) << controller->Controller();
    FarEnd first, second, repeated, later;
    EXPECT_TRUE(first.Call("4711", "0711"));
    EXPECT_TRUE(second.Call("4712", "0712"));
    EXPECT_EQ(manager_.Accepted(), 2u) << "a call on each controller";
    // The first call of 0711 went to controller 1 and this one goes to controller 2, so the memory
    // of recent callers must span both. The number 4712 has just taken a call, hence the attempts
    // until somebody listens there again.
    EXPECT_FALSE(repeated.CallOnceListened("4712", "0711")) << "the same caller within 3 seconds";
    // Advancing by exactly the delay is enough: the caller is refused before that moment, not at
    // it.
    clock_.Advance(L3ISDNMultiController::kDoubleCallDelay);
    EXPECT_TRUE(later.CallOnceListened("4712", "0711"));
    EXPECT_EQ(manager_.Accepted(), 3u);
}

TEST_F(IsdnControllersTest, TheManagerHasAsManyIsdnChannelsAsTheControllersInUse) {
    const auto multi = [](TMainControl& manager) { return std::make_unique<L3ISDNMultiController>(manager, ""); };
    // Two controllers with 4 channels each give 8. Limiting the second to 1 leaves 4 + 1 = 5, and
    // switching it off leaves the 4 of the first.
    EXPECT_EQ(IsdnChannels(multi), 8);
    auto& settings = *oftp::ISDNManager();
    settings.SetMaxChannel(2, 1);
    EXPECT_EQ(IsdnChannels(multi), 5);
    settings.SetActive(2, false);
    EXPECT_EQ(IsdnChannels(multi), 4);
}

/// Each controller with one B channel.
class IsdnBusyControllersTest : public IsdnControllersTest {
protected:
    IsdnBusyControllersTest() : IsdnControllersTest({.controllers = 2, .channels = 1}) {}
};

TEST_F(IsdnBusyControllersTest, ACallThatFindsNoChannelFreeIsRetriedAtOnce) {
    TakeRaw();
    StartListening({});
    for (const auto& controller : multi_->Controllers())
        ASSERT_TRUE(Listening(*controller));
    // A call from controller 1 to controller 2 leaves no channel free on either.
    FarEnd caller(1);
    ASSERT_TRUE(caller.Call("4712"));

    std::unique_ptr<L3AbstractLine> line;
    {
        const std::lock_guard lock(ChannelProtect());
        // Made under the channel lock, as in every place that asks a handler for a line. No job
        // stands behind it, so its number is 0.
        line = multi_->CreateActiveLine({.isdnNumber = "0711"}, 0);
    }
    ASSERT_TRUE(line);
    auto& outgoing = dynamic_cast<L3ISDNLine&>(*line);
    EXPECT_EQ(outgoing.Registration().contr(), 1) << "the controller of the first priority";
    std::atomic<bool> ended = false;
    // The test's step dials in place of a session and is repeated until the network reports the
    // end of the call. The flag is atomic because the line's thread sets it.
    ASSERT_TRUE(outgoing.RegisterL3Active([&] {
        if (outgoing.DialNumber(L3Input::none, "", outgoing.PartnerNetwork()) == L3Output::n_disconnect_ind)
            ended = true;
    }));
    ASSERT_TRUE(RunUntil([&] { return ended.load(); }));
    EXPECT_EQ(outgoing.Outcome().DisconnectCause(), L3ISDNMultiController::kNoChannelAvailable);
    multi_->ReleaseChannel(*line, TTimeoutError::NoTimeout);
    // Looked at after the release, by which time the handler must have told the manager to remove
    // the channel with an immediate retry.
    EXPECT_TRUE(manager_.retried);
}

/// The channel manager over two controllers, with two ISDN channels: the one a job dials out on and the last.
class IsdnManagedControllersTest : public IsdnLineTest {
protected:
    IsdnManagedControllersTest() : IsdnLineTest({.controllers = 2, .channels = 4}) {
        auto& settings =
            GetServices().Adopt<oftp::TISDNController>(std::make_unique<oftp::TISDNController>(oftp::CapiInfo()));
        settings.SetActive(2, true);
        settings.SetNumber(1, "4711");
        settings.SetNumber(2, "4712");
        // The controllers could carry 8 channels; the setting cuts this to 2, so that the
        // strangers and the job compete for the last one.
        Settings().Set(ChannelCountSetting(TL3Type::l3tISDN), 2);
        registry_.Register(TL3Type::l3tISDN,
                           [](TMainControl& manager) { return std::make_unique<L3ISDNMultiController>(manager, ""); });
    }

    // A member, so that it outlives the manager that each test builds on it.
    L3HandlerRegistry registry_;
};

TEST_F(IsdnManagedControllersTest, TwoStrangersOnBothControllersAndAJobMeetAtTheLastChannel) {
    const auto isdn = [](TOFTPPartnerEdit& partner) {
        partner.SetL3Type(TL3Type::l3tISDN);
        partner.SetAddress("4712");
    };
    AddPartners('5', isdn, isdn);
    TChannelHandler manager(registry_);
    manager.Start();
    manager.SetOdetteOptions({});
    manager.RegistrationLoaded();
    auto& multi = dynamic_cast<L3ISDNMultiController&>(*manager.Handler(TL3Type::l3tISDN));
    ASSERT_EQ(multi.Controllers().size(), 2u);
    for (const auto& controller : multi.Controllers())
        ASSERT_TRUE(Listening(*controller)) << controller->Controller();

    // Both listener threads take a call while the manager thread dials the job on the first controller and the
    // job's call reaches the second, whose session claims the last channel once it has logged in.
    const std::string data = test::Noise(20000);
    // Held by pointer so that the test can end both calls before its own end and then check that
    // the channels come free.
    auto first = std::make_unique<FarEnd>(1);
    auto second = std::make_unique<FarEnd>(2);
    std::atomic<bool> go = false;
    auto call = [&go](FarEnd& caller, std::string_view number, std::string_view from) {
        // Both threads wait here until the job is in the list, so that the two calls and the
        // dialling fall as close together as possible.
        while (!go)
            std::this_thread::yield();
        // The result is dropped on purpose: a stranger may get in or be refused, depending on who
        // comes first, and the test accepts both.
        caller.Call(number, from);
    };
    auto firstCall = std::async(std::launch::async, call, std::ref(*first), "4711", "0711");
    auto secondCall = std::async(std::launch::async, call, std::ref(*second), "4712", "0712");
    const TGPID id = Insert(Job({{"ORDERS", data}}));
    go = true;
    // After both get() calls no other thread uses the far ends, so this thread may destroy them
    // further down. An exception from a call would surface here.
    firstCall.get();
    secondCall.get();
    // The manager thread takes the waiting job in its own time, which may come after both strangers are in. The job
    // leaves the state of being sent only in a step of this thread, so none of its end is missed here.
    ASSERT_TRUE(RunUntil([&] { return JobList().JobStatus(id) == TOdetJobState::jsExecuting; }));
    ASSERT_TRUE(RunUntil([&] {
        Step();
        // Two ways out: the job is gone because it was sent, or it is back in another state
        // because it was booked for a new attempt. Existence is tested first, as a job that is
        // gone has no state to ask for.
        return !JobList().JobExists(id) || JobList().JobStatus(id) != TOdetJobState::jsExecuting;
    }));
    // A call that reaches a listener between two of its registrations finds the number unassigned, and the job is
    // booked to be tried again. Otherwise it is sent: had a stranger who never logged in kept the last channel, the
    // job's session would have been refused.
    ProcessEvents();
    if (JobList().JobExists(id)) {
        EXPECT_THAT(reports.all, Contains(HasSubstr("not assigned")));
    } else {
        EXPECT_EQ(Slurp(home.inDir / "ORDERS"), data);
    }

    // The strangers hang up: every channel is free again, and both controllers listen.
    first.reset();
    second.reset();
    ASSERT_TRUE(RunUntil([&] { return manager.AllIdle(); }, 60s));
    // Both channels of the setting are free, so neither a stranger nor the job has kept a claim.
    EXPECT_EQ(manager.GetFreeChannel(TL3Type::l3tISDN), 2);
    for (const auto& controller : multi.Controllers())
        EXPECT_TRUE(Listening(*controller)) << controller->Controller();
    manager.RemoveAllChannels();
}

TEST_F(IsdnLineTest, PartsAreJoinedIntoCommandsAndShortOnesStandAlone) {
    TakeRaw();
    Listen();
    ASSERT_TRUE(Listening(*handler_));
    FarEnd caller;
    ASSERT_TRUE(caller.Call(kOwnNumber));
    // Two full parts of 128 bytes and one of 44 make a command of 300 bytes.
    caller.SendPart(128, true);
    caller.SendPart(128, true);
    caller.SendPart(44, false);
    // A short part ends its command, more data or not.
    caller.SendPart(20, true);
    caller.SendPart(20, true);
    ASSERT_TRUE(RunUntil([&] { return Commands().size() == 3; }));
    EXPECT_THAT(Commands(), ElementsAre(300u, 20u, 20u));
    EXPECT_EQ(manager_.AcceptedLine(0).BlocksInUse(), 0u) << "every block handed out came back";
}

TEST_F(IsdnLineTest, ACommandBeforeTheCallIsConnectedIsRefusedInTheLinesLogAndFailsTheLine) {
    // The line is handed over from the listener's side, hence the atomic pointer. No step is
    // registered for it, so the call stays unconnected until the test takes a step itself.
    std::atomic<L3ISDNLine*> accepted = nullptr;
    manager_.raw = [&](L3ISDNLine& line) { accepted = &line; };
    Listen();
    ASSERT_TRUE(Listening(*handler_));
    FarEnd caller;
    // Call blocks until the line answers, and here the line answers only through steps of the
    // test's own thread, so the far end needs a thread to itself.
    std::thread calling([&] { EXPECT_TRUE(caller.Call(kOwnNumber)); });
    ASSERT_TRUE(RunUntil([&] { return accepted != nullptr; }));
    L3ISDNLine& line = *accepted;
    ASSERT_FALSE(line.Outcome().Failed());
    line.SendDataBlock(line.GetMem(), 10);
    EXPECT_TRUE(line.Outcome().Failed()) << "the session learns that the command did not go out";
    ProcessEvents();
    // The state is named, not numbered.
    EXPECT_THAT(screen_, Contains(::testing::ContainsRegex(
                             "^Command of 10 bytes refused: the ISDN call is not connected \\([A-Za-z ]+\\)\\.$")));
    // The refused command does not end the call, which can still be connected. This has to come
    // before the join, because the far end's Call returns only once the line has taken these
    // steps.
    ASSERT_TRUE(RunUntil([&] { return line.WaitForCall(L3Input::none) == L3Output::n_connect_ind; }));
    calling.join();
}

TEST_F(IsdnLineTest, ThePartsOfACommandThatWaitAreTakenInOneStep) {
    // No thread of its own: the test takes the line's steps.
    std::atomic<L3ISDNLine*> accepted = nullptr;
    manager_.raw = [&](L3ISDNLine& line) { accepted = &line; };
    Listen();
    ASSERT_TRUE(Listening(*handler_));
    FarEnd caller;
    std::thread calling([&] { EXPECT_TRUE(caller.Call(kOwnNumber)); });
    ASSERT_TRUE(RunUntil([&] { return accepted != nullptr; }));
    L3ISDNLine& line = *accepted;
    ASSERT_TRUE(RunUntil([&] { return line.WaitForCall(L3Input::none) == L3Output::n_connect_ind; }));
    calling.join();

    const unsigned appl = line.Registration().appl_ID();
    caller.SendPart(128, true);
    caller.SendPart(128, true);
    caller.SendPart(44, false);
    caller.SendPart(20, false);
    // All four parts must be waiting before the first step. Otherwise the step could run out of
    // parts halfway through the command, and the test would not show that one step is enough.
    ASSERT_TRUE(RunUntil([&] { return capi_.Waiting(appl) == 4; }));
    ASSERT_EQ(line.WorkLoop(), L3Output::n_data_ind);
    EXPECT_EQ(line.GetData()->Data().size(), 300u);
    EXPECT_EQ(capi_.Waiting(appl), 1u) << "the next command waits for the next step";
    ASSERT_EQ(line.WorkLoop(), L3Output::n_data_ind);
    EXPECT_EQ(line.GetData()->Data().size(), 20u);
    // With nothing left to take, a step reports busy, which is neither an error nor the end of the
    // call.
    EXPECT_EQ(line.WorkLoop(), L3Output::busy);
    EXPECT_FALSE(line.Outcome().Failed());
}

TEST_F(IsdnLineTest, ChargingUnitsOfTheNetworkReachTheConnectionsLines) {
    TakeRaw();
    Listen();
    ASSERT_TRUE(Listening(*handler_));
    FarEnd caller;
    ASSERT_TRUE(caller.Call(kOwnNumber));
    const unsigned appl = manager_.AcceptedLine(0).Registration().appl_ID();
    const auto inject = [&](std::uint16_t infoNumber, oftp::CapiStruct element) {
        // The messages go straight to the application of the accepted line, as if the network had
        // sent them, so the far end has no part in them.
        capi_.Inject(
            appl, oftp::WriteCapiMessage(CapiMessage::Of(
                      oftp::InfoInd{.plci = 1, .infoNumber = infoNumber, .infoElement = std::move(element)}, 0x4444)));
    };
    inject(0x4002, {0x07});                                    // no charging information
    // The count is stored low byte first: 0x2C + 0x01 * 256 = 44 + 256 = 300.
    inject(0x4000, {0x2C, 0x01, 0x00, 0x00});                  // a count: 300
    // The leading 0x01 is passed over and only the digits of "12.50EU" are kept, which gives 1250.
    inject(0x4001, {0x01, '1', '2', '.', '5', '0', 'E', 'U'}); // as text, from the second character on
    // Waits for the message injected last, so that the two before it have been dealt with when
    // they are checked.
    ASSERT_TRUE(RunUntil([&] { return std::ranges::count(screen_, std::string("Charging units: 1250")) == 1; }));
    EXPECT_THAT(screen_, Contains("Charging units: 300"));
    // Two lines for three messages: the one without charging information writes none.
    EXPECT_EQ(std::ranges::count_if(screen_, [](const std::string& line) { return line.starts_with("Charging"); }), 2);
}

TEST_F(IsdnLineTest, EndlessMoreDataEndsTheCallInsteadOfOverrunningTheBlock) {
    TakeRaw();
    Listen();
    ASSERT_TRUE(Listening(*handler_));
    FarEnd caller;
    ASSERT_TRUE(caller.Call(kOwnNumber));
    // The loop runs until the parts exceed the block. With 11024 bytes, 86 parts make 11008 and
    // still fit, and the 87th brings the sum to 11136.
    for (std::size_t sent = 0; sent <= DataBlock::kCapacity; sent += 128)
        caller.SendPart(128, true);
    EXPECT_TRUE(caller.Ended());
    EXPECT_TRUE(RawEnded());
    // The parts that did fit are not passed on as a command, and their block goes back to the
    // pool.
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(manager_.AcceptedLine(0).BlocksInUse(), 0u);
    EXPECT_THAT(screen_, Contains(HasSubstr("Received command longer than 11024 bytes")));
}

TEST_F(IsdnLineTest, BlocksStillOnTheirWayGoBackToThePoolWhenTheCallEnds) {
    // Set before the listener starts, because the line's step reads it on another thread. 20
    // answers of 1000 bytes are more than can go out while the far end confirms nothing.
    answerBlocks_ = 20;
    TakeRaw();
    Listen();
    ASSERT_TRUE(Listening(*handler_));
    FarEnd caller;
    ASSERT_TRUE(caller.Call(kOwnNumber));
    caller.SendPart(20, false);
    // The far end answers no data: most of the blocks wait for their confirmations, or to be put.
    ASSERT_TRUE(RunUntil([&] { return Commands().size() == 1; }));
    EXPECT_GT(manager_.AcceptedLine(0).BlocksInUse(), 0u);
    caller.HangUp();
    // Only now does the far end read its messages again. It answers the data that has piled up
    // until it meets the end of the call.
    EXPECT_TRUE(caller.Ended());
    EXPECT_TRUE(RawEnded());
    // Polled rather than checked once, since the last blocks may come back a little after the step
    // has seen the end of the call.
    EXPECT_TRUE(RunUntil([&] { return manager_.AcceptedLine(0).BlocksInUse() == 0; }));
}

TEST_F(IsdnLineTest, AResetInMidCommandEndsTheCall) {
    TakeRaw();
    Listen();
    ASSERT_TRUE(Listening(*handler_));
    FarEnd caller;
    ASSERT_TRUE(caller.Call(kOwnNumber));
    caller.SendPart(128, true);
    // The one block in use holds the command begun with the first part, so the reset is certain to
    // strike in the middle of it.
    ASSERT_TRUE(RunUntil([&] { return manager_.AcceptedLine(0).BlocksInUse() == 1; }));
    capi_.ResetB3(manager_.AcceptedLine(0).Registration().appl_ID());
    EXPECT_TRUE(caller.Ended());
    EXPECT_TRUE(RawEnded());
    // The half-built command is dropped and its block returned, although no last part ever came.
    EXPECT_EQ(manager_.AcceptedLine(0).BlocksInUse(), 0u);
    ProcessEvents();
    EXPECT_THAT(screen_, Contains("Reset Layer 3"));
}

} // namespace
} // namespace qx5
