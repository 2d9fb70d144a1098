#include "oftp/line/tcpip_line.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/trace/debug_manager.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "platform/network_info.h"
#include "platform/services.h"
#include "platform/system/call_stack.h"
#include "platform/system_info.h"

namespace qx5 {
namespace {

/// The given trace writer, or the TCP/IP line's own.
std::unique_ptr<ODbgTCPIP> TakeTrace(std::unique_ptr<ODbgTCPIP> given) {
    if (given)
        return given;
    auto* traces = FindService<TDebugManager>();
    return std::make_unique<ODbgTCPIP>(traces ? traces->GetTCPIPDebugger() : ODbgTCPIP());
}

} // namespace

L3TCPIPLine::L3TCPIPLine(NetWorkParams own, TGPID jobId, NetWorkParams partner, TL3Type type,
                         std::unique_ptr<ODbgTCPIP> trace)
    : L3AbstractOFTPLine(own, partner, TOFTPParams(type, jobId, own.ipAddress, partner.ipAddress, false)),
      accepted_(false), trace_(TakeTrace(std::move(trace))), receiver_(*trace_) {}

L3TCPIPLine::L3TCPIPLine(TcpSocket socket, NetWorkParams partner, NetWorkParams own, TL3Type type,
                         std::unique_ptr<ODbgTCPIP> trace)
    : L3AbstractOFTPLine(own, partner, TOFTPParams(type, 0, own.ipAddress, partner.ipAddress, true)), accepted_(true),
      trace_(TakeTrace(std::move(trace))), socket_(std::move(socket)), receiver_(*trace_) {
    socketOpen_ = static_cast<bool>(socket_);
    BeginConnection();
}

L3TCPIPLine::~L3TCPIPLine() {
    // The place goes once the thread has ended, so that the listener's places bound its threads, and before the
    // queue that a caller who needs the place posts to.
    StopThread();
    ReleaseAdmission();
    if (ConnId() != kNoConnection)
        OdetteInterface().ConnectionClosed(ConnId(), ConnSuccess());
}

// Start and the thread

bool L3TCPIPLine::RegisterL3(StepCallback step) {
    ResetPool(kHeaderSize);
    handleMsg_ = std::move(step);
    handleMsg_();
    return LineThread().Start([this](const std::stop_token& stop) { Run(stop); });
}

bool L3TCPIPLine::RegisterL3Active(StepCallback step) {
    BeginConnection();
    ResetPool(kHeaderSize);
    handleMsg_ = std::move(step);
    int error = 0;
    socket_ = TcpSocket::Open(error);
    if (!socket_) {
        Fail(error);
        return false;
    }
    if (!LineThread().Start([this](const std::stop_token& stop) { Run(stop); })) {
        CloseSocket();
        return false;
    }
    return true;
}

void L3TCPIPLine::Run(const std::stop_token& stop) {
    SetThreadName(GetL3Type() == TL3Type::l3tTLS ? "QX5 - TLS Line Thread" : "QX5 - TCPIP line");
    try {
        if (InitThread(stop)) {
            while (!endThread_ && !stop.stop_requested()) {
                std::array<PollEntry, 2> entries{};
                entries[0] = {.fd = queue_.Fd(), .read = true};
                const bool open = static_cast<bool>(socket_);
                entries[1] = {.fd = open ? socket_.Fd() : -1,
                              .read = open && !connecting_ && MayReceive() && !events_.close,
                              .write = open && (connecting_ || sendQueue_.Full())};
                if (BytesBuffered() && !events_.read)
                    events_.read = true;
                std::chrono::milliseconds wait = Consumable() ? std::chrono::milliseconds(0) : kLongestWait;
                if (stepAt_)
                    wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(*stepAt_ - SteadyNow()),
                                      std::chrono::milliseconds(0), wait);
                // What was written stays due until a wait that may sleep.
                answerWait_.Wait(entries, wait, wait.count() != 0 && wrote_.exchange(false));
                if (entries[0].readable)
                    queue_.ClearWake();
                bool goOn = true;
                while (goOn && !endThread_) {
                    const auto message = queue_.Take();
                    if (!message)
                        break;
                    goOn = InternalMessage(*message);
                }
                if (!goOn || endThread_)
                    break;
                const bool due = stepAt_ && SteadyNow() >= *stepAt_;
                if (due)
                    stepAt_.reset();
                NetworkMessage(entries[1],
                               due || (!entries[0].readable && !entries[1].readable && !entries[1].writable));
            }
        }
    } catch (const std::exception& error) {
        // The trace is the maintainer's: it keeps the class and the stack, which the log's detail has as well.
        ReportFault(error, Tr("The line's thread has ended; the connection is closed."));
        OdetteInterface().ScreenWriteLn(ConnId(), Format(Tr("Fatal error: %s"), FaultText(error)));
        trace_->ExceptionOutput(Describe(error) + "\n" + JoinStrings(CallStack(), "\n"));
    }
    CloseSocket();
}

