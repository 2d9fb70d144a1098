#pragma once

#include "common/errors/error_types.h"
#include "common/events/event_data.h"
#include "common/oplog/gpid.h"
#include "common/transfer/oftp_params.h"
#include "common/transfer/transport.h"
#include "platform/net/caller_admission.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace qx5 {

/// The result of one step of a line.
enum class L3Output {
    ready,
    n_connect_conf,   ///< the outgoing connection is up
    n_connect_ind,    ///< the incoming connection is up
    n_disconnect_ind, ///< the connection is gone, or was never made
    n_abort_ind,
    n_data_ind, ///< a received block is waiting
    busy,       ///< nothing happened
    n_call_ind
};

/// What a step of a connection is asked to do; the TCP/IP and TLS lines ignore it.
enum class L3Input { none, n_break, n_connect_req, n_register_req, n_connect_resp, n_data_req };

/// Why a line is released.
enum class TTimeoutError {
    NoTimeout,        ///< the normal end
    ThreadTerminated, ///< the line thread ended by itself
    ThreadHangs,
    ThreadWaits, ///< the session found the line thread stuck
    userBreak,   ///< the program stops
    SystemReset  ///< the manager thread is being made anew
};

/// The last transport error of a line, which the session reports when the connection ends.
struct TErrorInfo {
    TErrorType errorType = TErrorType::etNoError;
    std::int32_t errorNum = 0; ///< a TLS alert or validation code
    std::string errorStr;      ///< replaces the standard text of the code when not empty
    bool remoteError = false;  ///< the partner raised it
};

/// What a handler keeps with a line for the transmission on it: an OFTP session, an AS2 exchange. Made by the
/// handler, freed by its `FinalizeConnection`.
class LineSession {
public:
    virtual ~LineSession() = default;
};

/// One connection, over any transport, and the one transmission on it. The channel manager drives it only through
/// these operations.
class L3AbstractLine {
public:
    L3AbstractLine() = default;
    L3AbstractLine(const L3AbstractLine&) = delete;
    L3AbstractLine& operator=(const L3AbstractLine&) = delete;
    virtual ~L3AbstractLine() = default;

    /// The job the line works for; an accepted line returns the process id that its parameters drew for it.
    virtual TGPID GetJobID() const = 0;
    virtual TL3Type GetL3Type() const = 0;
    /// Ends the transmission at once: its job was deleted, or the operator aborted it.
    virtual void AbortConnection() = 0;
    /// Closes the network connection.
    virtual void DisconnectCall() = 0;
    /// Called by the manager thread on every idle turn while the line is registered.
    virtual void TimerProc() {}
    /// A thread of the line still runs. The manager never frees such a line: it reports it and leaves it alive.
    virtual bool ThreadRunning() const { return false; }

    bool Reject() const { return reject_; }
    void SetReject(bool reject) { reject_ = reject; }

    /// An accepted caller's place among those that have not logged in yet, which its listener gave it.
    void TakeAdmission(AdmissionTicket ticket) {
        loginDeadline_ = ticket.Deadline().time_since_epoch().count();
        admission_ = std::move(ticket);
        awaitingLogin_ = admission_.Held();
    }
    /// The caller keeps its place, and has until `deadline` to log in: its login waits for its turn.
    void ExtendLoginDeadline(SteadyTime deadline) { loginDeadline_ = deadline.time_since_epoch().count(); }
    /// The caller has logged in, or is sent away: its place is free for another.
    void ReleaseAdmission() {
        if (awaitingLogin_.exchange(false))
            admission_.Release();
    }
    /// The caller still has to log in. A line that is told to send its caller away, or that its time has run out,
    /// looks again when it gets to it: the caller may have logged in meanwhile, and then keeps its connection.
    bool AwaitingLogin() const { return awaitingLogin_; }
    /// The caller still has to log in, and its time for that has run out.
    bool LoginOverdue() const {
        return awaitingLogin_ && SteadyNow().time_since_epoch().count() >= loginDeadline_.load();
    }

    /// The transmission succeeded; decides how the job is booked when the line leaves the channel table. Any thread.
    bool ConnSuccess() const { return connSuccess_; }
    void SetConnSuccess(bool succeeded) { connSuccess_ = succeeded; }
    /// The engine's id of the connection; none until the line has announced it with `BeginConnection`.
    ConnectionId ConnId() const { return connId_; }

    /// The handler's session for the transmission on the line, which the line owns from now on.
    void AttachSession(std::unique_ptr<LineSession> session) { session_ = std::move(session); }
    /// Frees the handler's session.
    void DetachSession() { session_.reset(); }

protected:
    /// Announces the connection to the engine, which hands out its id.
    void BeginConnection(TOFTPParams params);
    LineSession* AttachedSession() const { return session_.get(); }

private:
    ConnectionId connId_ = kNoConnection;
    std::unique_ptr<LineSession> session_;
    std::atomic<bool> connSuccess_{false};
    std::atomic<bool> reject_{false}; ///< logged in when no channel was free: the session refuses the call
    AdmissionTicket admission_;
    std::atomic<SteadyTime::rep> loginDeadline_{0}; ///< a steady time, set and read by several threads
    std::atomic<bool> awaitingLogin_{false};
};

} // namespace qx5
