/*
 * Runs `CapiHandle` against the simulated network of `TestCapi`. Two handles on one library play
 * caller and listener from a single thread: a test sends on one end, then waits for and fetches
 * what arrives at the other. `Connect` brings such a pair to the data phase, and its steps must
 * keep their order because `Expect` takes whatever message comes next. The remaining tests provoke
 * failures by filling the send queue, injecting bytes, or using a handle with no valid
 * registration.
 */
#include "oftp/capi/capi_builders.h"
#include "oftp/capi/capi_handle.h"
#include "oftp/capi/capi_info.h"

#include "common/support/core_fixture.h"
#include "oftp/support/test_capi.h"

namespace qx5::oftp {
namespace {

using namespace std::chrono_literals;

class CapiHandleTest : public test::CoreTest {
protected:
    explicit CapiHandleTest(test::TestCapi::Network network = {}) : capi_(network), info_(capi_.MakeCapiInfo()) {}

    const CapiLibrary* Library() const { return info_->Library(); }

    /// The next message of `handle`, waiting for it.
    static CapiReceived Next(CapiHandle& handle) {
        // `EXPECT` and not `ASSERT`, which cannot be used in a function that returns a value. A
        // timeout therefore marks the test as failed and carries on.
        EXPECT_TRUE(handle.WaitCapi(10s));
        CapiReceived received = handle.Get_Message();
        EXPECT_TRUE(received.msg.has_value());
        return received;
    }
    static CapiMessage Expect(CapiHandle& handle, CapiCommand command, CapiSubcommand subcommand) {
        CapiReceived received = Next(handle);
        // Without this check the lines below would read an empty optional.
        if (!received.msg)
            return {};
        EXPECT_TRUE(received.msg->Is(command, subcommand))
            << std::hex << int(received.msg->header.command) << "/" << int(received.msg->header.subcommand);
        return *received.msg;
    }

    /// A call from `caller` to `listener`, up to the data phase. Gives the NCCIs of both ends.
    std::pair<std::uint32_t, std::uint32_t> Connect(CapiHandle& caller, CapiHandle& listener) {
        // The listener has to listen before the call is made, since CAPI offers incoming calls
        // only to applications that asked for them.
        listener.Send_Message(ListenReqInit(1, kCipMaskUnrestrictedDigital));
        const CapiReceived listening = Next(listener);
        EXPECT_TRUE(listening.msg->Is(CapiCommand::cListen, CapiSubcommand::scConf));
        EXPECT_EQ(listening.msg->As<ListenConf>()->info, 0);
        // The confirmation comes with the request it confirms.
        EXPECT_TRUE(listening.msgSend && listening.msgSend->As<ListenReq>());

        EXPECT_TRUE(caller.Send_Message(ConnectReqInit(1, "0711", "4567", kB2X75, "")));
        const CapiReceived confirmed = Next(caller);
        EXPECT_EQ(confirmed.msg->As<ConnectConf>()->info, 0);
        EXPECT_TRUE(confirmed.msgSend && confirmed.msgSend->As<ConnectReq>());
        const CapiMessage call = Expect(listener, CapiCommand::cConnect, CapiSubcommand::scInd);
        // The called number still carries its leading type byte here, so it is compared through
        // `CompNumbers` and not as text.
        EXPECT_TRUE(CompNumbers(call.As<ConnectInd>()->calledPartyNumber, "4567"));
        EXPECT_EQ(CallingNumberOf(*call.As<ConnectInd>()), "0711");
        EXPECT_TRUE(listener.Respond_Message(ConnectRespInit(call, ConnectReject::accept, kB2X75)));
        // Both ends are told that the call is active. Each indication has to be fetched and
        // answered here, or the next `Expect` on that end would find it in place of the message it
        // wants.
        for (CapiHandle* end : {&caller, &listener})
            end->Respond_Message(
                ConnectActiveRespInit(Expect(*end, CapiCommand::cConnectActive, CapiSubcommand::scInd)));

        // The PLCI comes from the caller's own confirmation; the one in the listener's indication
        // belongs to the other end.
        const std::uint32_t plci = confirmed.msg->As<ConnectConf>()->plci;
        caller.Send_Message(ConnectB3ReqInit(plci, {.called = "4567", .calling = "0711"}));
        const std::uint32_t callerNcci =
            Expect(caller, CapiCommand::cConnectB3, CapiSubcommand::scConf).As<ConnectB3Conf>()->ncci;
        const CapiMessage b3 = Expect(listener, CapiCommand::cConnectB3, CapiSubcommand::scInd);
        EXPECT_EQ(ReadNcpiAddresses(b3.As<ConnectB3Ind>()->ncpi).calling, "0711");
        listener.Respond_Message(ConnectB3RespInit(b3, ConnectReject::accept));
        for (CapiHandle* end : {&caller, &listener})
            end->Respond_Message(
                ConnectB3ActiveRespInit(Expect(*end, CapiCommand::cConnectB3Active, CapiSubcommand::scInd)));
        // Each end knows the connection under its own NCCI: the caller from the confirmation, the
        // listener from the indication. Data must be sent with the number of the sending end.
        return {callerNcci, b3.As<ConnectB3Ind>()->ncci};
    }