bool L3TCPIPLine::InitThread(const std::stop_token& stop) {
    if (accepted_)
        return true;
    const auto [host, port] = SplitPartnerAddress(PartnerNetwork().ipAddress, DefaultPort());
    const ResolvedAddress resolved = ResolveIPv4(host, stop);
    if (resolved.error != 0) {
        Fail(resolved.error);
        handleMsg_();
        return false;
    }
    resolvedAddress_ = resolved.address;
    if (resolved.address != host)
        OdetteInterface().ScreenWriteLn(ConnId(), "Resolved IP: " + resolved.address);
    const int error = socket_.StartConnect(resolved.address, port);
    if (error != 0 && error != socket_error::kWouldBlock) {
        Fail(error);
        handleMsg_();
        return false;
    }
    connecting_ = error != 0;
    events_.connect = error == 0;
    socketOpen_ = true;
    return true;
}

void L3TCPIPLine::StopThread() {
    if (HasThread()) {
        Release();
        LineThread().Join();
    }
}

// Messages

bool L3TCPIPLine::InternalMessage(LineMsg message) {
    switch (message) {
    case LineMsg::Terminate: CloseSocket(); return false;
    case LineMsg::Disconnect:
        DoN_DISC_RQ();
        handleMsg_();
        return true;
    case LineMsg::Suspend: WaitWhileSuspended(); return !endThread_;
    case LineMsg::Resume: return true;
    case LineMsg::Step: handleMsg_(); return true;
    case LineMsg::LoginTimeout:
        if (socket_ && AwaitingLogin()) {
            trace_->L3OutputOut("No login in time: n_disconnect_req");
            Fail(socket_error::kTimedOut);
            DoN_DISC_RQ();
            handleMsg_();
        }
        return true;
    case LineMsg::SentAway:
        if (socket_ && AwaitingLogin()) {
            trace_->L3OutputOut("Place taken by another caller before the login: n_disconnect_req");
            Fail(socket_error::kConnectionAborted);
            DoN_DISC_RQ();
            handleMsg_();
        }
        return true;
    }
    return true;
}

/// While parked, the manager thread runs the session; this thread takes only its messages. A caller sent away or cut
/// off meanwhile is ended once the line goes on: ending it runs a session step, and the session is the manager's
/// until then.
void L3TCPIPLine::WaitWhileSuspended() {
    SetSuspended(true);
    std::optional<LineMsg> ending;
    const LineMsg last = queue_.WaitForResume(kLongestWait, [this, &ending](LineMsg message) {
        if (message == LineMsg::SentAway || message == LineMsg::LoginTimeout)
            ending = message;
        else
            InternalMessage(message);
    });
    if (last == LineMsg::Terminate) {
        CloseSocket();
        endThread_ = true;
    }
    SetSuspended(false);
    if (ending && !endThread_)
        InternalMessage(*ending);
}

void L3TCPIPLine::Release() {
    queue_.Post(LineMsg::Terminate);
    // Also ends a name resolution that does not answer.
    LineThread().RequestStop();
}

void L3TCPIPLine::SaveSuspend() {
    if (ThreadRunning())
        queue_.Post(LineMsg::Suspend);
}

void L3TCPIPLine::SaveResume() {
    queue_.Post(LineMsg::Resume);
}

void L3TCPIPLine::RequestStep() {
    if (ThreadRunning())
        queue_.Post(LineMsg::Step);
}

void L3TCPIPLine::CutOffCaller() {
    if (ThreadRunning())
        queue_.Post(LineMsg::LoginTimeout);
}

void L3TCPIPLine::DisconnectCall() {
    if (ThreadRunning())
        return queue_.Post(LineMsg::Disconnect);
    CloseSocket();
    events_ = {};
}

// Network events

void L3TCPIPLine::NetworkMessage(const PollEntry& socket, bool timedOut) {
    if (!socket_) {
        handleMsg_();
        return;
    }
    if (connecting_ && (socket.writable || socket.failed)) {
        connecting_ = false;
        events_.connect = true;
    } else if (!connecting_) {
        if (socket.readable)
            events_.read = true;
        if (socket.writable && sendQueue_.Full())
            events_.write = true;
    }
    if (events_.Any())
        CallSession();
    else if (timedOut)
        handleMsg_();
}

bool L3TCPIPLine::Consumable() const {
    if (!socket_)
        return false;
    return events_.connect || events_.write || events_.close ||
           (events_.read && MayReceive() && !receiver_.CommandWaiting());
}

void L3TCPIPLine::CallSession() {
    while (Consumable() && !endThread_) {
        const std::uint64_t before = taken_;
        sendQueue_.BeginGathering();
        handleMsg_();
        sendQueue_.EndGathering();
        SendBuffer();
        if (taken_ == before)
            break;
    }
}

L3Output L3TCPIPLine::DialNumber(L3Input /*input*/, const std::string& /*prefix*/, const NetWorkParams& /*partner*/) {
    return WorkLoop();
}

