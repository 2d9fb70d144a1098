#include "oftp/line/tcpip_line.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/trace/debug_manager.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "platform/network_info.h"
#include "platform/services.h"
#include "platform/system/call_stack.h"
#include "platform/system_info.h"

#include <charconv>
#include <cstring>

namespace qx5 {
namespace {

/// Two upper-case hex digits per byte, each followed by a blank.
std::string MemToHex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes)
        text += Format("%02X ", byte);
    return text;
}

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
      accepted_(false), trace_(TakeTrace(std::move(trace))) {}

L3TCPIPLine::L3TCPIPLine(TcpSocket socket, NetWorkParams partner, NetWorkParams own, TL3Type type,
                         std::unique_ptr<ODbgTCPIP> trace)
    : L3AbstractOFTPLine(own, partner, TOFTPParams(type, 0, own.ipAddress, partner.ipAddress, true)), accepted_(true),
      trace_(TakeTrace(std::move(trace))), socket_(std::move(socket)) {
    socketOpen_ = static_cast<bool>(socket_);
    connId = OdetteInterface().BeginConnection(oftpParams);
}

L3TCPIPLine::~L3TCPIPLine() {
    StopThread();
    if (connId != kNoConnection)
        OdetteInterface().ConnectionClosed(connId, connSuccess);
}

// Start and the thread

bool L3TCPIPLine::RegisterL3(StepCallback step) {
    ResetPool(kHeaderSize);
    handleMsg_ = std::move(step);
    handleMsg_();
    return LineThread().Start([this](const std::stop_token& stop) { Run(stop); });
}

bool L3TCPIPLine::RegisterL3Active(StepCallback step) {
    connId = OdetteInterface().BeginConnection(oftpParams);
    ResetPool(kHeaderSize);
    handleMsg_ = std::move(step);
    int error = 0;
    socket_ = TcpSocket::Open(error);
    if (!socket_) {
        lastError = error;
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
                entries[0] = {.fd = wake_.Fd(), .read = true};
                const bool open = static_cast<bool>(socket_);
                const bool mayRead = recvBuf_ || BlocksInUse() < kPoolSize;
                entries[1] = {.fd = open ? socket_.Fd() : -1,
                              .read = open && !connecting_ && mayRead && !events_.close,
                              .write = open && (connecting_ || socketBufferFull_)};
                if (BytesBuffered() && !events_.read)
                    events_.read = true;
                std::chrono::milliseconds wait = Consumable() ? std::chrono::milliseconds(0) : kLongestWait;
                if (stepAt_)
                    wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(*stepAt_ - SteadyNow()),
                                      std::chrono::milliseconds(0), wait);
                PollFor(entries, wait);
                if (entries[0].readable)
                    wake_.Clear();
                bool goOn = true;
                while (goOn && !endThread_) {
                    const auto message = TakeMessage();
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
        OdetteInterface().ScreenWriteLn(connId, Format(Tr("Fatal error: %s"), FaultText(error)));
        trace_->ExceptionOutput(Describe(error) + "\n" + JoinStrings(CallStack(), "\n"));
    }
    CloseSocket();
}

bool L3TCPIPLine::InitThread(const std::stop_token& stop) {
    if (accepted_)
        return true;
    const auto [host, port] = SplitAddress(partnerParams.ipAddress, DefaultPort());
    const ResolvedAddress resolved = ResolveIPv4(host, stop);
    if (resolved.error != 0) {
        lastError = resolved.error;
        handleMsg_();
        return false;
    }
    resolvedAddress_ = resolved.address;
    if (resolved.address != host)
        OdetteInterface().ScreenWriteLn(connId, "Resolved IP: " + resolved.address);
    const int error = socket_.StartConnect(resolved.address, port);
    if (error != 0 && error != socket_error::kWouldBlock) {
        lastError = error;
        handleMsg_();
        return false;
    }
    connecting_ = error != 0;
    events_.connect = error == 0;
    socketOpen_ = true;
    return true;
}

std::pair<std::string, int> L3TCPIPLine::SplitAddress(const std::string& address, int defaultPort) {
    const auto colon = address.rfind(':');
    if (colon == std::string::npos)
        return {address, defaultPort};
    const std::string_view text = std::string_view(address).substr(colon + 1);
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || port <= 0 || port > 65535)
        return {address, defaultPort};
    return {address.substr(0, colon), port};
}

