#pragma once

#include "common/trace/trace_writers.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/line/line_messages.h"
#include "oftp/line/partner_address.h"
#include "oftp/line/stream_receiver.h"
#include "oftp/line/stream_send_queue.h"
#include "platform/net/poll_wait.h"
#include "platform/net/tcp_socket.h"

#include <atomic>
#include <optional>

namespace qx5 {

/// One OFTP session over one TCP connection (IPv4), on a thread of its own that waits in `poll` for the socket and
/// its message queue. Every command travels in one Stream Transmission Buffer: a 4-byte header, then the command
/// (RFC 5024, 10.2).
///
/// Threads: everything runs on the line thread, but the first session step of an accepted line (on the listener
/// thread, before the line thread exists) and the steps that the manager thread runs while the line is parked.
/// `SaveSuspend`, `SaveResume`, `RequestStep`, `Release` and `DisconnectCall` may be called from any thread; they only
/// post.
///
/// A line with another stream under the framing (TLS) derives from it and replaces the protected byte operations.
class L3TCPIPLine : public L3AbstractOFTPLine {
public:
    static constexpr int kDefaultPort = kDefaultOftpPort;
    static constexpr std::size_t kHeaderSize = StreamReceiver::kHeaderSize;
    /// The longest wait of the line thread.
    static constexpr std::chrono::milliseconds kLongestWait{180000};

    /// An outgoing line; no connection id until `RegisterL3Active`. `type` names a derived line's transport, `trace`
    /// its own trace writer (else the line takes the TCP/IP trace).
    L3TCPIPLine(NetWorkParams own, TGPID jobId, NetWorkParams partner, TL3Type type = TL3Type::l3tTCPIP,
                std::unique_ptr<ODbgTCPIP> trace = nullptr);
    /// An accepted line, announced at once.
    L3TCPIPLine(TcpSocket socket, NetWorkParams partner, NetWorkParams own, TL3Type type = TL3Type::l3tTCPIP,
                std::unique_ptr<ODbgTCPIP> trace = nullptr);
    /// Ends the thread and reports `ConnectionClosed`. A derived line calls `StopThread` in its own destructor, so
    /// that the thread never runs into a part that is gone.
    ~L3TCPIPLine() override;
    void StopThread();

    TL3Type GetL3Type() const override { return TL3Type::l3tTCPIP; }
    void DisconnectCall() override;

    bool IsLevel3Idle() const override { return !socketOpen_; }

    L3Output DialNumber(L3Input input, const std::string& prefix, const NetWorkParams& partner) override;
    L3Output WaitForCall(L3Input input) override;
    L3Output WorkLoop() override;

    PooledBlock GetData() override;
    bool IsSendingEmpty() const override;
    void SendDataBlock(PooledBlock sent, std::uint16_t size) override;

    bool RegisterL3(StepCallback step) override;
    bool RegisterL3Active(StepCallback step) override;
    void Release() override;
    void SaveSuspend() override;
    void SaveResume() override;
    void CutOffCaller() override;
    /// Ends an accepted call whose caller has not logged in: another caller needs its place. It only posts, so any
    /// thread may call it, also under its listener's admission lock, and before the line's thread runs.
    void SendAway() { queue_.Post(LineMsg::SentAway); }
    void RequestStep() override;
    void StepAt(SteadyTime when) override { stepAt_ = when; }

protected:
    /// The bytes under the framing; plain TCP here. Receiving reads ahead, so that the header and the command of
    /// each block, and the blocks that came together, cost one read of the socket rather than two for each.
    virtual SocketTransfer SendBytes(std::span<const std::uint8_t> data) { return socket_.Send(data); }
    virtual SocketTransfer ReceiveBytes(std::span<std::uint8_t> room) { return readAhead_.Receive(socket_, room); }
    /// Bytes that the stream holds already, which the socket no longer signals.
    virtual bool BytesBuffered() const { return readAhead_.Buffered(); }
    /// The connection is up: a stream above TCP may begin its own handshake here. `n_connect_conf` when the line
    /// may carry commands, `busy` while the handshake goes on (it runs in `ReceiveBytes` and `SendBytes`), or
    /// `n_disconnect_ind` with the line failed.
    virtual L3Output Connected() { return L3Output::n_connect_conf; }
    /// The port called when the partner's address names none.
    virtual int DefaultPort() const { return kDefaultPort; }
    /// The dotted address that an outgoing line connects to, once resolved.
    const std::string& ConnectedAddress() const { return resolvedAddress_; }
    TcpSocket& Socket() { return socket_; }
    /// The bytes of the command being received so far; empty while its header is read.
    std::span<const std::uint8_t> CommandSoFar() const { return receiver_.CommandSoFar(); }
    ODbgTCPIP& Trace() { return *trace_; }
    /// Wire bytes as the trace writers take them.
    static BytesView AsView(std::span<const std::uint8_t> bytes) {
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }

private:
    /// Network events fetched and not yet taken by a session step.
    struct Events {
        bool connect = false;
        bool read = false;
        bool close = false;
        bool write = false;
        int error = 0; ///< of the event that failed
        bool Any() const { return connect || read || close || write; }
    };

    void Run(const std::stop_token& stop);
    bool InitThread(const std::stop_token& stop);
    /// False when the thread is to end.
    bool InternalMessage(LineMsg message);
    void WaitWhileSuspended();
    /// `timedOut`: the longest wait has passed without anything happening.
    void NetworkMessage(const PollEntry& socket, bool timedOut);
    /// Calls the session while it takes events.
    void CallSession();
    bool Consumable() const;
    /// The pool has a block for the next command, or the one being read has one.
    bool MayReceive() const { return receiver_.Receiving() || BlocksInUse() < kPoolSize; }
    L3Output RecvBuffer();
    void SendBuffer();
    L3Output Disconnected(std::string_view trace);
    void DoN_DISC_RQ();
    void CloseSocket();
    std::string Address() const { return PartnerNetwork().ipAddress; }

    const bool accepted_;
    std::string resolvedAddress_;
    std::unique_ptr<ODbgTCPIP> trace_;
    TcpSocket socket_;
    std::atomic<bool> socketOpen_ = false;
    bool connecting_ = false;
    bool endThread_ = false;
    std::optional<SteadyTime> stepAt_; ///< a session step is due then, whatever arrives
    StepCallback handleMsg_;
    Events events_;
    std::uint64_t taken_ = 0; ///< events taken by session steps, so that a step that takes none ends the calls

    /// Bytes went to the partner since the thread last waited: its answer is due.
    std::atomic<bool> wrote_ = false;
    AnswerWait answerWait_;
    SocketReadAhead readAhead_;
    StreamReceiver receiver_;
    StreamSendQueue sendQueue_;
    LineMessageQueue queue_;
};

} // namespace qx5
