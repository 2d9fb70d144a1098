#pragma once

#include "channels/abstract_handler.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/session/session_watchdog.h"

#include <atomic>
#include <memory>

namespace qx5 {

class TOdetJob;
class OdetteSession;

/// One OFTP session above the protocol machine, for one line: an outgoing job (active) or an accepted call
/// (passive). It identifies the partner, chooses the files and receipts to send, writes the files it receives and
/// reports every step as an engine event (RFC 5024, section 3).
///
/// Threads: `Server` runs on the line thread only. `TimerProc` runs on the manager thread and keeps the line's
/// deadlines in a `SessionWatchdog` that no other thread touches; it never steps the session, but asks the line
/// thread for a step or the manager for the line's release. `Shutdown` may come from any thread and only asks. The
/// session holds no lock of its own.
class TOdetteUser : public OftpLineSession {
public:
    static std::unique_ptr<TOdetteUser> CreateActive(L3AbstractOFTPLine& line, const TOdetCaps& options,
                                                     std::shared_ptr<TOdetJob> job, TMainControl& manager);
    static std::unique_ptr<TOdetteUser> CreatePassive(L3AbstractOFTPLine& line, const TOdetCaps& options,
                                                      TMainControl& manager);
    ~TOdetteUser() override;

    /// One state step; returns at once while another thread runs one.
    void Server();
    void Shutdown() override;
    void TimerProc() override;

private:
    TOdetteUser(L3AbstractOFTPLine& line, std::unique_ptr<OdetteSession> session);

    L3AbstractOFTPLine& line_;
    std::unique_ptr<OdetteSession> session_;
    std::atomic<bool> serverBusy_{false}; ///< a step runs on the line thread
    SessionWatchdog watchdog_;            ///< the manager thread's alone
    bool watchdogFaultTold_ = false;      ///< the manager thread's alone
};

} // namespace qx5
