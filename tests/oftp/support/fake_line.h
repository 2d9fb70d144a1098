#pragma once

#include "oftp/line/abstract_oftp_line.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx5::test {

/// An OFTP line without a socket: what it sends is kept (and handed to its peer, if any); what it is to receive is
/// queued by the test or by the peer. It runs no thread: a test calls the step routine itself.
class FakeLine : public L3AbstractOFTPLine {
public:
    /// `partner` tells how the partner is reached, such as the caller's address.
    explicit FakeLine(TL3Type type = TL3Type::l3tTCPIP, bool incoming = false, NetWorkParams partner = {});

    /// Joins two lines, as a connection does.
    static void Connect(FakeLine& a, FakeLine& b);

    /// Queues a command to be received.
    void Receive(std::string command) { inbox.push_back(std::move(command)); }
    /// The line has failed with the socket error `error`; 0 mends it.
    void FailWith(std::int32_t error) { Fail(error); }
    /// The partner hangs up once the queued commands are read.
    void HangUp() { hungUp_ = true; }

    std::vector<std::string> sent;
    std::deque<std::string> inbox;
    StepCallback step;
    int disconnects = 0;
    int stepRequests = 0;

    TL3Type GetL3Type() const override { return type_; }
    void DisconnectCall() override;
    bool HasThread() const override { return true; }
    bool ThreadRunning() const override { return running; }
    bool IsLevel3Idle() const override { return closed_ && inbox.empty(); }
    L3Output DialNumber(L3Input input, const std::string& prefix, const NetWorkParams& partner) override;
    L3Output WaitForCall(L3Input input) override;
    L3Output WorkLoop() override;
    PooledBlock GetData() override;
    bool IsSendingEmpty() const override { return true; }
    void SendDataBlock(PooledBlock block, std::uint16_t size) override;
    bool RegisterL3(StepCallback callback) override;
    bool RegisterL3Active(StepCallback callback) override;
    void Release() override { running = false; }
    void SaveSuspend() override { SetSuspended(true); }
    void SaveResume() override { SetSuspended(false); }
    /// The fake's line thread is its caller: a step asked for runs at once, through the registered step routine.
    void RequestStep() override {
        ++stepRequests;
        if (step)
            step();
    }
    /// Kept for the test, which runs the step itself.
    void StepAt(SteadyTime when) override { stepAt = when; }
    std::optional<SteadyTime> stepAt;

    bool running = true;
    /// Runs at the start of each `WorkLoop`: a test may throw from it, as a broken line would.
    std::function<void()> onWork;
    /// Runs for each command handed to the line: a test may fail the line with it, as a socket would, and then the
    /// command does not arrive.
    std::function<void(std::string_view command)> onSend;
    bool connectable = true; ///< an outgoing call comes about

private:
    TL3Type type_;
    FakeLine* peer_ = nullptr;
    bool connected_ = false;
    bool closed_ = false;
    bool hungUp_ = false;
};

} // namespace qx5::test