void L3TCPIPLine::StopThread() {
    if (HasThread()) {
        Release();
        LineThread().Join();
    }
}

// Messages

void L3TCPIPLine::Post(Msg message) {
    {
        const std::lock_guard lock(queueMutex_);
        messages_.push_back(message);
    }
    wake_.Signal();
}

std::optional<L3TCPIPLine::Msg> L3TCPIPLine::TakeMessage() {
    const std::lock_guard lock(queueMutex_);
    if (messages_.empty())
        return std::nullopt;
    const Msg message = messages_.front();
    messages_.pop_front();
    return message;
}

bool L3TCPIPLine::InternalMessage(Msg message) {
    switch (message) {
    case Msg::Terminate: CloseSocket(); return false;
    case Msg::Disconnect:
        DoN_DISC_RQ();
        handleMsg_();
        return true;
    case Msg::Suspend: WaitWhileSuspended(); return !endThread_;
    case Msg::Resume: return true;
    case Msg::Step: handleMsg_(); return true;
    case Msg::LoginTimeout:
        if (socket_) {
            trace_->L3OutputOut("No login in time: n_disconnect_req");
            lastError = socket_error::kTimedOut;
            DoN_DISC_RQ();
            handleMsg_();
        }
        return true;
    }
    return true;
}

/// While parked, the manager thread runs the session; this thread takes only its messages.
void L3TCPIPLine::WaitWhileSuspended() {
    SetSuspended(true);
    for (;;) {
        std::array<PollEntry, 1> entries{{{.fd = wake_.Fd(), .read = true}}};
        PollFor(entries, kLongestWait);
        wake_.Clear();
        while (const auto message = TakeMessage()) {
            if (*message == Msg::Resume) {
                SetSuspended(false);
                return;
            }
            if (*message == Msg::Terminate) {
                CloseSocket();
                endThread_ = true;
                SetSuspended(false);
                return;
            }
            InternalMessage(*message);
        }
    }
}

void L3TCPIPLine::Release() {
    Post(Msg::Terminate);
    // Also ends a name resolution that does not answer.
    LineThread().RequestStop();
}

void L3TCPIPLine::SaveSuspend() {
    if (ThreadRunning())
        Post(Msg::Suspend);
}

void L3TCPIPLine::SaveResume() {
    Post(Msg::Resume);
}

void L3TCPIPLine::RequestStep() {
    if (ThreadRunning())
        Post(Msg::Step);
}

void L3TCPIPLine::CutOffCaller() {
    if (ThreadRunning())
        Post(Msg::LoginTimeout);
}

void L3TCPIPLine::DisconnectCall() {
    if (ThreadRunning())
        return Post(Msg::Disconnect);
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
        if (socket.writable && socketBufferFull_)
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
           (events_.read && (recvBuf_ || BlocksInUse() < kPoolSize) && !nextDataBlock_);
}

void L3TCPIPLine::CallSession() {
    while (Consumable() && !endThread_) {
        const std::uint64_t before = taken_;
        gatheringThread_ = std::this_thread::get_id();
        handleMsg_();
        gatheringThread_ = std::thread::id();
        SendBuffer();
        if (taken_ == before)
            break;
    }
}

L3Output L3TCPIPLine::DialNumber(L3Input /*input*/, const std::string& /*prefix*/, const NetWorkParams& /*partner*/) {
    return WorkLoop();
}

L3Output L3TCPIPLine::WaitForCall(L3Input /*input*/) {
    if (lastError != 0)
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
        trace_->L3OutputOut(Format("n_disconnect_rsp (Error=%d)", lastError));
        return L3Output::n_disconnect_ind;
    }
    if (lastError != 0)
        return Disconnected(Format("n_disconnect_ind (Error=%d)", lastError));
    if (events_.connect) {
        events_.connect = false;
        ++taken_;
        if (const int error = socket_.ConnectResult(); error != 0) {
            lastError = error;
            return Disconnected(Format("n_disconnect_ind (Error=%d)", error));
        }
        const L3Output connected = Connected();
        if (connected == L3Output::n_connect_conf)
            trace_->L3OutputOut("n_connect_conf ( " + Address() + " )");
        return connected;
    }
    if (events_.read && !nextDataBlock_ && (recvBuf_ || BlocksInUse() < kPoolSize))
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
        socketBufferFull_ = false;
        SendBuffer();
    }
    return L3Output::busy;
}

