#pragma once

#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/odette_machine.h"
#include "platform/clock.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace qx5 {

class TFileList;

/// What a session tells of its course: the bytes moved, and once, for people, the protocol and the error mails, why
/// it ended. It owns only what it has told; the line and the machine it reads are the session's.
class SessionReport {
public:
    /// Each report of progress wakes the main thread; a block takes some microseconds.
    static constexpr std::chrono::milliseconds kProgressInterval{100};

    /// What the report of an end reads besides the end itself.
    struct Circumstances {
        const OdetteObj& machine;
        const IOftpSecurity* security; ///< the partner's OFTP 2 security, when the session has any
        const TFileList& outgoing;
        bool idleListener = false; ///< the session listened and had nothing under way
    };

    explicit SessionReport(const L3AbstractOFTPLine& line) : line_(line) {}

    /// The bytes of the file moved so far, for the screens: at most every `kProgressInterval`, unless `final`.
    void Progress(std::int64_t bytes, bool final = false);
    /// Reports why the session ended; a time-out only once.
    void Ended(const oftp::SessionEnd& end, const Circumstances& how);
    /// Reports that the watchdog gave the line up for `reason`. On the manager thread, while the line thread may
    /// still run: it touches nothing that the other reports keep.
    void GivenUp(TTimeoutError reason) const;

private:
    ConnectionId Conn() const { return line_.ConnId(); }
    /// A partner that dropped the line while we listened, without ending the session.
    void DroppedWhenIdle(const TFileList& outgoing);
    void IsdnError(AbortReason reason);
    /// A TCP/IP or TLS error of the line.
    void NetworkError();
    void ReceiptSigningError(const IOftpSecurity* security);
    void AuthenticationError(AbortReason reason, const IOftpSecurity* security);
    /// The partner's SSID named a protocol level that we do not speak.
    void LevelMismatch(const OdetteObj& machine);
    void Write(const std::string& text, const std::string& status, int number);

    const L3AbstractOFTPLine& line_;
    oftp::SessionEnd told_; ///< the end that the report in hand tells of
    bool timeOutTold_ = false;
    SteadyTime progressTold_{};
};

} // namespace qx5