    // Declared before `info_`, which is made from it: members are built in this order and
    // destroyed in reverse.
    test::TestCapi capi_;
    std::unique_ptr<TCapiInfo> info_;
};

TEST_F(CapiHandleTest, ProfilesOfTheControllers) {
    const test::TestCapi two({.controllers = 2, .channels = 2, .v42bis = false});
    const auto info = two.MakeCapiInfo();
    EXPECT_TRUE(info->cAvailable());
    EXPECT_EQ(info->MaxController(), 2);
    // Channels are summed over the controllers: 2 * 2 = 4.
    EXPECT_EQ(info->MaxChannel(), 4);
    EXPECT_EQ(info->GetProfile(1).numBChannels, 2);
    EXPECT_FALSE(info->GetV42bis(1));
    EXPECT_TRUE(info->GetV42bis(0));
    EXPECT_EQ(info->VerifySelectedController(2), 2);
    // A selection outside 1 to 2 falls back to controller 1, so 3 and 0 both give 1.
    EXPECT_EQ(info->VerifySelectedController(3), 1);
    EXPECT_EQ(info->VerifySelectedController(0), 1);
}

TEST_F(CapiHandleTest, WithoutLibraryOrControllerIsdnIsUnavailableAndSaysWhy) {
    std::string why;
    EXPECT_EQ(CapiLibrary::Open(why, (Root() / "libcapi20.so.3").string()), nullptr);
    EXPECT_THAT(why, ::testing::HasSubstr("libcapi20.so.3"));
    const TCapiInfo missing(nullptr, Format(Tr("The CAPI 2.0 library could not be loaded: %s"), why));
    EXPECT_FALSE(missing.cAvailable());
    EXPECT_THAT(missing.UnavailableReason(), ::testing::HasSubstr("libcapi20.so.3"));
    // A handle without a library can still be built and called: registration fails and a fetch
    // gives no message.
    CapiHandle handle(missing.Library());
    EXPECT_FALSE(handle.Register_Api(1));
    EXPECT_FALSE(handle.Get_Message().msg);

    // Here the library is present but reports no controller, which has to give a reason too.
    const test::TestCapi none({.controllers = 0});
    const auto empty = none.MakeCapiInfo();
    EXPECT_FALSE(empty->cAvailable());
    EXPECT_FALSE(empty->UnavailableReason().empty());
}

TEST_F(CapiHandleTest, RequestsAreNumberedFromTwoAndWrapAfter126) {
    CapiHandle handle(Library());
    ASSERT_TRUE(handle.Register_Api(1));
    std::vector<std::uint16_t> numbers;
    // A confirmation bears the number of its request, so the numbers can be read from the answers.
    // The first request takes 2, the 125th takes 126, the 126th wraps to 1 and the 127th is 2
    // again; 0 is not used. Fetching each answer at once keeps the queues from filling up.
    for (int i = 0; i < 127; ++i) {
        handle.Send_Message(ListenReqInit(1, 0));
        numbers.push_back(Next(handle).msg->header.msgNr);
    }
    EXPECT_EQ(numbers.front(), 2);
    EXPECT_EQ(numbers[124], 126);
    EXPECT_EQ(numbers[125], 1);
    EXPECT_EQ(numbers[126], 2);
}

TEST_F(CapiHandleTest, DataWaitBeyondTheWindowAndGoOutAfterAConfirmation) {
    CapiHandle caller(Library()), listener(Library());
    ASSERT_TRUE(caller.Register_Api(1));
    ASSERT_TRUE(listener.Register_Api(1));
    const auto [ncci, peerNcci] = Connect(caller, listener);

    // Requests carry the address of a block and not its bytes, so `blocks` must outlive the
    // sending. Each block is filled with its index and sent under the handle index + 1, which
    // tells the blocks apart on arrival.
    std::vector<std::array<std::uint8_t, 128>> blocks(8);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].fill(std::uint8_t(i));
        EXPECT_TRUE(caller.Send_Data(DataB3ReqInit(ncci, blocks[i], std::uint16_t(i + 1))));
    }
    // The receiver's window holds 7, so 7 go out and are confirmed; the eighth waits for room in ours.
    EXPECT_EQ(caller.dataCount(), 7);
    EXPECT_FALSE(caller.SendingQueueEmpty());
    std::vector<CapiMessage> received;
    for (int i = 0; i < 7; ++i)
        received.push_back(Expect(listener, CapiCommand::cDataB3, CapiSubcommand::scInd));
    EXPECT_EQ(DataOf(*received[6].As<DataB3Ind>())[0], 6);

    const CapiReceived conf = Next(caller);
    ASSERT_TRUE(conf.msg->Is(CapiCommand::cDataB3, CapiSubcommand::scConf));
    EXPECT_EQ(conf.msg->As<DataB3Conf>()->dataHandle, 1);
    ASSERT_TRUE(conf.msgSend);
    // The confirmation brings back its request with the same data pointer, so the owner can tell
    // which buffer is finished with.
    EXPECT_EQ(conf.msgSend->As<DataB3Req>()->data.data(), blocks[0].data());
    // The confirmed block is taken off the count before the queue is tried, as the eighth block
    // needs that place: 7 - 1 + 1 gives 7 again.
    caller.DataConfirmed();
    caller.SendFromQueue();
    EXPECT_TRUE(caller.SendingQueueEmpty());
    EXPECT_EQ(caller.dataCount(), 7);