L3Output L3TCPIPLine::WaitForCall(L3Input /*input*/) {
    if (Outcome().Failed())
        return L3Output::n_disconnect_ind;
    if (!accepted_)
        return L3Output::ready;
    trace_->L3OutputOut("n_connect_ind ( " + Address() + " )");
    return L3Output::n_connect_ind;
}

L3Output L3TCPIPLine::Disconnected(std::string_view trace) {
    if (!trace.empty())
        trace_->L3OutputOut(trace);
    DoN_DISC_RQ();
    return L3Output::n_disconnect_ind;
}

L3Output L3TCPIPLine::WorkLoop() {
    if (!socket_) {
        trace_->L3OutputOut(Format("n_disconnect_rsp (Error=%d)", Outcome().Code()));
        return L3Output::n_disconnect_ind;
    }
    if (Outcome().Failed())
        return Disconnected(Format("n_disconnect_ind (Error=%d)", Outcome().Code()));
    if (events_.connect) {
        events_.connect = false;
        ++taken_;
        if (const int error = socket_.ConnectResult(); error != 0) {
            Fail(error);
            return Disconnected(Format("n_disconnect_ind (Error=%d)", error));
        }
        const L3Output connected = Connected();
        if (connected == L3Output::n_connect_conf)
            trace_->L3OutputOut("n_connect_conf ( " + Address() + " )");
        return connected;
    }
    if (events_.read && !receiver_.CommandWaiting() && MayReceive())
        return RecvBuffer();
    if (events_.close) {
        ++taken_;
        events_ = {};
        trace_->L3OutputOut("n_disconnect_ind");
        endThread_ = true;
        CloseSocket();
        return L3Output::n_disconnect_ind;
    }
    if (events_.write) {
        events_.write = false;
        ++taken_;
        sendQueue_.Writable();
        SendBuffer();
    }
    return L3Output::busy;
}

// Receiving

/// Reads at most one buffer. The read event stays until the socket has nothing more, so that every command that
/// arrived before the peer's close is delivered, in order, before the disconnect. A read that found less than it had
/// room for has emptied the socket: the event goes once its bytes are taken, and `poll` tells when more comes,
/// instead of a read that finds nothing. (A TLS line reads through its own stream, and its event goes that way.)
L3Output L3TCPIPLine::RecvBuffer() {
    ++taken_;
    using enum StreamReceiver::Outcome;
    const StreamReceiver::Result got = receiver_.Read(
        [this](std::span<std::uint8_t> room) { return ReceiveBytes(room); }, [this] { return GetMem(); });
    if ((got.outcome == command || got.outcome == partial) && readAhead_.Drained())
        events_.read = false;
    switch (got.outcome) {
    case command: return L3Output::n_data_ind;
    case partial:
    case noBlock: return L3Output::busy;
    case drained: events_.read = false; return L3Output::busy;
    case closed:
        events_.read = false;
        events_.close = true;
        return L3Output::busy;
    case failed: Fail(got.error); return Disconnected({});
    case oversized:
        OdetteInterface().ScreenWriteLn(ConnId(), "Buffer error: Received buffer size exceeds allowed limit.");
        Fail(socket_error::kConnectionAborted);
        return Disconnected({});
    }
    return L3Output::busy;
}

PooledBlock L3TCPIPLine::GetData() {
    PooledBlock block = receiver_.TakeCommand();
    if (!block) {
        NoteNoCommand();
        return {};
    }
    trace_->DataIn(AsView(block->Data()));
    return block;
}

// Sending

bool L3TCPIPLine::IsSendingEmpty() const {
    return sendQueue_.Empty();
}

void L3TCPIPLine::SendDataBlock(PooledBlock sent, std::uint16_t size) {
    if (!socket_ || !sent)
        return;
    trace_->DataOut(AsView(sent->Room().first(size)));
    if (sendQueue_.Queue(std::move(sent), size))
        SendBuffer();
}

void L3TCPIPLine::SendBuffer() {
    const StreamSendQueue::Flushed flushed = sendQueue_.Flush([this](std::span<const std::uint8_t> bytes) {
        SocketTransfer sent = SendBytes(bytes);
        if (sent.bytes > 0)
            wrote_ = true;
        return sent;
    });
    if (flushed.full)
        // The thread may be parked in poll without write interest: wake it so that it asks for it.
        queue_.Wake();
    else if (flushed.error != 0)
        Fail(flushed.error);
}

void L3TCPIPLine::DoN_DISC_RQ() {
    // What the last step gathered leaves before the close, as it would have, sent at once.
    if (socket_ && !Outcome().Failed())
        SendBuffer();
    if (socket_) {
        trace_->L3OutputOut("n_disconnect_req");
        CloseSocket();
    }
    events_ = {};
}

void L3TCPIPLine::CloseSocket() {
    socket_.Close();
    socketOpen_ = false;
    connecting_ = false;
    // Whatever waited to be sent will never go, and what was received will never be taken: every block returns to
    // the pool.
    sendQueue_.Clear();
    receiver_.Clear();
    readAhead_.Clear();
}

} // namespace qx5