// Receiving

/// Reads at most one buffer. The read event stays until the socket has nothing more, so that every command that
/// arrived before the peer's close is delivered, in order, before the disconnect.
L3Output L3TCPIPLine::RecvBuffer() {
    ++taken_;
    if (!recvBuf_) {
        recvBuf_ = TakeBlock();
        if (!recvBuf_)
            return L3Output::busy;
        recvBuf_->offset = 0;
        recvBuf_->dataLength = 0;
        recvCount_ = 0;
    }
    if (lenFilled_ < kHeaderSize) {
        const L3Output header = ReadHeader();
        if (header != L3Output::ready)
            return header;
    }
    return ReadData();
}

SocketTransfer L3TCPIPLine::ReceiveBytes(std::span<std::uint8_t> room) {
    // As much as a full socket buffer of small blocks holds, so that a burst of them is one read.
    constexpr std::size_t kReadAhead = 64 * 1024;
    if (readFrom_ == readTo_) {
        readAhead_.resize(kReadAhead);
        const SocketTransfer got = socket_.Receive(readAhead_);
        if (got.bytes == 0)
            return got;
        readFrom_ = 0;
        readTo_ = got.bytes;
    }
    const std::size_t count = std::min(room.size(), readTo_ - readFrom_);
    std::memcpy(room.data(), readAhead_.data() + readFrom_, count);
    readFrom_ += count;
    return {.bytes = count};
}

L3Output L3TCPIPLine::ReadHeader() {
    const SocketTransfer got = ReceiveBytes(std::span(lenArray_).subspan(lenFilled_));
    if (got.closed) {
        events_.read = false;
        events_.close = true;
        if (lenFilled_ > 0)
            trace_->L3OutputOut(Format("recv header failed! %d byte read: %s", lenFilled_,
                                       MemToHex(std::span(lenArray_).first(lenFilled_))));
        return L3Output::busy;
    }
    if (got.WouldBlock()) {
        events_.read = false;
        return L3Output::busy;
    }
    if (got.error != 0) {
        lastError = got.error;
        return Disconnected(Format("recv header failed! %d byte read: %s", lenFilled_,
                                   MemToHex(std::span(lenArray_).first(lenFilled_))));
    }
    lenFilled_ += got.bytes;
    if (lenFilled_ < kHeaderSize)
        return L3Output::busy;
    const std::int32_t length = (lenArray_[1] << 16 | lenArray_[2] << 8 | lenArray_[3]) - std::int32_t(kHeaderSize);
    // A header that counts less than itself carries no command at all.
    if (length > kMaxCommandSize || length <= 0) {
        trace_->L3OutputOut(Format("Buffer overflow! Received buffer size (%d) exceeds allowed buffer size (%d)",
                                   length, kMaxCommandSize));
        OdetteInterface().ScreenWriteLn(connId, "Buffer error: Received buffer size exceeds allowed limit.");
        lastError = socket_error::kConnectionAborted;
        return Disconnected({});
    }
    recvBuf_->dataLength = length;
    return L3Output::ready;
}

L3Output L3TCPIPLine::ReadData() {
    const auto room = std::span(recvBuf_->area).subspan(recvCount_, recvBuf_->dataLength - recvCount_);
    const SocketTransfer got = ReceiveBytes(room);
    if (got.closed) {
        events_.read = false;
        events_.close = true;
        trace_->L3OutputOut(Format("recv failed! read bytes: %d byte header, %d byte data", lenFilled_, recvCount_));
        return L3Output::busy;
    }
    if (got.WouldBlock()) {
        events_.read = false;
        return L3Output::busy;
    }
    if (got.error != 0) {
        lastError = got.error;
        trace_->L3OutputOut(Format("recv failed! read bytes: %d byte header, %d byte data", lenFilled_, recvCount_));
        trace_->L3OutputOut("Header: " + MemToHex(lenArray_));
        trace_->DataIn(AsView(std::span(recvBuf_->area).first(recvCount_)));
        return Disconnected({});
    }
    recvCount_ += got.bytes;
    if (recvCount_ < static_cast<std::size_t>(recvBuf_->dataLength))
        return L3Output::busy;
    nextDataBlock_ = std::exchange(recvBuf_, nullptr);
    lenFilled_ = 0;
    recvCount_ = 0;
    return L3Output::n_data_ind;
}

