#pragma once

#include "common/trace/trace_writers.h"
#include "oftp/capi/capi_handle.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/line/isdn_data_phase.h"

#include <atomic>
#include <condition_variable>

namespace qx5 {

/// The state of an ISDN call, from the first CAPI request to the end of the physical connection.
enum class ConnectStates {
    noConnect,
    conStarted,
    waitB1,
    waitB1Active,
    connectB1,
    waitB3,
    waitB3Active,
    connectB3,
    discActiveB3,
    discPassiveB3,
    discActive,
    discPassive
};

/// One OFTP connection over an ISDN B channel: X.75 on layer 2 and X.25 (ISO 8208) on layer 3, both run by the
/// controller through CAPI 2.0. Every OFTP command is one X.25 packet sequence, its parts joined by the more-data
/// flag.
///
/// The line owns its CAPI registration and a thread that waits in CAPI for the next message and then runs one step
/// of the session, which calls `DialNumber`, `WaitForCall` or `WorkLoop` to take that message. The registration is
/// used by that thread alone, but while it is parked, when the manager's thread runs a step instead; `Release` (any
/// thread) releases the registration, which ends the wait.
class L3ISDNLine final : public L3AbstractOFTPLine {
public:
    static constexpr std::size_t kSmallPacket = 128;
    static constexpr std::size_t kLargePacket = 1024;
    /// The partner's `x25Blocksize` that asks for packets of `kLargePacket` bytes.
    static constexpr int kLargePacketCode = 10;

    /// An outgoing call to `partner.isdnNumber`, placed by `RegisterL3Active`.
    static std::unique_ptr<L3ISDNLine> CreateActive(std::unique_ptr<oftp::CapiHandle> registration, TGPID jobId,
                                                    int lineNumber, std::uint16_t b2protocol, NetWorkParams partner,
                                                    NetWorkParams own);
    /// A call that the listener has accepted with `plci` on `registration`; announced at once.
    static std::unique_ptr<L3ISDNLine> CreatePassive(std::unique_ptr<oftp::CapiHandle> registration,
                                                     const std::string& calledNumber, int lineNumber,
                                                     std::uint32_t plci, NetWorkParams caller, NetWorkParams own);
    /// Ends the thread, releases the registration and reports `ConnectionClosed`.
    ~L3ISDNLine() override;

    TL3Type GetL3Type() const override { return TL3Type::l3tISDN; }
    void DisconnectCall() override;
    bool IsLevel3Idle() const override { return cState_ == ConnectStates::noConnect; }

    L3Output DialNumber(L3Input input, const std::string& prefix, const NetWorkParams& partner) override;
    L3Output WaitForCall(L3Input input) override;
    L3Output WorkLoop() override;

    PooledBlock GetData() override;
    bool IsSendingEmpty() const override { return data_.NothingWaits() && capi_->SendingQueueEmpty(); }
    void SendDataBlock(PooledBlock sent, std::uint16_t size) override;

    bool RegisterL3(StepCallback step) override;
    bool RegisterL3Active(StepCallback step) override;
    void Release() override;
    void SaveSuspend() override;
    void SaveResume() override;
    void CutOffCaller() override;
    void StepAt(SteadyTime when) override { stepAt_ = when.time_since_epoch().count(); }
    void RequestStep() override { stepWanted_ = true; }

    /// Keeps the flag and runs the first step of the call, which takes no message.
    L3Output CallNumber(const NetWorkParams& partner, const std::string& prefix, bool testLegal);
    /// Asks the thread to end; it does at its next wake-up.
    void TerminateThread() { terminated_ = true; }

    ConnectStates State() const { return cState_; }
    std::size_t X25Blocksize() const { return x25Blocksize_; }
    std::uint16_t B2Protocol() const { return b2protocol_; }
    const std::string& OwnX25() const { return ownX25_; }
    oftp::CapiHandle& Registration() { return *capi_; }

private:
    L3ISDNLine(std::unique_ptr<oftp::CapiHandle> registration, NetWorkParams own, NetWorkParams partner,
               TOFTPParams params, ConnectStates state, std::uint16_t b2protocol);

    void Run();
    bool StartThread();
    void WaitWhileSuspended();
    /// The last data step moved data, or data wait for their confirmation: the next message is likely to follow.
    bool DataFlowing() const;
    /// Looks for a message for a few microseconds without sleeping; true when one came.
    bool PollCapi();

    /// The parts of one step that all three share: fetches one message, or none. `noteError`: CAPI's error number
    /// becomes the line's.
    std::optional<oftp::CapiMessage> Fetch(bool noteError);
    void Respond(oftp::CapiMessage response);
    void Send(oftp::CapiMessage request);
    void TraceMessage(std::string_view direction, const oftp::CapiMessage& message) const;

    /// The set-up of the call, outgoing or accepted; true when the message was one of it.
    bool SetUp(const oftp::CapiMessage& message, L3Output& result);
    void SendConnectB3();
    /// The end of a call; true when the message was one of it.
    bool CallEnd(const oftp::CapiMessage& message, L3Output& result, bool keepStateOnB3Ind);
    void RefuseCall(const oftp::CapiMessage& message, bool userBusyForOwnNumber);
    void ChargingUnits(const oftp::CapiMessage& message);
    /// The messages of a data step that are not data: a reset, the end of the call, and what the set-up shares.
    L3Output CallControl(const oftp::CapiMessage& message, L3Output result);
    void DataIndication(const oftp::CapiMessage& message, L3Output& result);
    void Unexpected(const oftp::CapiMessage& message, bool decimal) const;
    /// Releases the call of the line's own accord: its end then reaches the session as `n_disconnect_ind`.
    void EndCall();

    std::unique_ptr<oftp::CapiHandle> capi_;
    ODbgISDN trace_;
    std::atomic<ConnectStates> cState_;
    std::size_t x25Blocksize_ = kSmallPacket;
    std::uint16_t b2protocol_;
    std::uint32_t plci_ = 0;
    std::uint32_t ncci_ = 0;
    bool testingLegal_ = false;
    bool accepted_ = false;
    bool endedByLine_ = false;
    std::atomic<bool> cutOff_ = false;
    std::string ownX25_;
    IsdnDataPhase data_;

    StepCallback step_;
    std::atomic<bool> terminated_ = false;
    /// The last step took a message (it runs on the line's thread, or on the manager's while that one is parked).
    std::atomic<bool> fetched_ = false;
    /// The last step found CAPI's queue empty: the thread waits before the next.
    std::atomic<bool> drained_ = false;
    std::atomic<bool> stepWanted_ = false;
    /// The last data step took a data part or a confirmation of one.
    std::atomic<bool> movedData_ = false;
    std::atomic<SteadyTime::rep> stepAt_{0};

    std::mutex suspendMutex_;
    std::condition_variable resumed_;
    bool suspendRequested_ = false;
    bool resumeSignalled_ = false;
};

} // namespace qx5
