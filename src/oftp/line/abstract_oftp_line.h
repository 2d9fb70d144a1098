#pragma once

#include "channels/abstract_handler.h"
#include "channels/abstract_line.h"
#include "common/transfer/oftp_params.h"
#include "oftp/line/line_thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

namespace qx5 {

/// One block of a line's buffer pool. A block for sending leaves room in front of the command for the stream
/// header of its transport; a received block begins with the command.
struct DataBlock {
    static constexpr std::size_t kCapacity = 11024;

    /// Not cleared: a command is written before it is read, and a pool of cleared blocks would cost every line
    /// 1.1 MB of memory that it mostly never uses.
    std::array<std::uint8_t, kCapacity> area;
    std::size_t offset = 0;      ///< where the command begins in `area`
    std::int32_t dataLength = 0; ///< bytes of the command
    std::uint8_t number = 0;     ///< 1 to 100, in pool order
    bool inUse = false;

    /// The room for a command to be sent.
    std::span<std::uint8_t> Room() { return {area.data() + offset, kCapacity - offset}; }
    /// The command held.
    std::span<const std::uint8_t> Data() const { return {area.data() + offset, static_cast<std::size_t>(dataLength)}; }
};

class L3AbstractOFTPLine;

/// A block taken from a line's pool, which it goes back to when its holder lets it go. Only one holder has it at a
/// time: it moves from the line to the machine, the session and back to the line to be sent.
class PooledBlock {
public:
    PooledBlock() = default;
    PooledBlock(PooledBlock&& other) noexcept
        : line_(std::exchange(other.line_, nullptr)), block_(std::exchange(other.block_, nullptr)) {}
    PooledBlock& operator=(PooledBlock&& other) noexcept {
        if (this != &other) {
            Reset();
            line_ = std::exchange(other.line_, nullptr);
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    ~PooledBlock() {
        // Most blocks are moved on: an empty holder has nothing to give back.
        if (block_)
            Reset();
    }

    explicit operator bool() const { return block_ != nullptr; }
    DataBlock& operator*() const { return *block_; }
    DataBlock* operator->() const { return block_; }
    /// Gives the block back to its pool now.
    void Reset();

private:
    friend class L3AbstractOFTPLine;
    PooledBlock(L3AbstractOFTPLine& line, DataBlock& block) : line_(&line), block_(&block) {}

    L3AbstractOFTPLine* line_ = nullptr;
    DataBlock* block_ = nullptr;
};

/// What has gone wrong on a line.
enum class LineFault {
    none,
    network,    ///< a socket error, or on ISDN the info or cause of the last CAPI message: `Code` holds it
    tls,        ///< TLS failed: `Tls` tells how
    controller, ///< the CAPI registration has failed as a whole: `Code` holds CAPI's error
    noCommand,  ///< `GetData` found no command waiting
};

/// What has happened to a line's connection, as the session reads it after each step and tells it at the end. The
/// line writes it; the protocol machine adds only that its pool ran out.
class LineOutcome {
public:
    /// The number that a failed TLS line and a `GetData` without a command give as their code, as logs show them.
    static constexpr std::int32_t kTlsFailed = -1;
    static constexpr std::int32_t kNoCommand = -1004;

    LineFault Fault() const {
        if (registrationFailed_)
            return LineFault::controller;
        switch (code_) {
        case 0: return LineFault::none;
        case kTlsFailed: return LineFault::tls;
        case kNoCommand: return LineFault::noCommand;
        default: return LineFault::network;
        }
    }
    bool Failed() const { return Fault() != LineFault::none; }
    /// The error's number: the socket error, CAPI's info, cause or error, `kTlsFailed` or `kNoCommand`; 0 without
    /// one.
    std::int32_t Code() const { return code_; }
    /// How TLS failed, from the first TLS error of the connection on.
    const TErrorInfo& Tls() const { return tls_; }
    /// Why the ISDN network ended the call.
    std::uint32_t DisconnectCause() const { return cause_; }

private:
    friend class L3AbstractOFTPLine;

    std::int32_t code_ = 0;
    bool registrationFailed_ = false;
    TErrorInfo tls_;
    std::uint32_t cause_ = 0;
};

/// What an OFTP line keeps of its session: the line turns an operator's abort into `Shutdown` and hands the
/// manager's idle turns to `TimerProc`.
class OftpLineSession : public LineSession {
public:
    /// Ends the session at once: a user abort or a deleted job.
    virtual void Shutdown() = 0;
    /// The session's watchdog; runs on the manager thread, inside the channel lock, and never steps the session.
    virtual void TimerProc() = 0;
};

/// A line that carries OFTP (TCP/IP, TLS, ISDN): the primitives that the protocol machine and the session drive,
/// and a pool of 100 blocks.
///
/// The step contract: the session's step routine is the line's callback, called from the line thread whenever
/// something may have happened. Each step calls one of `DialNumber` (outgoing, until `n_connect_conf`),
/// `WaitForCall` (accepted, until `n_connect_ind`) or `WorkLoop`, and acts on the result; after each, a failed
/// `Outcome` is a failure of the line.
/// - Receiving: after `n_data_ind`, `GetData` hands out the block; it returns to the pool when its holder lets go.
/// - Sending: `GetMem` hands out a block with room for one command; `SendDataBlock` passes it to the line, which
///   frees it once it has left.
/// - `IsSendingEmpty`: nothing (TCP/IP) or at most one buffer (TLS) waits to be sent.
/// - `DisconnectCall` closes the connection; the next step reports `n_disconnect_ind`, and `IsLevel3Idle` becomes
///   true; the session then calls the manager's `StartDeallocateLine`.
class L3AbstractOFTPLine : public L3AbstractLine {
public:
    /// Whether what the line knows of the caller, such as its TLS certificate, admits the partner that its SSID
    /// named.
    virtual bool AdmitsPartner(std::string_view /*keyCode*/) const { return true; }
    /// The partner `keyCode` has logged in and proved who it is: what the line learnt of it may now be kept.
    virtual void PartnerAuthenticated(std::string_view /*keyCode*/) {}

    static constexpr std::size_t kPoolSize = 100;
    using StepCallback = std::function<void()>;

    /// `params` becomes the connection's parameter record, handed to the engine with `BeginConnection`.
    L3AbstractOFTPLine(NetWorkParams own, NetWorkParams partner, TOFTPParams params);
    /// The session goes first: the blocks that it holds return to the pool while there is one.
    ~L3AbstractOFTPLine() override;

    TGPID GetJobID() const override { return oftpParams_.jHandle; }
    /// How the partner is reached: `ipAddress` is a host or address with an optional ":port"; the caller's, when
    /// accepted.
    const NetWorkParams& PartnerNetwork() const { return partnerParams_; }
    /// What the session knows of the partner of an outgoing call before the connection begins; once it has begun,
    /// the engine learns more through `OdetteInterface().SetParams`.
    void SetKnownPartner(PartnerParams known) { oftpParams_.SetParams(std::move(known)); }
    /// Announces the connection to the engine with the line's parameter record.
    void BeginConnection() { L3AbstractLine::BeginConnection(oftpParams_); }
    /// The session's `Shutdown`.
    void AbortConnection() override;
    /// The session's watchdog; also sends away a caller whose time to log in has run out.
    void TimerProc() override;

    bool GetSuspended() const { return suspended_; }
    /// The line thread has been made.
    virtual bool HasThread() const { return lineThread_.Started(); }
    /// The line thread has been made and has not ended.
    bool ThreadRunning() const override { return lineThread_.Running(); }
    /// Waits for the line thread to end; false when it still runs after `timeout`.
    bool WaitForThreadEnd(std::chrono::milliseconds timeout) { return lineThread_.WaitForEnd(timeout); }
    /// The network connection is closed.
    virtual bool IsLevel3Idle() const = 0;

    /// One step of an outgoing connection.
    virtual L3Output DialNumber(L3Input input, const std::string& prefix, const NetWorkParams& partner) = 0;
    /// One step of an accepted connection.
    virtual L3Output WaitForCall(L3Input input) = 0;
    /// One step of the data exchange.
    virtual L3Output WorkLoop() = 0;

    /// A free block, or null when all are in use ("Memory Error!" then goes to the connection's screen line).
    PooledBlock GetMem();
    /// The received block after `n_data_ind`, or none (and the fault `noCommand`) when none waits.
    virtual PooledBlock GetData() = 0;
    virtual bool IsSendingEmpty() const = 0;
    /// Hands a block from `GetMem` to the line, which frees it once it has left.
    virtual void SendDataBlock(PooledBlock block, std::uint16_t size) = 0;
    /// Blocks in use; a line stops reading while none is free. Any thread, without the pool's lock.
    std::size_t BlocksInUse() const { return inUse_.load(std::memory_order_acquire); }
    /// A command found no free block to be written into: the line fails as a socket does without buffer space.
    void RanOutOfBlocks();

    /// What has happened to the connection; read on the thread that runs the session.
    const LineOutcome& Outcome() const { return outcome_; }

    /// Start an accepted or an outgoing line; `step` is the session's step routine.
    virtual bool RegisterL3(StepCallback step) = 0;
    virtual bool RegisterL3Active(StepCallback step) = 0;
    /// Asks the line thread to end; returns at once.
    virtual void Release() = 0;
    /// Park the line thread, taking only its messages, and let it go on.
    virtual void SaveSuspend() = 0;
    virtual void SaveResume() = 0;
    /// Closes the connection of a caller who has not logged in within its time; its session then sees the line
    /// fail with a time-out. Returns at once.
    virtual void CutOffCaller() {}
    /// Has the line thread run a session step at `when` at the latest, also when nothing arrives; line thread only.
    virtual void StepAt(SteadyTime /*when*/) {}
    /// Has the line thread run a session step soon, also when nothing arrives; any thread. The session asks for one
    /// to end itself: after an abort or when its time-out has run out.
    virtual void RequestStep() = 0;

protected:
    /// How this station is reached.
    const NetWorkParams& OwnNetwork() const { return ownParams_; }
    const TOFTPParams& ConnectionParams() const { return oftpParams_; }
    /// The X.25 address that an accepted ISDN caller gave.
    void NotePartnerX25Number(std::string number) { partnerParams_.x25Number = std::move(number); }
    /// The connection failed with the socket error `error`.
    void Fail(std::int32_t error) { outcome_.code_ = error; }
    /// TLS failed; `NoteTlsError` tells how.
    void FailTls() { outcome_.code_ = LineOutcome::kTlsFailed; }
    /// Keeps how TLS failed, unless an earlier TLS error is known: the first one of a connection counts.
    void NoteTlsError(TErrorInfo error) {
        if (!TlsErrorNoted())
            outcome_.tls_ = std::move(error);
    }
    bool TlsErrorNoted() const { return outcome_.tls_.errorType != TErrorType::etNoError; }
    /// `GetData` found no command waiting.
    void NoteNoCommand() { outcome_.code_ = LineOutcome::kNoCommand; }
    /// The info or cause of the last CAPI message, which fails the line unless it is 0.
    void NoteCapiInfo(std::int32_t info) { outcome_.code_ = info; }
    /// Whether the CAPI registration has failed as a whole.
    void NoteRegistrationFailed(bool failed) { outcome_.registrationFailed_ = failed; }
    void NoteDisconnectCause(std::uint32_t cause) { outcome_.cause_ = cause; }
    /// Number the blocks and mark them all free; the lines call it when they are registered.
    void ResetPool(std::size_t sendOffset);
    /// Lines set this as their thread parks and goes on.
    void SetSuspended(bool suspended) { suspended_ = suspended; }
    OftpLineSession* Session() const { return dynamic_cast<OftpLineSession*>(AttachedSession()); }
    /// The line thread. A line stops and joins it in its own destructor, before the parts that it uses are gone.
    TLineThread& LineThread() { return lineThread_; }

private:
    friend class PooledBlock;

    /// The only pair that takes a block from the pool and gives it back: every block out of the pool is a
    /// `PooledBlock`, which gives it back when its last holder lets it go.
    DataBlock* TakeBlock();
    void FreeData(DataBlock& block);
    /// Where block `index` of the pool is made.
    DataBlock* Place(std::size_t index) { return reinterpret_cast<DataBlock*>(poolMemory_.data()) + index; }
    /// Block `index` of the pool, made already.
    DataBlock& Block(std::size_t index) { return *std::launder(Place(index)); }

    NetWorkParams ownParams_;
    NetWorkParams partnerParams_;
    TOFTPParams oftpParams_;
    bool cutOff_ = false; ///< the caller was told that its time for the login has run out; manager thread only
    std::mutex poolMutex_;
    /// The pool's memory. A block is made there when it is first taken, so that a line whose caller never logs in
    /// touches none of it: the pool hands out the lowest indices first, and the blocks made are those below `made_`.
    /// Their `area` stays uncleared; `ResetPool` sets the rest.
    alignas(DataBlock) std::array<std::byte, sizeof(DataBlock) * kPoolSize> poolMemory_;
    static_assert(std::is_trivially_destructible_v<DataBlock>, "the blocks are never destroyed one by one");
    std::size_t made_ = 0;
    /// The indices of the free blocks of the pool, the next to be taken last: a block just given back is taken
    /// again first, while its memory is still in the cache, and no block is looked for.
    std::array<std::uint8_t, kPoolSize> free_{};
    static_assert(kPoolSize <= 256, "a free block's index is one byte");
    std::size_t freeCount_ = 0;
    std::size_t sendOffset_ = 0;
    std::atomic<std::size_t> inUse_ = 0; ///< blocks of the pool in use; written under `poolMutex_`
    std::atomic<bool> suspended_{false};
    LineOutcome outcome_;
    TLineThread lineThread_;
};

/// A handler that carries OFTP: makes the OFTP session of each new line.
class L3AbstractOFTPListen : public L3AbstractHandler {
public:
    /// Makes the active session and starts the line with `RegisterL3Active`.
    void InitializeActiveConnection(L3AbstractLine& line, const TOdetCaps& options, std::shared_ptr<TOdetJob> job,
                                    TMainControl& manager) override;
    /// Raises the time-out to 15 seconds at least, makes the passive session and starts the line with
    /// `RegisterL3`; disconnects the line when that fails.
    void InitializePassiveConnection(L3AbstractLine& line, const TOdetCaps& options, TMainControl& manager) override;
    /// Frees the session.
    void FinalizeConnection(L3AbstractLine& line) override;

protected:
    /// The release of one of this handler's lines: asks its thread to end and waits a second for it (a thread that
    /// does not end is logged and left running), books an operator's abort or the program's stop as closed by the
    /// user, and hands the line back to `manager`, which frees it.
    static void ReleaseLine(L3AbstractOFTPLine& line, TTimeoutError reason, TMainControl& manager);

    /// How this station is reached, handed to every new line.
    const NetWorkParams& OwnNetwork() const { return ownParams_; }
    void SetOwnIpAddress(std::string address) { ownParams_.ipAddress = std::move(address); }
    void SetOwnIsdnNumber(std::string number) { ownParams_.isdnNumber = std::move(number); }
    void SetOwnX25Number(std::string number) { ownParams_.x25Number = std::move(number); }

private:
    NetWorkParams ownParams_;
};

} // namespace qx5