PooledBlock L3TCPIPLine::GetData() {
    if (!nextDataBlock_) {
        lastError = -1004;
        return {};
    }
    DataBlock* block = std::exchange(nextDataBlock_, nullptr);
    trace_->DataIn(AsView(block->Data()));
    return Lend(*block);
}

// Sending

bool L3TCPIPLine::IsSendingEmpty() const {
    const std::lock_guard lock(sendMutex_);
    return sendList_.empty() && outgoingSent_ == outgoing_.size();
}

bool L3TCPIPLine::Gathering() const {
    return gatheringThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void L3TCPIPLine::SendDataBlock(PooledBlock sent, std::uint16_t size) {
    if (!socket_ || !sent)
        return;
    DataBlock& block = Adopt(std::move(sent));
    block.dataLength = size;
    trace_->DataOut(AsView(block.Data()));
    const std::size_t total = size + kHeaderSize;
    std::uint8_t* header = block.area.data() + block.offset - kHeaderSize;
    header[0] = 0x10;
    header[1] = static_cast<std::uint8_t>(total >> 16);
    header[2] = static_cast<std::uint8_t>(total >> 8);
    header[3] = static_cast<std::uint8_t>(total);
    bool now = true;
    {
        const std::lock_guard lock(sendMutex_);
        sendList_.push_back(&block);
        queuedBytes_ += total;
        now = !Gathering() || size == 0 || block.Data()[0] != 'D' || queuedBytes_ >= kGatherBytes;
    }
    if (now)
        SendBuffer();
}

void L3TCPIPLine::SendBuffer() {
    for (;;) {
        std::span<const std::uint8_t> pending;
        {
            const std::lock_guard lock(sendMutex_);
            if (socketBufferFull_)
                return;
            if (outgoingSent_ == outgoing_.size()) {
                outgoing_.clear();
                outgoingSent_ = 0;
                // DATA blocks go together; any other command goes by itself, as its trace shows it.
                while (!sendList_.empty()) {
                    DataBlock* block = sendList_.front();
                    const bool data = block->dataLength > 0 && block->Data()[0] == 'D';
                    if (!outgoing_.empty() && (!data || outgoing_.size() >= kGatherBytes))
                        break;
                    const std::size_t total = block->dataLength + kHeaderSize;
                    const auto frame =
                        std::span<const std::uint8_t>(block->area).subspan(block->offset - kHeaderSize, total);
                    outgoing_.insert(outgoing_.end(), frame.begin(), frame.end());
                    sendList_.pop_front();
                    queuedBytes_ -= total;
                    FreeData(*block);
                    if (!data)
                        break;
                }
                if (outgoing_.empty())
                    return;
            }
            pending = std::span<const std::uint8_t>(outgoing_).subspan(outgoingSent_);
        }
        const SocketTransfer sent = SendBytes(pending);
        if (sent.WouldBlock()) {
            {
                const std::lock_guard lock(sendMutex_);
                socketBufferFull_ = true;
            }
            // The thread may be parked in poll without write interest: wake it so that it asks for it.
            wake_.Signal();
            return;
        }
        if (sent.error != 0) {
            lastError = sent.error;
            return;
        }
        const std::lock_guard lock(sendMutex_);
        outgoingSent_ += sent.bytes;
    }
}

void L3TCPIPLine::DoN_DISC_RQ() {
    // What the last step gathered leaves before the close, as it would have, sent at once.
    if (socket_ && lastError == 0)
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
    // Whatever waited to be sent will never go; its blocks return to the pool.
    std::deque<DataBlock*> unsent;
    {
        const std::lock_guard lock(sendMutex_);
        unsent.swap(sendList_);
        queuedBytes_ = 0;
        outgoing_.clear();
        outgoingSent_ = 0;
    }
    for (DataBlock* block : unsent)
        FreeData(*block);
    if (recvBuf_)
        FreeData(*std::exchange(recvBuf_, nullptr));
    lenFilled_ = 0;
    readFrom_ = readTo_ = 0;
}

} // namespace qx5