    // The listener answers; the eighth block arrives whole.
    listener.Respond_Message(DataB3RespInit(received[0]));
    // This block could not arrive earlier: the receiver's window was full until the first block
    // was answered.
    const CapiMessage eighth = Expect(listener, CapiCommand::cDataB3, CapiSubcommand::scInd);
    const auto data = DataOf(*eighth.As<DataB3Ind>());
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.end()), std::vector<std::uint8_t>(128, 7));
    EXPECT_FALSE(caller.fatalError());
    EXPECT_FALSE(listener.fatalError());
}

TEST_F(CapiHandleTest, AFullSendQueueIsNoErrorTheMessageWaits) {
    CapiHandle handle(Library());
    ASSERT_TRUE(handle.Register_Api(1));
    // One message is turned away; the next attempt goes through.
    capi_.FillSendQueue(handle.appl_ID(), 1);
    // False together with error number 0 means that the message is kept for later. Callers must
    // not treat it as a failure or send it a second time.
    EXPECT_FALSE(handle.Send_Message(ListenReqInit(1, kCipMaskUnrestrictedDigital)));
    EXPECT_TRUE(handle.sendFull());
    EXPECT_EQ(handle.errorNum(), 0u);
    EXPECT_FALSE(handle.SendingQueueEmpty());
    // Nothing has reached CAPI yet, so no confirmation can be waiting.
    EXPECT_EQ(capi_.Waiting(handle.appl_ID()), 0u);

    handle.SendFromQueue();
    EXPECT_TRUE(handle.SendingQueueEmpty());
    const CapiReceived conf = Next(handle);
    EXPECT_TRUE(conf.msg->Is(CapiCommand::cListen, CapiSubcommand::scConf));
    EXPECT_TRUE(conf.msgSend.has_value()) << "the request went back to the queue of unconfirmed ones";

    // Responses wait in the same way; dropping the requests keeps them.
    capi_.FillSendQueue(handle.appl_ID(), 2);
    // Both messages are turned away, so a response and a request wait together. After
    // `RemoveRequests` the queue is still not empty, because the response stays: CAPI is owed an
    // answer to its indication.
    EXPECT_FALSE(handle.Respond_Message(CapiMessage::Of(DisconnectResp{.plci = 0x101})));
    EXPECT_FALSE(handle.Send_Message(ConnectReqInit(1, "1", "2", 0, "")));
    handle.RemoveRequests();
    EXPECT_FALSE(handle.SendingQueueEmpty());
    EXPECT_FALSE(handle.fatalError());
}

TEST_F(CapiHandleTest, CapiErrorsAreReportedAndEndTheOwnersWork) {
    CapiHandle handle(Library());
    ASSERT_TRUE(handle.Register_Api(1));
    handle.SetMsgID(ConnectionId{7});

    // A message from CAPI that does not fit is as fatal as an error of CAPI itself.
    const std::uint8_t broken[] = {9, 0, std::uint8_t(handle.appl_ID()), 0, 0x04, 0x82, 1, 0, 1};
    capi_.Inject(handle.appl_ID(), broken);
    EXPECT_TRUE(handle.WaitCapi(10s));
    EXPECT_FALSE(handle.Get_Message().msg);
    EXPECT_TRUE(handle.fatalError());
    EXPECT_EQ(handle.errorNum(), kCapiIllegalMessage);

    CapiHandle released(Library());
    ASSERT_TRUE(released.Register_Api(1));
    released.Release_Api();
    EXPECT_FALSE(released.isRegistered());
    EXPECT_TRUE(released.WaitCapi(10s)) << "a released registration wakes its thread";
    // The result is true although the registration is gone, so the owner has to look at
    // `fatalError` to learn that its work is over.
    EXPECT_TRUE(released.Respond_Message(CapiMessage::Of(DisconnectResp{.plci = 0x101})));
    EXPECT_TRUE(released.fatalError());

    // A registration that failed: its wait returns at once, so its owner must hear from the fetch that it is over.
    CapiHandle unregistered(Library());
    EXPECT_TRUE(unregistered.WaitCapi(10s));
    EXPECT_FALSE(unregistered.Get_Message().msg);
    EXPECT_TRUE(unregistered.fatalError());
    EXPECT_EQ(unregistered.errorNum(), kCapiIllegalApplication);
}

TEST_F(CapiHandleTest, AWaitEndsAfterItsTimeOut) {
    CapiHandle handle(Library());
    ASSERT_TRUE(handle.Register_Api(1));
    // Nothing was sent, so no message can end the wait early, and false stands for the time that
    // ran out.
    EXPECT_FALSE(handle.WaitCapi(1ms));
}

} // namespace
} // namespace qx5::oftp
